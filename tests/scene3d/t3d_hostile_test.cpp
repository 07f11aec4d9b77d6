// Hostile T3D files: truncated, lying lengths and counts, bad indices, long
// names, degenerate scene info and tracks. Each loads without reading or
// writing out of bounds (run under AddressSanitizer), with a logged error and
// a defined result.
#include "scene3d/t3d.h"
#include "tests/scene3d/scene_fixture.h"

#include "runtime/mem.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

namespace {

// Builds damaged T3D files byte by byte, loads them and checks the logged error together with the
// state the scene is left in. ObjectStart, Vertices and Faces assemble single faults for the table
// of cases, while the sweeps cut or overwrite a valid file that holds every chunk kind. A loaded
// scene is then evaluated and baked, because a bad index or pointer may show up only when it is
// used. Files with a broken signature or version are refused; later damage still lets the load
// succeed with whatever could be read.
class HostileTest : public SceneTest {
 protected:
  void TearDown() override {
    // The scene is destroyed before the base class frees the texture slots, so its destructor
    // still finds them in place.
    scene.reset();
    SceneTest::TearDown();
  }
  bool Load(const std::vector<uint8_t>& bytes) { return scene->Load(SaveBytes(bytes).c_str(), ""); }

  std::unique_ptr<T3DScene> scene = std::make_unique<T3DScene>();
};

// A file with the signature, scene info and an object header, ready for sub-chunks.
T3DW_Stream ObjectStart(const std::string& name = "Obj", uint16_t parent = 0xFFFF) {
  T3DW_Stream out;
  out.Signature();
  // Start frame 0, end frame 99, one tick per frame and 25 frames per second, which makes 100
  // frames.
  out.BeginChunk(T3D_SCENE_INFO);
  out.I32(0);
  out.I32(99);
  out.I32(1);
  out.I32(25);
  out.EndChunk();
  // This chunk is left open: the caller adds its sub-chunks and must then call EndChunk once more
  // to close the object before taking the data.
  out.BeginChunk(T3D_OBJECT);
  out.String(name);
  out.U16(parent);
  return out;
}

// The stated count and the number of vertices written are separate, so a case can claim more than
// it holds. EndChunk still records the true chunk length, which leaves the count as the only lie.
void Vertices(T3DW_Stream& out, uint32_t count, uint32_t written) {
  out.BeginChunk(T3D_VERTICES);
  out.U32(count);
  for (uint32_t i = 0; i < written * 3; ++i) out.F32(static_cast<float>(i));
  out.EndChunk();
}

// As with Vertices, the count may differ from the faces given. The first three values of a face
// are vertex indices and the fourth is a texture index, 0xFFFF where a case wants no texture.
void Faces(T3DW_Stream& out, uint32_t count, const std::vector<std::array<uint16_t, 4>>& faces) {
  out.BeginChunk(T3D_FACES);
  out.U32(count);
  for (const auto& f : faces)
    for (uint16_t v : f) out.U16(v);
  out.EndChunk();
}

// One damaged file and what must come of it. The bytes are made by a function, so the large files
// exist only while their own case runs. A null check means that the load result and the error text
// are enough.
struct HostileCase {
  const char* what;
  std::function<std::vector<uint8_t>()> build;
  bool loads;
  const char* error;  // a fragment of the logged error
  std::function<void(const T3DScene&)> check;
};

// Needs a scene with at least one object.
const T3DObject& First(const T3DScene& s) { return s.objects[0]; }

// The rows fall into counts larger than their chunk, indices past their array, strings longer than
// their field, files that end early, and numbers that cannot be divided by or looped over. A
// refused record block leaves its count at 0, while a bad index is replaced and the rest of the
// object is kept. The count 0xFFFFFFFF also matters for arithmetic: 4294967295·12 does not fit in
// 32 bits, so a size computed there would wrap to a small number and pass.
std::vector<HostileCase> Cases() {
  return {
      {"vertex count past the end",
       [] { auto o = ObjectStart(); Vertices(o, 0xFFFFFFFF, 2); o.EndChunk(); return o.data(); }, true,
       "Vertices: 4294967295 records do not fit", [](const T3DScene& s) { EXPECT_EQ(First(s).vertexCount, 0u); }},
      {"more vertices than faces can index",
       [] { auto o = ObjectStart(); Vertices(o, 65536, 65536); Faces(o, 1, {{0, 1, 2, 0xFFFF}}); o.EndChunk(); return o.data(); },
       true, "more than 65535", [](const T3DScene& s) { EXPECT_EQ(First(s).vertexCount, 0u); EXPECT_EQ(First(s).faceCount, 0u); }},
      {"face count past the end",
       [] { auto o = ObjectStart(); Vertices(o, 3, 3); Faces(o, 1000, {{0, 1, 2, 0xFFFF}}); o.EndChunk(); return o.data(); },
       true, "Faces: 1000 records do not fit", [](const T3DScene& s) { EXPECT_EQ(First(s).faceCount, 0u); }},
      {"face vertex index out of range",
       [] {
         // The second face names vertices 7 and 65535 although 0 to 2 exist; both become 0 and the
         // face itself stays.
         auto o = ObjectStart(); Vertices(o, 3, 3); Faces(o, 2, {{0, 1, 2, 0xFFFF}, {0, 7, 65535, 0xFFFF}});
         // The normals have the right size for two faces, 2·3 floats here and 2·3·3 below, so the
         // vertex indices remain the only fault in the file.
         o.BeginChunk(T3D_FACE_NORMALS); for (int i = 0; i < 6; ++i) o.F32(0); o.EndChunk();
         o.BeginChunk(T3D_VERTEX_NORMALS); for (int i = 0; i < 18; ++i) o.F32(1); o.EndChunk();
         o.EndChunk(); return o.data(); },
       true, "faces naming vertices beyond its 3",
       [](const T3DScene& s) { EXPECT_EQ(First(s).faces[1].b, 0); EXPECT_EQ(First(s).faces[1].c, 0); EXPECT_EQ(First(s).faces[1].a, 0); }},
      {"faces without vertices",
       [] { auto o = ObjectStart(); Faces(o, 1, {{0, 1, 2, 0xFFFF}}); o.EndChunk(); return o.data(); }, true,
       "faces naming vertices beyond its 0", [](const T3DScene& s) { EXPECT_EQ(First(s).faceCount, 0u); EXPECT_EQ(First(s).faces, nullptr); }},
      {"texture index out of range",
       [] {
         T3DW_Stream o; o.Signature(); o.BeginChunk(T3D_TEXTURES); o.U16(1); o.String("none.tga"); o.EndChunk();
         // The texture list has one entry, so index 4 is out of range and the face must end up
         // without a texture.
         o.BeginChunk(T3D_OBJECT); o.String("T"); o.U16(0xFFFF); Vertices(o, 3, 3); Faces(o, 1, {{0, 1, 2, 4}});
         // One face has three corners with two coordinates each, hence six floats.
         o.BeginChunk(T3D_MAPPING); for (int i = 0; i < 6; ++i) o.F32(0.5f); o.EndChunk(); o.EndChunk(); return o.data(); },
       true, "names textures beyond the 1", [](const T3DScene& s) { EXPECT_EQ(First(s).faces[0].texture, nullptr); }},
      {"parent index past the objects",
       [] { auto o = ObjectStart("Orphan", 5); o.EndChunk(); return o.data(); }, true, "names parent 5",
       [](const T3DScene& s) { EXPECT_EQ(First(s).parent, T3D_NO_PARENT); EXPECT_TRUE(First(s).flags & T3D_ROOT); }},
      {"object that is its own parent",
       [] { auto o = ObjectStart("Self", 0); o.EndChunk(); return o.data(); }, true, "names parent 0",
       [](const T3DScene& s) { EXPECT_EQ(First(s).parent, T3D_NO_PARENT); }},
      {"object name longer than its field",
       [] { auto o = ObjectStart(std::string(60, 'x')); o.EndChunk(); return o.data(); }, true,
       "Object name longer than 31 characters", [](const T3DScene& s) { EXPECT_EQ(std::string(First(s).name), std::string(31, 'x')); }},
      {"string longer than 127 characters",
       [] { auto o = ObjectStart(); o.BeginChunk(T3D_STRINGS); o.String(std::string(300, 's')); o.String("ok"); o.U8(0); o.EndChunk(); o.EndChunk(); return o.data(); },
       true, "String longer than 127", [](const T3DScene& s) { EXPECT_EQ(First(s).strings.count, 2u); }},
      {"texture name longer than 127 characters",
       [] { T3DW_Stream o; o.Signature(); o.BeginChunk(T3D_TEXTURES); o.U16(1); o.String(std::string(200, 't')); o.EndChunk(); return o.data(); },
       true, "Texture name longer than 127", [](const T3DScene& s) { EXPECT_EQ(s.textures[0], nullptr); }},
      {"texture count past the end",
       [] { T3DW_Stream o; o.Signature(); o.BeginChunk(T3D_TEXTURES); o.U16(60000); o.String("a.tga"); o.EndChunk(); return o.data(); },
       true, "Texture names: 60000 records do not fit", [](const T3DScene& s) { EXPECT_EQ(s.textureCount, 0); }},
      {"file ending inside a name",
       [] { T3DW_Stream o; o.Signature(); o.Header(T3D_OBJECT, 10); o.U8('a'); o.U8('b'); return o.data(); }, true,
       "ends inside a chunk", [](const T3DScene& s) { EXPECT_STREQ(First(s).name, "ab"); }},
      {"file ending inside a header",
       [] { T3DW_Stream o; o.Signature(); o.U16(T3D_LIGHT); o.U8(1); return o.data(); }, true, "ends inside a chunk",
       [](const T3DScene& s) { EXPECT_EQ(s.lightCount, 0); }},
      {"file ending inside a vertex",
       [] { auto o = ObjectStart(); o.Header(T3D_VERTICES, 16); o.U32(1); o.F32(1); o.F32(2); return o.data(); }, true,
       "Vertices: 1 records do not fit", [](const T3DScene& s) { EXPECT_EQ(First(s).vertexCount, 0u); }},
      {"unknown chunk longer than the file",
       [] { T3DW_Stream o; o.Signature(); o.Header(0x6600, 0xFFFFFFF0); o.U32(0); return o.data(); }, true,
       "ends inside a chunk", [](const T3DScene& s) { EXPECT_EQ(s.objectCount, 0); }},
      {"sampled track of one sample",
       [] { auto o = ObjectStart(); o.BeginChunk(T3D_SAMPLED_TRACK); o.U16(1); for (int i = 0; i < 10; ++i) o.F32(1); o.EndChunk(); o.EndChunk(); return o.data(); },
       true, "has 1 samples, fewer than two",
       [](const T3DScene& s) { EXPECT_EQ(First(s).sampledTrack, nullptr); EXPECT_EQ(First(s).flags & T3D_ANIMATED, 0u); }},
      {"sampled track of no samples",
       [] { auto o = ObjectStart(); o.BeginChunk(T3D_SAMPLED_TRACK); o.U16(0); o.EndChunk(); o.EndChunk(); return o.data(); },
       true, "has 0 samples", [](const T3DScene& s) { EXPECT_EQ(First(s).sampledTrack, nullptr); }},
      {"sample count past the end",
       [] { auto o = ObjectStart(); o.BeginChunk(T3D_SAMPLED_TRACK); o.U16(500); o.F32(1); o.EndChunk(); o.EndChunk(); return o.data(); },
       true, "Samples: 500 records do not fit", [](const T3DScene& s) { EXPECT_EQ(First(s).sampledTrack, nullptr); }},
      {"track key count past the end",
       [] { auto o = ObjectStart(); o.BeginChunk(T3D_POSITION_TRACK); o.U16(9000); o.I32(0); o.EndChunk(); o.EndChunk(); return o.data(); },
       true, "Track keys: 9000 records do not fit", [](const T3DScene& s) { EXPECT_EQ(First(s).positionSpline, nullptr); }},
      {"zero ticks per frame",
       [] { T3DW_Stream o; o.Signature(); o.BeginChunk(T3D_SCENE_INFO); o.I32(0); o.I32(99); o.I32(0); o.I32(25); o.EndChunk(); return o.data(); },
       true, "0 ticks per frame", [](const T3DScene& s) { EXPECT_EQ(s.frameCount, 100); }},
      {"zero frames per second",
       [] { T3DW_Stream o; o.Signature(); o.BeginChunk(T3D_SCENE_INFO); o.I32(0); o.I32(99); o.I32(1); o.I32(0); o.EndChunk(); return o.data(); },
       true, "0 frames per second", nullptr},
      {"most negative frame count over minus one",
       [] { T3DW_Stream o; o.Signature(); o.BeginChunk(T3D_SCENE_INFO); o.I32(0); o.I32(0x7FFFFFFF); o.I32(-1); o.I32(1); o.EndChunk(); return o.data(); },
       true, "frames", nullptr},
      {"signature longer than its buffer",
       [] { T3DW_Stream o; o.String(std::string(500, 'T')); o.U8(2); return o.data(); }, false, "is not an Talorvex 3D file", nullptr},
      {"file ending inside the signature",
       [] { T3DW_Stream o; o.U8('T'); o.U8('a'); return o.data(); }, false, "is not an Talorvex 3D file", nullptr},
      {"empty file", [] { return std::vector<uint8_t>(); }, false, "is not an Talorvex 3D file", nullptr},
  };
}

TEST_F(HostileTest, EachBadFileIsRefusedOrGivenADefinedValue) {
  for (const HostileCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    // A new scene and an empty log for each row, so that neither an object nor an error of the row
    // before can satisfy this one.
    scene = std::make_unique<T3DScene>();
    log.clear();
    EXPECT_EQ(Load(c.build()), c.loads);
    EXPECT_TRUE(log.contains(c.error)) << log.text();
    EXPECT_FALSE(log.boxes().empty());
    // Checks may look at objects[0] or textures[0], so a scene that holds nothing at all skips
    // them.
    if (c.check && scene->objectCount + scene->lightCount + scene->textureCount + scene->frameCount > 0) c.check(*scene);
  }
}

// The face is valid when it is read and becomes invalid when the second chunk cuts the vertices
// from 5 to 2. The loader therefore has to look at the faces again after new vertices, not only
// when the faces arrive.
TEST_F(HostileTest, SecondVertexChunkWithFewerVerticesKeepsFacesInRange) {
  auto o = ObjectStart();
  Vertices(o, 5, 5);
  Faces(o, 1, {{2, 3, 4, 0xFFFF}});
  Vertices(o, 2, 2);
  // One face needs 3 floats of face normals and 9 of vertex normals, so both chunks fit the face
  // read before.
  o.BeginChunk(T3D_FACE_NORMALS);
  for (int i = 0; i < 3; ++i) o.F32(0);
  o.EndChunk();
  o.BeginChunk(T3D_VERTEX_NORMALS);
  for (int i = 0; i < 9; ++i) o.F32(0);
  o.EndChunk();
  o.EndChunk();
  ASSERT_TRUE(Load(o.data()));
  const T3DObject& object = scene->objects[0];
  EXPECT_EQ(object.vertexCount, 2u);
  EXPECT_LT(object.faces[0].a, 2);
  EXPECT_LT(object.faces[0].c, 2);
  // Baking works on the loaded geometry, so an index left out of range can surface here as a
  // memory error.
  scene->BakeObject(0, 1, 2, 3);
}

// Equal frames give a segment of length zero, and frames that fall give a negative one; both would
// upset a division or a search for the segment. No result is compared, since finishing without a
// crash is the whole test.
TEST_F(HostileTest, KeysOutOfOrderAndAtEqualFramesDoNotCrash) {
  auto o = ObjectStart();
  o.BeginChunk(T3D_POSITION_TRACK);
  o.U16(4);
  for (int32_t frame : {50, 10, 10, -7}) {
    o.I32(frame);
    // Five parameters and three values per position key; the rotation keys below have four values,
    // hence nine floats.
    for (int i = 0; i < 8; ++i) o.F32(1);
  }
  o.EndChunk();
  o.BeginChunk(T3D_ROTATION_TRACK);
  o.U16(3);
  // The largest 32-bit frame comes first, so adding 1 to it or subtracting a negative frame would
  // overflow.
  for (int32_t frame : {0x7FFFFFFF, 5, 5}) {
    o.I32(frame);
    for (int i = 0; i < 9; ++i) o.F32(0.5f);
  }
  o.EndChunk();
  o.EndChunk();
  ASSERT_TRUE(Load(o.data()));
  Matrix m;
  // The frames lie between keys, on a key, past the usual range and, with 1e30, far beyond what an
  // integer can hold. The four loop values cover both flag bits, alone and together.
  for (float frame : {0.5f, 5.0f, 10.0f, 30.0f, 65535.0f, 1e30f})
    for (uint32_t loop : {0u, 1u, 2u, 3u}) scene->GetObjectMatrix(&m, "Obj", frame, loop);
}

// The file is spliced from two parts: a scene info written by hand with end frame −1, and the
// objects of a scene made by the regular writer.
TEST_F(HostileTest, SceneWithoutFramesDoesNotWrap) {
  // End frame −1: a frame count of 0, logged; loop flag 2 then leaves frames as they are.
  T3DW_Stream o;
  o.Signature();
  o.BeginChunk(T3D_SCENE_INFO);
  for (int32_t v : {0, -1, 1, 25}) o.I32(v);
  o.BeginChunk(T3D_SAMPLE_STEP);
  o.I32(10);
  o.EndChunk();
  o.EndChunk();
  T3DW_Scene s;
  s.sampleStep = 10;
  T3DW_Object moving = Triangle("M");
  moving.positionTrack = {VertexKey(0, 0), VertexKey(10, 10)};
  T3DW_Object sampled = Triangle("S");
  // With a sample step of 10 the two samples stand at frames 0 and 10.
  sampled.samples.resize(2);
  sampled.samples[1].position[0] = 10;
  s.objects = {moving, sampled};
  std::vector<uint8_t> body = T3DW_Write(s), bytes = o.data();
  // The writer's own prologue is 75 bytes: 42 of signature, 1 of version, a 6-byte chunk header,
  // four 4-byte numbers and a 10-byte sample step chunk. If the writer puts anything else before
  // the objects, this sum must change with it, or the splice starts inside a chunk.
  size_t objects = 42 + 1 + 6 + 16 + 10;  // signature, version, the writer's scene info
  bytes.insert(bytes.end(), body.begin() + static_cast<std::ptrdiff_t>(objects), body.end());
  ASSERT_TRUE(Load(bytes));
  EXPECT_EQ(scene->frameCount, 0);
  EXPECT_TRUE(log.contains("has 0 frames"));
  Matrix m = {};
  scene->GetObjectMatrix(&m, "M", 5, SPLINE_LOOP_SCENE);
  // Flag 2 asks for wrapping by 0 frames. The frame stays 5, halfway along a move from 0 to 10.
  EXPECT_NEAR(m.m[3], 5, 1e-5f);
  scene->GetObjectMatrix(&m, "S", 5, SPLINE_LOOP_SCENE);
  EXPECT_NEAR(m.m[3], 5, 1e-5f);
  // Sampled tracks wrap by the scene whatever the flags, so this also meets the count of 0. Frame
  // 25 stays past the last sample and gives that sample's position, 10.
  scene->GetObjectMatrix(&m, "S", 25, 0);
  EXPECT_NEAR(m.m[3], 10, 1e-5f);
}

TEST_F(HostileTest, TooManyObjectsStopAtTheU16Limit) {
  T3DW_Stream o;
  o.Signature();
  // Three objects more than a 16-bit count can hold. Each takes 9 bytes: a 6-byte header, an empty
  // name and the parent.
  for (int i = 0; i < 65536 + 2; ++i) {
    o.Header(T3D_OBJECT, 3);
    o.U8(0);
    o.U16(0xFFFF);
  }
  ASSERT_TRUE(Load(o.data()));
  // Index 0xFFFF means no parent, so with 65535 objects the highest index, 65534, is still
  // distinct from it. A 16-bit count that went one further would wrap to 0.
  EXPECT_EQ(scene->objectCount, 65535);
  EXPECT_TRUE(log.contains("Too many objects"));
}

// Each object hangs on the one before, which makes a chain 20000 deep. Walking it by recursion
// would need as many nested calls and could exhaust the stack.
TEST_F(HostileTest, ALongChainOfParentsEvaluatesWithoutDeepRecursion) {
  T3DW_Scene s;
  for (int i = 0; i < 20000; ++i) {
    T3DW_Object object;
    char name[16];
    std::snprintf(name, sizeof(name), "n%d", i);
    object.name = name;
    object.parent = i == 0 ? 0xFFFF : static_cast<uint16_t>(i - 1);
    // Only the root moves, so whatever motion the last object shows has come down the whole chain.
    if (i == 0) object.positionTrack = {VertexKey(0, 0), VertexKey(10, 1)};
    s.objects.push_back(object);
  }
  ASSERT_TRUE(scene->Load(Save(s).c_str(), ""));
  log.clear();
  Matrix m = {};
  scene->GetObjectMatrix(&m, "n19999", 5, 0);
  // The root is halfway from 0 to 1 at frame 5, and the links between add no offset of their own.
  EXPECT_NEAR(m.m[3], 0.5f, 1e-5f);
  // The last object has no track, so the flag must have been handed down from the root.
  EXPECT_EQ(scene->objects[19999].flags & T3D_ANIMATED, uint32_t{T3D_ANIMATED});
}

// A valid file with every chunk kind, for the truncation and corruption sweeps.
std::vector<uint8_t> RichBytes() { return T3DW_Write(T3DW_EveryChunkSample("missing.tga")); }

// Loads and evaluates whatever a damaged file gives.
void Exercise(T3DScene& scene) {
  Matrix m;
  // Frame 0 takes the stored pose, 2.5 and 7 go through the tracks, and 150 lies beyond short
  // tracks. Loop value 2 wraps by the scene's frames.
  for (uint16_t i = 0; i < scene.objectCount; ++i)
    for (float frame : {0.0f, 2.5f, 7.0f, 150.0f}) scene.GetObjectMatrix(&m, scene.objects[i].name, frame, 2);
  for (uint16_t i = 0; i < scene.cameraCount; ++i) scene.GetCameraMatrix(&m, i, 3.5f, 2);
  // Baking comes after the evaluation, so the matrices are computed from the scene as it was
  // loaded.
  for (uint16_t i = 0; i < scene.objectCount; ++i) scene.BakeObject(i, 1, 2, 3);
}

TEST_F(HostileTest, EveryTruncationOfAValidFileLoadsSafely) {
  std::vector<uint8_t> bytes = RichBytes();
  // Cuts at each length from the empty file up to one byte short of the whole, so a cut falls
  // inside each field at least once.
  for (size_t length = 0; length < bytes.size(); ++length) {
    scene = std::make_unique<T3DScene>();
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    bool loaded = Load(cut);
    // The signature takes 42 bytes and the version one more. From 43 bytes on the file loads, even
    // if no chunk follows.
    EXPECT_EQ(loaded, length > 42) << length;
    Exercise(*scene);
  }
}

// What holds for any scene loaded from `size` bytes: every count and size is
// one the file could hold (each record takes at least its bytes), every index
// points inside the scene, and nothing refers to memory that was not made.
void CheckWithinInput(const T3DScene& scene, size_t size) {
  // The products below are taken in 64 bits, so a huge count cannot wrap around and slip under the
  // limit.
  const uint64_t bytes = size;
  EXPECT_LE(uint64_t{scene.objectCount} * 6, bytes);  // a chunk header at least
  EXPECT_LE(uint64_t{scene.cameraCount} * 6, bytes);
  EXPECT_LE(uint64_t{scene.lightCount} * 6, bytes);
  // A name takes at least its closing zero, hence one byte per texture; the strings further down
  // follow the same rule.
  EXPECT_LE(uint64_t{scene.textureCount}, bytes);
  for (uint16_t i = 0; i < scene.objectCount; ++i) {
    const T3DObject& o = scene.objects[i];
    SCOPED_TRACE(o.name);
    EXPECT_LT(std::strlen(o.name), size_t{T3D_NAME_SIZE});
    // A vertex is three floats, 12 bytes, and a face below is four 16-bit numbers, 8 bytes.
    EXPECT_LE(uint64_t{o.vertexCount} * 12, bytes);
    EXPECT_LE(uint64_t{o.faceCount} * 8, bytes);
    EXPECT_LE(o.mappingCornerCount, 3 * o.faceCount);
    // The array is null exactly when its count is 0, so code may go by either one; the faces keep
    // the same rule.
    EXPECT_EQ(o.vertices == nullptr, o.vertexCount == 0);
    EXPECT_EQ(o.faces == nullptr, o.faceCount == 0);
    for (uint32_t f = 0; f < o.faceCount; ++f) {
      EXPECT_LT(o.faces[f].a, o.vertexCount);
      EXPECT_LT(o.faces[f].b, o.vertexCount);
      EXPECT_LT(o.faces[f].c, o.vertexCount);
    }
    // A parent is either none or another object of this scene; an object may not name itself.
    EXPECT_TRUE(o.parent == T3D_NO_PARENT || (o.parent < scene.objectCount && o.parent != i)) << o.parent;
    EXPECT_LE(uint64_t{o.strings.count}, bytes);
    for (const Spline* track : {o.positionSpline, o.rotationSpline, o.scaleSpline}) {
      if (track) {
        // The frame number alone takes 4 bytes, which makes this a loose lower bound that holds
        // for all three track kinds.
        EXPECT_LE(uint64_t{track->keyCount} * 4, bytes);
      }
    }
    if (o.sampledTrack) {
      // A sample is ten floats: three for position, four for rotation and three for scale.
      EXPECT_LE(uint64_t{o.sampledTrack->sampleCount} * 40, bytes);
    }
  }
}

TEST_F(HostileTest, RandomCorruptionIsRefusedOrLoadsWithinTheFile) {
  std::vector<uint8_t> bytes = RichBytes();
  ASSERT_TRUE(Load(bytes));
  // The undamaged file already opens boxes, so this number is the base line for telling damage
  // that was noticed from damage that was not.
  const size_t cleanBoxes = log.boxes().size();  // the texture file is missing on purpose
  scene.reset();
  // The fixed seed gives the same damage on each run, so a failing round can be repeated by its
  // number.
  std::mt19937 random(20261217);
  int reported = 0, silent = 0;
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    std::vector<uint8_t> damaged = bytes;
    // One to four bytes are overwritten. A new byte may happen to equal the old one, so a round
    // can leave the file less damaged than planned.
    int flips = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < flips; ++i) {
      // Bytes 0 to 42 are the signature and the version; leaving them alone is what lets the test
      // demand that each round loads.
      size_t at = 43 + random() % (damaged.size() - 43);  // keep the signature
      // About a third of the writes are 0xFF, since high bytes turn counts, lengths and indices
      // into very large values, which plain random bytes do less often.
      damaged[at] = static_cast<uint8_t>(random() % 3 == 0 ? 0xFF : random());
    }
    // Taken before the scene is made and compared after it is destroyed, so that blocks dropped on
    // an error path show up as a difference.
    const int64_t blocks = MEM_GetStatistics().currentBlocks;
    scene = std::make_unique<T3DScene>();
    log.clear();
    // With its signature whole, a damaged file still loads, as far as it goes.
    ASSERT_TRUE(Load(damaged));
    // Runs before Exercise, so that a broken rule is reported by name before using the scene can
    // crash on it.
    CheckWithinInput(*scene, damaged.size());
    Exercise(*scene);
    (log.boxes().size() > cleanBoxes ? reported : silent) += 1;
    // The scene must be gone before the blocks are counted, otherwise its own memory would look
    // like a leak.
    scene.reset();
    EXPECT_EQ(MEM_GetStatistics().currentBlocks, blocks) << "the scene gave back all it took";
  }
  // Damage that the loader must notice and damage it cannot (inside numbers) both occur.
  EXPECT_GT(reported, 10);
  // Both counts need to be well above zero, or the damage would be exercising only one of the two
  // paths through the loader.
  EXPECT_GT(silent, 10);
}

TEST_F(HostileTest, BrokenSignaturesAreRefused) {
  std::vector<uint8_t> bytes = RichBytes();
  std::mt19937 random(7);
  for (int round = 0; round < 100; ++round) {
    std::vector<uint8_t> damaged = bytes;
    size_t at = random() % 43;
    // The mask runs from 1 to 255 and is never 0, so the chosen byte is sure to change.
    damaged[at] = static_cast<uint8_t>(damaged[at] ^ (1 + random() % 255));
    scene = std::make_unique<T3DScene>();
    log.clear();
    EXPECT_FALSE(Load(damaged)) << at;
    // Bytes 0-41 are the signature and its zero byte, 42 the version.
    EXPECT_TRUE(log.contains(at < 42 ? "is not an Talorvex 3D file" : "Wrong Talorvex 3D file version")) << at;
    // A refused file must leave the scene empty, although valid chunks follow the broken byte.
    EXPECT_EQ(scene->objectCount + scene->cameraCount + scene->lightCount + scene->textureCount, 0) << at;
  }
}

}  // namespace
