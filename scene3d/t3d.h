// T3D scenes: the loader of the engine's own 3D file format ("Talorvex 3D file
// format", version 2: a signature, a version byte and chunks of objects,
// cameras, lights, textures and scene information) and the in-memory scene
// through which productions look objects up and ask for matrices at a frame.
// Depends on: runtime (log, mem, list, file), scene3d (spline, geometry,
// matrix, t3d_file, texture, fastmath), platform/names.h.
#pragma once
#include <cstdint>

#include "runtime/list.h"
#include "scene3d/spline.h"
#include "scene3d/t3d_file.h"
#include "scene3d/types.h"

struct Texture;

// Chunk ids. Top-level ids have 0 in their low byte, sub-chunk ids do not.
enum : uint16_t {
  T3D_SCENE_INFO = 0x1000,
  T3D_SAMPLE_STEP = 0x1001,
  T3D_OBJECT = 0x2000,
  T3D_VERTICES = 0x2001,
  T3D_FACES = 0x2002,
  T3D_FACE_NORMALS = 0x2003,
  T3D_VERTEX_NORMALS = 0x2004,
  T3D_MAPPING = 0x2005,
  T3D_EXTRA_WORD = 0x2006,
  T3D_OBJECT_POSITION = 0x2007,
  T3D_OBJECT_ROTATION = 0x2008,
  T3D_OBJECT_SCALE = 0x2009,
  T3D_MATRIX = 0x2010,
  T3D_PIVOT_MATRIX = 0x2011,
  T3D_STRINGS = 0x2012,
  T3D_CAMERA = 0x3000,
  T3D_TARGET = 0x3001,
  T3D_LIGHT = 0x4000,
  T3D_TEXTURES = 0x5000,
  T3D_POSITION_TRACK = 0x9001,
  T3D_POSITION = 0x9002,
  T3D_ROTATION_TRACK = 0x9010,
  T3D_SCALE_TRACK = 0x9020,
  T3D_ROLL_TRACK = 0x9030,
  T3D_ROLL = 0x9031,
  T3D_SAMPLED_TRACK = 0x9040,
};

constexpr const char* T3D_SIGNATURE = "Talorvex 3D file format by Qarvo/Talorvex";
constexpr uint8_t T3D_VERSION = 2;
constexpr uint16_t T3D_NO_PARENT = 0xFFFF;
constexpr uint16_t T3D_NO_TEXTURE = 0xFFFF;
constexpr int T3D_NAME_SIZE = 32;     // 31 characters and the zero
constexpr int T3D_STRING_SIZE = 128;  // 127 characters and the zero

// Object flags.
enum : uint32_t {
  T3D_ANIMATED = 0x01,      // has a track, or its parent was animated
  T3D_SAMPLED = 0x02,       // has a sampled track
  T3D_TEXTURED = 0x04,      // at least one face has a texture
  T3D_HIERARCHY = 0x08,     // has a parent or children
  T3D_ROOT = 0x10,          // has no parent
  T3D_HAS_CHILDREN = 0x20,  // has children
};

// A triangle. Its word holds the texture (none: null) as read, or the colour
// 0x00RRGGBB once the object is baked; 64 bits wide to hold a pointer.
struct T3DFace {
  uint16_t a, b, c;
  union {
    Texture* texture;
    uintptr_t colour;
  };
};

// One mapping corner in texels of the face's texture.
struct T3DMapCorner {
  float row;     // height × (1 − v)
  float column;  // width × u
};

// Samples of a sampled track, each with its time (sample step × index).
struct T3DPositionSample {
  Vector position;
  float time;
};
struct T3DRotationSample {
  Quaternion rotation;
  float time;
};
struct T3DScaleSample {
  Vector scale;
  float time;
};
struct T3DSampledTrack {
  T3DPositionSample* positions;
  T3DRotationSample* rotations;
  T3DScaleSample* scales;
  uint16_t sampleCount;
  int32_t frameCount;  // the scene's frame count when read
};

// A mesh with its place in the hierarchy, static pose and tracks.
struct T3DObject {
  char name[T3D_NAME_SIZE];
  uint16_t parent;        // index of the parent object, T3D_NO_PARENT for none
  List children;          // u16 indices, filled by the link pass
  uint32_t flags;         // T3D_ANIMATED ...
  uint32_t extraWord;
  uint32_t vertexCount;
  uint32_t faceCount;
  uint32_t mappingCornerCount;  // 3 × face count once mapping is read
  Vector* vertices;
  T3DFace* faces;
  Plane* facePlanes;            // one per face
  Vector* vertexNormals;        // one per vertex
  T3DMapCorner* mapping;        // three per face; untextured faces' corners unset
  List strings;                 // NUL strings, zero byte included
  Spline* positionSpline;
  Spline* rotationSpline;
  Spline* scaleSpline;
  Matrix staticMatrix;
  Matrix pivotMatrix;
  float cachedFrame;            // frame of the cached node matrix (0: none)
  Matrix cachedMatrix;
  Vector defaultPosition;
  Quaternion defaultRotation;
  Vector defaultScale;
  T3DSampledTrack* sampledTrack;
  Sphere boundingSphere;
};

// A target camera with roll.
struct T3DCamera {
  char name[T3D_NAME_SIZE];
  Vector position;
  float roll;                   // radians
  Spline* positionSpline;
  Spline* rollSpline;
  char targetName[T3D_NAME_SIZE];
  Vector targetPosition;
  Spline* targetSpline;
  uint32_t cameraFlags;         // 0x01: position or roll track
  uint32_t targetFlags;         // 0x01: target position track
};

// A point light (loaded, not evaluated by the engine).
struct T3DLight {
  char name[T3D_NAME_SIZE];
  uint32_t flags;               // 0x01: position track
  uint32_t extraWord;
  Vector position;
  Spline* positionSpline;
  List strings;
};

// One scene read from a T3D file; owns every record, track and texture use.
class T3DScene {
 public:
  T3DScene();
  ~T3DScene();
  T3DScene(const T3DScene&) = delete;
  T3DScene& operator=(const T3DScene&) = delete;

  // Reads a T3D file (disk or archive) into this empty scene; texture names are
  // prefixed with `textureDirectory` and a backslash when it is not empty.
  bool Load(const char* path, const char* textureDirectory);
  // The first object of that name (ignoring case), or null with an error.
  T3DObject* GetObject(const char* name);
  // The scene's frame count (end frame + 1).
  int32_t GetFrames() const { return frameCount; }
  // Moves an object's vertices by its static matrix and paints every face one
  // colour, for flat static drawing; null with an error for a bad index.
  T3DObject* BakeObject(uint16_t objectIndex, uint8_t red, uint8_t green, uint8_t blue);
  // Centres an object's vertices' bounding box on the origin (planes and sphere
  // stay as they are); null does nothing.
  void CenterObject(T3DObject* object);
  // Object-to-world matrix of the named object at a frame (frame ≤ 0: the static
  // pose). An unknown name logs an error and leaves `out` as it was.
  void GetObjectMatrix(Matrix* out, const char* name, float frame, uint32_t loopFlags);
  // World-to-camera matrix of a camera at a frame; a bad index logs an error and
  // leaves `out` as it was.
  void GetCameraMatrix(Matrix* out, uint16_t cameraIndex, float frame, uint32_t loopFlags);

  T3DObject* objects;
  T3DCamera* cameras;
  T3DLight* lights;
  Texture** textures;           // one handle (or null) per texture name
  uint16_t objectCount, cameraCount, lightCount, textureCount;
  char textureDirectory[T3D_STRING_SIZE];
  int32_t sampleStep, startFrame, endFrame, frameCount, ticksPerFrame, framesPerSecond;
  T3DFile file;                 // the file being read, during Load only

 private:
  uint16_t* ancestry;           // room for one chain of parents, used by NodeMatrix
  uint32_t objectCapacity, cameraCapacity, lightCapacity;

  // The top-level chunk loop, up to the end of the file.
  void ReadChunks();
  // One chunk kind each: its fields, then its list of sub-chunks.
  void ReadSceneInfo();
  void ReadTextures();
  void ReadObject();
  // One known sub-chunk of an object (false: not one it knows).
  bool ReadObjectChunk(T3DObject* object, uint16_t id);
  void ReadVertices(T3DObject* object);
  void ReadFaces(T3DObject* object);
  void ReadFacePlanes(T3DObject* object);
  void ReadVertexNormals(T3DObject* object);
  void ReadMapping(T3DObject* object);
  void ReadSampledTrack(T3DObject* object);
  // Checks the faces against the vertices and sets the animation flags.
  void FinishObject(T3DObject* object);
  void ReadCamera();
  bool ReadCameraChunk(T3DCamera* camera, uint16_t id);
  // The target: its name and its own list, which runs to the next top-level chunk.
  void ReadTarget(T3DCamera* camera);
  void ReadLight();
  bool ReadLightChunk(T3DLight* light, uint16_t id);
  // Children lists, inherited animation and the hierarchy flags, after loading.
  void LinkObjects();
  // The node matrix of an object at a frame through its parents, cached per object.
  const Matrix& NodeMatrix(uint16_t objectIndex, float frame, uint32_t loopFlags);
  // Position, rotation and scale of one object at a frame (scale first).
  void LocalMatrix(Matrix* out, const T3DObject& object, float frame, uint32_t loopFlags);
  // Releases every record, track, list and texture use; the counts become 0.
  void Free();
};
