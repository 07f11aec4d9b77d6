// T3D writer.
#include "tools/t3d_writer/t3d_writer.h"

#include <cstring>
#include <fstream>

namespace {

// Serializes a scene description into nested chunks, each a 16-bit id, a 32-bit payload length and
// the payload. T3DW_Stream appends the bytes and keeps a stack of open chunks, so that lengths can
// be filled in once the payload is known; the Write functions drive it from the scene down to
// single tracks. T3DW_Save runs T3DW_Check before T3DW_Write, since writing narrows counts to 16
// bits and follows parent indices without testing them. The last functions build small scenes and
// keys in memory.
constexpr const char* kSignature = "Talorvex 3D file format by Qarvo/Talorvex";

// These values are stored in the file, so changing one changes the format. Some ids serve several
// owners: kPosition appears in cameras, targets and lights, and the enclosing chunk tells them
// apart. The numbering is not plain hexadecimal counting: 0x2009 is followed by 0x2010.
enum : uint16_t {
  kSceneInfo = 0x1000, kSampleStep = 0x1001, kObject = 0x2000, kVertices = 0x2001, kFaces = 0x2002,
  kFaceNormals = 0x2003, kVertexNormals = 0x2004, kMapping = 0x2005, kExtraWord = 0x2006,
  kObjectPosition = 0x2007, kObjectRotation = 0x2008, kObjectScale = 0x2009, kMatrix = 0x2010,
  kPivotMatrix = 0x2011, kStrings = 0x2012, kCamera = 0x3000, kTarget = 0x3001, kLight = 0x4000,
  kTextures = 0x5000, kPositionTrack = 0x9001, kPosition = 0x9002, kRotationTrack = 0x9010,
  kScaleTrack = 0x9020, kRollTrack = 0x9030, kRoll = 0x9031, kSampledTrack = 0x9040,
};

// Values per key of each kind of track.
constexpr int kVertexValues = 3, kRealValues = 1, kRotationValues = 4;

// A track chunk: the key count, then each key's frame, parameters and value.
void WriteTrack(T3DW_Stream& out, uint16_t id, const T3DW_Track& track, int values) {
  out.BeginChunk(id);
  // The count has 16 bits, which is why CheckTrack refuses more than 65535 keys. After its frame
  // each key holds 5 + values floats: 32 bytes for a position key, 24 for a roll key, 36 for a
  // rotation key.
  out.U16(static_cast<uint16_t>(track.size()));
  for (const T3DW_Key& key : track) {
    out.I32(key.frame);
    const float parameters[5] = {key.tension, key.continuity, key.bias, key.easeOut, key.easeIn};
    out.Floats(parameters, 5);
    out.Floats(key.value, values);
  }
  out.EndChunk();
}

// A chunk holding only floats (positions, rotations, matrices, roll).
void WriteFloatsChunk(T3DW_Stream& out, uint16_t id, const float* values, int count) {
  out.BeginChunk(id);
  out.Floats(values, count);
  out.EndChunk();
}

// The strings chunk (ended by an empty string); nothing when there are none.
void WriteStrings(T3DW_Stream& out, const std::vector<std::string>& strings) {
  if (strings.empty()) return;
  out.BeginChunk(kStrings);
  for (const std::string& text : strings) out.String(text);
  // This byte reads as an empty string and ends the list: "x" and "yy" become x 0 y y 0 0, six
  // bytes. An empty text among them would end it early, so CheckStrings refuses one.
  out.U8(0);
  out.EndChunk();
}

// The face normals chunk: each face's unit normal (the loader recomputes them).
void WriteFaceNormals(T3DW_Stream& out, const T3DW_Object& object) {
  out.BeginChunk(kFaceNormals);
  for (const T3DW_Face& face : object.faces) {
    const auto &p0 = object.vertices[face.a], &p1 = object.vertices[face.b], &p2 = object.vertices[face.c];
    float a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    float b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    // Cross product of the edges a to b and a to c, so the corner order decides which way it
    // points: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1), and swapping the last two gives (0,0,-1).
    float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    out.Floats(n, 3);
  }
  out.EndChunk();
}

// Vertices, then faces, then the chunks that run over the faces.
void WriteMesh(T3DW_Stream& out, const T3DW_Object& object) {
  out.BeginChunk(kVertices);
  out.U32(static_cast<uint32_t>(object.vertices.size()));
  for (const auto& v : object.vertices) out.Floats(v.data(), 3);
  out.EndChunk();
  // The chunks below store no count of their own, so they must follow kFaces and mean nothing
  // without it. CheckMesh already refuses vertex normals or mapping on an object with no faces.
  if (object.faces.empty()) return;
  out.BeginChunk(kFaces);
  out.U32(static_cast<uint32_t>(object.faces.size()));
  for (const T3DW_Face& face : object.faces) {
    out.U16(face.a);
    out.U16(face.b);
    out.U16(face.c);
    out.U16(face.texture);
  }
  out.EndChunk();
  if (object.faceNormals) WriteFaceNormals(out, object);
  if (!object.vertexNormals.empty()) {
    out.BeginChunk(kVertexNormals);
    for (const auto& normals : object.vertexNormals) out.Floats(normals.data(), 9);
    out.EndChunk();
  }
  if (!object.mapping.empty()) {
    out.BeginChunk(kMapping);
    for (const auto& corners : object.mapping) out.Floats(corners.data(), 6);
    out.EndChunk();
  }
}

// The sampled track: position, rotation and scale per sample.
void WriteSamples(T3DW_Stream& out, const std::vector<T3DW_Sample>& samples) {
  out.BeginChunk(kSampledTrack);
  out.U16(static_cast<uint16_t>(samples.size()));
  for (const T3DW_Sample& sample : samples) {
    out.Floats(sample.position, 3);
    out.Floats(sample.rotation, 4);
    out.Floats(sample.scale, 3);
  }
  out.EndChunk();
}

// True when the object has a track of its own.
bool HasTracks(const T3DW_Object& object) {
  return !object.positionTrack.empty() || !object.rotationTrack.empty() || !object.scaleTrack.empty() ||
         !object.samples.empty();
}

// `inherits`: the object or one of its parents has a track.
void WriteObject(T3DW_Stream& out, const T3DW_Object& object, bool inherits) {
  out.BeginChunk(kObject);
  out.String(object.name);
  out.U16(object.parent);
  WriteMesh(out, object);
  if (object.hasExtraWord) {
    out.BeginChunk(kExtraWord);
    out.U32(object.extraWord);
    out.EndChunk();
  }
  // The fixed pose is written just when the object or an ancestor has a track, and then for each
  // component without a key track. An object with only samples therefore gets all three chunks,
  // while one in a still chain gets just the two matrices below.
  if (inherits && object.positionTrack.empty()) WriteFloatsChunk(out, kObjectPosition, object.position, 3);
  if (inherits && object.rotationTrack.empty()) WriteFloatsChunk(out, kObjectRotation, object.rotation, 4);
  if (inherits && object.scaleTrack.empty()) WriteFloatsChunk(out, kObjectScale, object.scale, 3);
  WriteFloatsChunk(out, kMatrix, object.matrix, 12);
  WriteFloatsChunk(out, kPivotMatrix, object.pivot, 12);
  WriteStrings(out, object.strings);
  if (!object.positionTrack.empty()) WriteTrack(out, kPositionTrack, object.positionTrack, kVertexValues);
  if (!object.rotationTrack.empty()) WriteTrack(out, kRotationTrack, object.rotationTrack, kRotationValues);
  if (!object.scaleTrack.empty()) WriteTrack(out, kScaleTrack, object.scaleTrack, kVertexValues);
  if (!object.samples.empty()) WriteSamples(out, object.samples);
  out.EndChunk();
}

// A camera: its pose, its tracks, then the target.
void WriteCamera(T3DW_Stream& out, const T3DW_Camera& camera) {
  out.BeginChunk(kCamera);
  out.String(camera.name);
  WriteFloatsChunk(out, kPosition, camera.position, 3);
  WriteFloatsChunk(out, kRoll, &camera.roll, 1);
  if (!camera.positionTrack.empty()) WriteTrack(out, kPositionTrack, camera.positionTrack, kVertexValues);
  if (!camera.rollTrack.empty()) WriteTrack(out, kRollTrack, camera.rollTrack, kRealValues);
  // The target's list runs to the next top-level chunk: it comes last.
  out.BeginChunk(kTarget);
  out.String(camera.targetName);
  WriteFloatsChunk(out, kPosition, camera.target, 3);
  if (!camera.targetTrack.empty()) WriteTrack(out, kPositionTrack, camera.targetTrack, kVertexValues);
  out.EndChunk();
  out.EndChunk();
}

// A light: extra word, strings, position and track.
void WriteLight(T3DW_Stream& out, const T3DW_Light& light) {
  out.BeginChunk(kLight);
  out.String(light.name);
  if (light.hasExtraWord) {
    out.BeginChunk(kExtraWord);
    out.U32(light.extraWord);
    out.EndChunk();
  }
  WriteStrings(out, light.strings);
  // The fixed position is written even when a track follows, as for cameras; objects leave theirs
  // out in that case.
  WriteFloatsChunk(out, kPosition, light.position, 3);
  if (!light.positionTrack.empty()) WriteTrack(out, kPositionTrack, light.positionTrack, kVertexValues);
  out.EndChunk();
}

}  // namespace

void T3DW_Stream::U8(uint8_t value) { data_.push_back(value); }

// Low byte first by shifting, whatever the machine's byte order: 0x2001 becomes 01 20. U32 builds
// on this, so 0x00012345 becomes 45 23 01 00.
void T3DW_Stream::U16(uint16_t value) {
  U8(static_cast<uint8_t>(value));
  U8(static_cast<uint8_t>(value >> 8));
}

void T3DW_Stream::U32(uint32_t value) {
  U16(static_cast<uint16_t>(value));
  U16(static_cast<uint16_t>(value >> 16));
}

void T3DW_Stream::F32(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  U32(bits);
}

void T3DW_Stream::Floats(const float* values, int count) {
  for (int i = 0; i < count; ++i) F32(values[i]);
}

// The text ends at its zero byte and no length is stored, so a zero inside it would cut it short
// for a reader; CheckName refuses such names.
void T3DW_Stream::String(const std::string& text) {
  data_.insert(data_.end(), text.begin(), text.end());
  U8(0);
}

void T3DW_Stream::Bytes(const std::vector<uint8_t>& bytes) { data_.insert(data_.end(), bytes.begin(), bytes.end()); }

// Writes the id and a placeholder length of 0, and remembers where that length sits. It keeps an
// offset, not a pointer, because data_ may move as it grows. Without a matching EndChunk the
// length stays 0.
void T3DW_Stream::BeginChunk(uint16_t id) {
  U16(id);
  open_.push_back(data_.size());
  U32(0);
}

// Closes the chunk opened last and puts its payload size into the placeholder, low byte first. The
// size leaves out the chunk's own six bytes of id and length but takes in nested chunks whole: a
// target named "T" without a track has 2 bytes of name and an 18-byte position chunk, so its
// length is 20. A chunk must be open, as open_ is read without a test.
void T3DW_Stream::EndChunk() {
  size_t at = open_.back();
  open_.pop_back();
  uint32_t length = static_cast<uint32_t>(data_.size() - at - 4);
  for (int i = 0; i < 4; ++i) data_[at + i] = static_cast<uint8_t>(length >> (8 * i));
}

// Writes a chunk header with a length the caller gives. Nothing goes onto open_, so no EndChunk
// may follow for it and the caller answers for the length.
void T3DW_Stream::Header(uint16_t id, uint32_t length) {
  U16(id);
  U32(length);
}

void T3DW_Stream::Signature(uint8_t version) {
  String(kSignature);
  U8(version);
}

// Expects a scene that passes T3DW_Check and does not test it itself. Counts are cast to 16 bits,
// so 65536 textures would be stored as 0.
std::vector<uint8_t> T3DW_Write(const T3DW_Scene& scene) {
  T3DW_Stream out;
  out.Signature();
  out.BeginChunk(kSceneInfo);
  out.I32(scene.startFrame);
  out.I32(scene.endFrame);
  out.I32(scene.ticksPerFrame);
  out.I32(scene.framesPerSecond);
  out.BeginChunk(kSampleStep);
  out.I32(scene.sampleStep);
  out.EndChunk();
  out.EndChunk();
  if (!scene.textures.empty()) {
    out.BeginChunk(kTextures);
    out.U16(static_cast<uint16_t>(scene.textures.size()));
    for (const std::string& name : scene.textures) out.String(name);
    out.EndChunk();
  }
  std::vector<bool> inherits(scene.objects.size());
  for (size_t i = 0; i < scene.objects.size(); ++i) {
    const T3DW_Object& object = scene.objects[i];
    // A parent's entry already covers its own ancestors, so one step up is enough: if object 0 has
    // a track, its child 1 and 1's child 2 are both marked. This works because parents come
    // earlier in the list, which CheckObject ensures.
    inherits[i] = HasTracks(object) || (object.parent != 0xFFFF && inherits[object.parent]);
    WriteObject(out, object, inherits[i]);
  }
  for (const T3DW_Camera& camera : scene.cameras) WriteCamera(out, camera);
  for (const T3DW_Light& light : scene.lights) WriteLight(out, light);
  return out.data();
}

bool T3DW_Save(const T3DW_Scene& scene, const std::string& path, std::string* error) {
  // The check comes before the file is opened, so a refused scene leaves an existing file at that
  // path untouched.
  std::string problem = T3DW_Check(scene);
  if (problem.empty()) {
    std::vector<uint8_t> bytes = T3DW_Write(scene);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) problem = "cannot write " + path;
  }
  if (error) *error = problem;
  return problem.empty();
}

namespace {

// What is wrong with a track's keys ("" when nothing).
std::string CheckTrack(const T3DW_Track& track, const std::string& what) {
  if (track.size() > 65535) return what + ": more than 65535 keys";
  for (size_t i = 0; i < track.size(); ++i) {
    if (track[i].frame < 0 || track[i].frame > 65535) return what + ": key frame outside 0..65535";
    // Frames must strictly rise, so 0, 5, 5 is refused at the third key. An empty track passes,
    // and so does a single key.
    if (i > 0 && track[i].frame <= track[i - 1].frame) return what + ": key frames not ascending";
  }
  return "";
}

// What is wrong with a name of at most `limit` characters.
std::string CheckName(const std::string& name, size_t limit, const std::string& what) {
  if (name.size() > limit) return what + " \"" + name + "\" longer than " + std::to_string(limit) + " characters";
  if (name.find('\0') != std::string::npos) return what + " holds a zero byte";
  return "";
}

// Strings of a strings chunk: not empty (that ends the list), at most 127 characters.
std::string CheckStrings(const std::vector<std::string>& strings, const std::string& what) {
  for (const std::string& text : strings) {
    if (text.empty()) return what + ": an empty string would end the list";
    if (std::string problem = CheckName(text, 127, what + " string"); !problem.empty()) return problem;
  }
  return "";
}

// Counts and indices of an object's mesh and its per-face chunks.
std::string CheckMesh(const T3DW_Object& object, size_t textureCount) {
  const std::string& name = object.name;
  if (object.vertices.size() > 65535) return "object " + name + ": more than 65535 vertices";
  if (object.faces.size() > 65535) return "object " + name + ": more than 65535 faces";
  for (const T3DW_Face& face : object.faces) {
    size_t count = object.vertices.size();
    if (face.a >= count || face.b >= count || face.c >= count) return "object " + name + ": face vertex out of range";
    // 0xFFFF marks a face without a texture. It cannot clash with a real index, since T3DW_Check
    // allows at most 65535 textures and the highest index is then 65534.
    if (face.texture != 0xFFFF && face.texture >= textureCount) return "object " + name + ": face texture out of range";
  }
  // Both lists hold one entry per face with all three corners inside it, so their sizes are
  // compared with the face count, not three times that.
  if (!object.vertexNormals.empty() && object.vertexNormals.size() != object.faces.size())
    return "object " + name + ": vertex normals need three per face";
  if (!object.mapping.empty() && object.mapping.size() != object.faces.size())
    return "object " + name + ": mapping needs three corners per face";
  if (object.samples.size() == 1 || object.samples.size() > 65535)
    return "object " + name + ": a sampled track needs 2 to 65535 samples";
  return "";
}

// Name, parent order, mesh, strings and tracks of one object.
std::string CheckObject(const T3DW_Object& object, size_t index, size_t textureCount) {
  const std::string& name = object.name;
  if (std::string p = CheckName(name, 31, "object name"); !p.empty()) return p;
  // Only lower indices pass, which rules out loops and an object being its own parent, and lets
  // T3DW_Write read the parent's entry in inherits as already filled. The first object can
  // therefore have no parent.
  if (object.parent != 0xFFFF && object.parent >= index) return "object " + name + ": parent must come earlier";
  for (const std::string& p : {CheckMesh(object, textureCount), CheckStrings(object.strings, "object " + name),
                               CheckTrack(object.positionTrack, name + " position track"),
                               CheckTrack(object.rotationTrack, name + " rotation track"),
                               CheckTrack(object.scaleTrack, name + " scale track")})
    if (!p.empty()) return p;
  return "";
}

// Names and tracks of a camera.
std::string CheckCamera(const T3DW_Camera& camera) {
  for (const std::string& p :
       {CheckName(camera.name, 31, "camera name"), CheckName(camera.targetName, 31, "target name"),
        CheckTrack(camera.positionTrack, camera.name + " position track"),
        CheckTrack(camera.rollTrack, camera.name + " roll track"),
        CheckTrack(camera.targetTrack, camera.name + " target track")})
    if (!p.empty()) return p;
  return "";
}

// Name, strings and track of a light.
std::string CheckLight(const T3DW_Light& light) {
  for (const std::string& p : {CheckName(light.name, 31, "light name"), CheckStrings(light.strings, "light " + light.name),
                               CheckTrack(light.positionTrack, light.name + " position track")})
    if (!p.empty()) return p;
  return "";
}

}  // namespace

// Returns the first problem found, or an empty string when the scene can be written. The limit of
// 65535 objects also keeps index 0xFFFF free to mean no parent.
std::string T3DW_Check(const T3DW_Scene& scene) {
  if (scene.ticksPerFrame <= 0 || scene.framesPerSecond <= 0) return "ticks per frame and frames per second must be positive";
  if (scene.endFrame < 0 || scene.endFrame > 65534) return "the end frame must lie in 0..65534";
  if (scene.objects.size() > 65535 || scene.cameras.size() > 65535 || scene.lights.size() > 65535 ||
      scene.textures.size() > 65535)
    return "more than 65535 objects, cameras, lights or textures";
  for (const std::string& name : scene.textures) {
    if (name.empty()) return "empty texture name";
    if (std::string p = CheckName(name, 127, "texture name"); !p.empty()) return p;
  }
  for (size_t i = 0; i < scene.objects.size(); ++i)
    if (std::string p = CheckObject(scene.objects[i], i, scene.textures.size()); !p.empty()) return p;
  for (const T3DW_Camera& camera : scene.cameras)
    if (std::string p = CheckCamera(camera); !p.empty()) return p;
  for (const T3DW_Light& light : scene.lights)
    if (std::string p = CheckLight(light); !p.empty()) return p;
  return "";
}

// The curve parameters, tension to easeIn, keep the values T3DW_Key starts with. All four numbers
// are stored, but WriteTrack writes just the first one, three or four of them, by the kind of
// track.
T3DW_Key T3DW_MakeKey(int32_t frame, float a, float b, float c, float d) {
  T3DW_Key key;
  key.frame = frame;
  key.value[0] = a;
  key.value[1] = b;
  key.value[2] = c;
  key.value[3] = d;
  return key;
}

// One face in the plane z = 0 whose corner order gives the normal (0,0,1), the same one
// T3DW_EveryChunkSample stores for its corners.
T3DW_Object T3DW_Triangle(const std::string& name, uint16_t parent) {
  T3DW_Object object;
  object.name = name;
  object.parent = parent;
  object.vertices = {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}};
  object.faces.resize(1);
  object.faces[0].a = 0;
  object.faces[0].b = 1;
  object.faces[0].c = 2;
  return object;
}

T3DW_Scene T3DW_EveryChunkSample(const std::string& texture) {
  T3DW_Scene s;
  s.textures = {texture};
  T3DW_Object a = T3DW_Triangle("A");
  a.faces[0].texture = 0;
  a.vertexNormals = {{0, 0, 1, 0, 0, 1, 0, 0, 1}};
  a.mapping = {{0, 0, 1, 0, 0, 1}};
  a.strings = {"x", "yy"};
  a.hasExtraWord = true;
  a.positionTrack = {T3DW_MakeKey(0, 0), T3DW_MakeKey(5, 1), T3DW_MakeKey(9, 4)};
  a.rotationTrack = {T3DW_MakeKey(0, 0.5f, 0, 0, 1), T3DW_MakeKey(5, 0.5f, 0, 1, 0), T3DW_MakeKey(9, 1, 1, 0, 0)};
  a.scaleTrack = {T3DW_MakeKey(0, 1, 1, 1)};
  T3DW_Object b = T3DW_Triangle("B", 0);
  // B has samples but no key tracks, so WriteObject gives it all three fixed pose chunks, while A,
  // with all three key tracks, gets none. Three samples satisfy CheckMesh, which refuses a single
  // one.
  b.samples.resize(3);
  s.objects = {a, b};
  T3DW_Camera c;
  c.name = "C";
  c.rollTrack = {T3DW_MakeKey(0, 0), T3DW_MakeKey(9, 1)};
  c.positionTrack = {T3DW_MakeKey(0, 0, 0, -5)};
  c.targetTrack = {T3DW_MakeKey(0, 1), T3DW_MakeKey(9, 2)};
  s.cameras = {c};
  T3DW_Light l;
  l.name = "L";
  l.strings = {"s"};
  l.positionTrack = {T3DW_MakeKey(0, 0), T3DW_MakeKey(9, 9)};
  s.lights = {l};
  return s;
}
