// T3D writer: builds T3D files for productions and tests. A scene is described
// as plain records and written chunk by chunk in the order the engine's loader
// relies on: scene info first, textures before the objects, vertices before
// faces before normals and mapping, parents before children, the target last
// in a camera, and the stored position, rotation and scale for every track that
// an animated object (or the child of one) lacks. The byte-level stream is
// public too, so that tests can also write files that break the rules.
// Depends on: the standard library only (the file format, not the engine).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Raw little-endian output with chunk headers whose lengths are filled in when
// the chunk ends.
class T3DW_Stream {
 public:
  void U8(uint8_t value);
  void U16(uint16_t value);
  void U32(uint32_t value);
  void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
  void F32(float value);
  void Floats(const float* values, int count);
  // Characters and the zero byte.
  void String(const std::string& text);
  void Bytes(const std::vector<uint8_t>& bytes);
  // Header with a length to be filled in by EndChunk.
  void BeginChunk(uint16_t id);
  // Sets the innermost open chunk's length to the bytes written since its header.
  void EndChunk();
  // Header with an explicit length (for files that lie about it).
  void Header(uint16_t id, uint32_t length);
  // The signature and a version byte.
  void Signature(uint8_t version = 2);
  const std::vector<uint8_t>& data() const { return data_; }

 private:
  std::vector<uint8_t> data_;
  std::vector<size_t> open_;
};

// One key: the frame, tension, continuity, bias, ease out, ease in and the value
// (x, y, z for a vertex track; value for a real track; angle in radians and
// axis x, y, z for a rotation track, relative to the key before).
struct T3DW_Key {
  int32_t frame = 0;
  float tension = 0, continuity = 0, bias = 0, easeOut = 0, easeIn = 0;
  float value[4] = {0, 0, 0, 0};
};
using T3DW_Track = std::vector<T3DW_Key>;

struct T3DW_Face {
  uint16_t a = 0, b = 0, c = 0;
  uint16_t texture = 0xFFFF;  // index into the scene's textures, 0xFFFF for none
};

struct T3DW_Sample {
  float position[3] = {0, 0, 0};
  float rotation[4] = {1, 0, 0, 0};  // w, x, y, z
  float scale[3] = {1, 1, 1};
};

struct T3DW_Object {
  std::string name;
  uint16_t parent = 0xFFFF;
  std::vector<std::array<float, 3>> vertices;
  std::vector<T3DW_Face> faces;
  bool faceNormals = true;                             // write T3D_FACE_NORMALS
  std::vector<std::array<float, 9>> vertexNormals;     // per face: corners a, b, c
  std::vector<std::array<float, 6>> mapping;           // per face: (u, v) of a, b, c
  bool hasExtraWord = false;
  uint32_t extraWord = 0;
  float matrix[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  float pivot[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  // Stored pose, written when the object is animated and lacks the track.
  float position[3] = {0, 0, 0};
  float rotation[4] = {1, 0, 0, 0};
  float scale[3] = {1, 1, 1};
  std::vector<std::string> strings;
  T3DW_Track positionTrack, rotationTrack, scaleTrack;
  std::vector<T3DW_Sample> samples;                    // sampled track when not empty
};

struct T3DW_Camera {
  std::string name;
  float position[3] = {0, 0, 0};
  float roll = 0;  // radians
  T3DW_Track positionTrack, rollTrack;
  std::string targetName = "target";
  float target[3] = {0, 0, 1};
  T3DW_Track targetTrack;
};

struct T3DW_Light {
  std::string name;
  float position[3] = {0, 0, 0};
  T3DW_Track positionTrack;
  bool hasExtraWord = false;
  uint32_t extraWord = 0;
  std::vector<std::string> strings;
};

struct T3DW_Scene {
  int32_t startFrame = 0, endFrame = 100, ticksPerFrame = 1, framesPerSecond = 25;
  int32_t sampleStep = 1;
  std::vector<std::string> textures;
  std::vector<T3DW_Object> objects;
  std::vector<T3DW_Camera> cameras;
  std::vector<T3DW_Light> lights;
};

// Checks the scene against the format's rules; "" when it can be written,
// otherwise what is wrong.
std::string T3DW_Check(const T3DW_Scene& scene);
// The file's bytes (the scene must pass T3DW_Check).
std::vector<uint8_t> T3DW_Write(const T3DW_Scene& scene);
// Checks and writes the scene to `path`; false with `error` set on failure.
bool T3DW_Save(const T3DW_Scene& scene, const std::string& path, std::string* error);

// ---- Small samples for tests and fuzz seeds ----
// A key: vertex tracks use (x, y, z), rotation tracks (angle, axis x, y, z).
T3DW_Key T3DW_MakeKey(int32_t frame, float a, float b = 0, float c = 0, float d = 0);
// An object with a unit triangle (0,0,0), (1,0,0), (0,1,0) and the given parent.
T3DW_Object T3DW_Triangle(const std::string& name, uint16_t parent = 0xFFFF);
// A valid scene with every kind of chunk: a texture called `texture`, an
// animated object with normals, mapping, strings and the extra word, its
// child with samples, a camera with roll, position and target tracks, and a
// light.
T3DW_Scene T3DW_EveryChunkSample(const std::string& texture);
