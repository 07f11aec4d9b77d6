// T3D loader: the chunk loop, the readers of every chunk kind and the link pass.
#include "scene3d/t3d.h"
#include "scene3d/texture.h"
#include "scene3d/geometry.h"
#include "scene3d/matrix.h"
#include "runtime/log.h"
#include "runtime/mem.h"
#include "platform/names.h"

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

// A loop with a uint16_t index can finish at 65535; with 65536 the index would wrap to 0 before
// reaching the count. Faces also name their corners with 16-bit numbers.
constexpr uint32_t kMaxCount = 65535;  // objects, vertices and faces of one object

// A record array one slot larger than `count`, the new slot cleared; doubles the
// capacity when full.
template <typename T>
T* GrowArray(T* array, uint32_t* capacity, uint32_t count) {
  // The capacity runs 4, 8, 16 and so on. Growth moves the records to a new block, so a pointer
  // into the old array is dead afterwards; the readers take the address of the new slot after this
  // call.
  if (count >= *capacity) {
    uint32_t grown = *capacity ? *capacity * 2 : 4;
    T* larger = static_cast<T*>(GetMem(grown * static_cast<uint32_t>(sizeof(T))));
    if (array) {
      std::memcpy(static_cast<void*>(larger), array, count * sizeof(T));
      FreeMem(array);
    }
    array = larger;
    *capacity = grown;
  }
  // Spare slots beyond this one stay uncleared until a later call reaches them. The readers rely
  // on the zeros: a null track pointer means that no track was read.
  std::memset(static_cast<void*>(&array[count]), 0, sizeof(T));
  return array;
}

// A cleared GetMem array of `count` records (null for none).
template <typename T>
T* NewArray(uint32_t count) {
  // A loop up to the same count of 0 does not touch the null pointer.
  if (count == 0) return nullptr;
  T* array = static_cast<T*>(GetMem(count * static_cast<uint32_t>(sizeof(T))));
  std::memset(static_cast<void*>(array), 0, count * sizeof(T));
  return array;
}

// Frees a GetMem array and clears the pointer.
template <typename T>
void Release(T*& array) {
  if (array) FreeMem(array);
  array = nullptr;
}

// Releases a track and clears the pointer.
void ReleaseSpline(Spline*& spline) {
  FreeSpline(spline);
  spline = nullptr;
}

// Reads a chunk header. At the end of the file it reads nothing (false, no
// message); a header cut by the end is reported as a truncation.
bool ReadHeader(T3DFile* file, uint16_t* id, uint32_t* length) {
  if (T3DFILE_Eof(file)) return false;
  // Six bytes, lowest first: a 16-bit id and a 32-bit length. The bytes 00 41 10 00 00 00 give id
  // 0x4100 and length 16. The last byte is made unsigned before its shift, as 0x80 or more would
  // reach the sign bit of an int.
  uint8_t bytes[6];
  if (!T3DFILE_Read(file, bytes, 6)) return false;
  *id = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
  *length = static_cast<uint32_t>(bytes[2] | bytes[3] << 8 | bytes[4] << 16) | static_cast<uint32_t>(bytes[5]) << 24;
  return true;
}

// The list of sub-chunks that follows a chunk's own fields: known ids are read
// by `readKnown`, other sub-chunks skipped by their length; the list ends at
// the first top-level id, whose header is given back to the caller's loop.
void ReadSubChunks(T3DFile* file, const std::function<bool(uint16_t)>& readKnown) {
  uint16_t id = 0;
  uint32_t length = 0;
  ReadHeader(file, &id, &length);
  // When nothing follows the last sub-chunk, ReadHeader leaves the old id in place; this test
  // keeps it from being handled twice.
  while (!T3DFILE_Eof(file)) {
    // A known chunk must be consumed in full by its reader, because the length is used only to
    // skip refused ids.
    if (!readKnown(id)) {
      // Top-level ids have a low byte of 0: 0x4100 would end the list, while an unknown 0x4110
      // would be skipped.
      if ((id & 0xFF) == 0) break;
      T3DFILE_Skip(file, length);
    }
    ReadHeader(file, &id, &length);
  }
  // Steps back over the 6 header bytes. With nested lists, as in a camera's target, each level
  // stops at this header and gives it back in turn.
  if (!T3DFILE_Eof(file)) T3DFILE_Skip(file, -6);
}

// Reads the NUL strings of a T3D_STRINGS chunk into a list, up to the empty one.
void ReadStrings(T3DFile* file, List* strings) {
  for (;;) {
    // Looks one byte ahead. A 0 is the empty string that closes the list and is consumed here; any
    // positive value is the first byte of a string and is given back.
    int c = T3DFILE_Getc(file);
    if (c <= 0) return;
    T3DFILE_Skip(file, -1);
    char text[T3D_STRING_SIZE];
    T3DFILE_ReadString(file, text, sizeof(text), "String");
    // The extra byte stores the NUL, so an entry can be used as a C string.
    LIST_Append(strings, text, static_cast<uint32_t>(std::strlen(text) + 1));
  }
}

// Reads a fixed number of floats into a record field.
template <typename T>
void ReadFloatsInto(T3DFile* file, T* field) {
  // T must consist of floats alone, since its size decides how many are read: a Vector takes 12
  // bytes.
  T3DFILE_ReadFloats(file, reinterpret_cast<float*>(field), sizeof(T) / sizeof(float));
}

// The face's texture handle, or null when it has none.
Texture* FaceTexture(const T3DFace& face) { return face.texture; }

// True when the three corners of a face name vertices of the object.
bool FaceInRange(const T3DObject* object, const T3DFace& face) {
  return face.a < object->vertexCount && face.b < object->vertexCount && face.c < object->vertexCount;
}

}  // namespace

// Null pointers and zero counts are what Free expects of an empty scene, and Load calls Free
// before it reads anything.
T3DScene::T3DScene()
    : objects(nullptr), cameras(nullptr), lights(nullptr), textures(nullptr), objectCount(0), cameraCount(0),
      lightCount(0), textureCount(0), textureDirectory{}, sampleStep(0), startFrame(0), endFrame(0),
      frameCount(0), ticksPerFrame(0), framesPerSecond(0), file{}, ancestry(nullptr), objectCapacity(0), cameraCapacity(0),
      lightCapacity(0) {}

T3DScene::~T3DScene() {
  Free();
  LOG_Message("Freeing T3D scene!");
}

// Checks the signature and version, runs the chunk loop, then links the objects, which needs the
// complete list. A file that cannot be opened leaves the present scene in place; a wrong signature
// or version leaves the scene empty, as Free has run by then.
bool T3DScene::Load(const char* path, const char* directory) {
  LOG_Begin("Talorvex 3D File System");
  if (!path || !T3DFILE_Open(&file, path)) {
    LOG_Error("Could not load T3D file: %s", path ? path : "");
    return false;
  }
  // Free does not touch `file`, so the file just opened stays usable. Without this call the new
  // records would be appended to those of the earlier scene.
  Free();
  std::snprintf(textureDirectory, sizeof(textureDirectory), "%s", directory ? directory : "");
  LOG_Message("Loading T3D file %s", path);
  char signature[T3D_STRING_SIZE];
  bool signatureRead = T3DFILE_ReadString(&file, signature, sizeof(signature), "Signature");
  if (!signatureRead || std::strcmp(signature, T3D_SIGNATURE) != 0) {
    LOG_Error("File %s is not an Talorvex 3D file", path);
    T3DFILE_Close(&file);
    return false;
  }
  uint8_t version = 0;
  T3DFILE_Read(&file, &version, 1);
  if (version != T3D_VERSION) {
    LOG_Error("Wrong Talorvex 3D file version: %s", path);
    T3DFILE_Close(&file);
    return false;
  }
  ReadChunks();
  T3DFILE_Close(&file);
  LinkObjects();
  LOG_Message("Objects: %d", objectCount);
  LOG_Message("Cameras: %d", cameraCount);
  LOG_Message("Lights: %d", lightCount);
  LOG_Message("T3D file %s loaded OK!", path);
  LOG_End();
  return true;
}

// The order in the file matters. Tracks copy frameCount, sampled tracks use sampleStep and faces
// look up their textures while being read, so scene info and textures have to come before the
// objects that depend on them.
void T3DScene::ReadChunks() {
  uint16_t id;
  uint32_t length;
  while (ReadHeader(&file, &id, &length)) {
    switch (id) {
      case T3D_SCENE_INFO: ReadSceneInfo(); break;
      case T3D_OBJECT: ReadObject(); break;
      case T3D_CAMERA: ReadCamera(); break;
      case T3D_LIGHT: ReadLight(); break;
      case T3D_TEXTURES: ReadTextures(); break;
      default:
        // The length counts the bytes after the header, so the skip lands on the next header.
        if (!T3DFILE_Eof(&file)) T3DFILE_Skip(&file, length);
    }
  }
}

void T3DScene::ReadSceneInfo() {
  T3DFILE_ReadI32(&file, &startFrame);
  T3DFILE_ReadI32(&file, &endFrame);
  T3DFILE_ReadI32(&file, &ticksPerFrame);
  T3DFILE_ReadI32(&file, &framesPerSecond);
  // Frames are counted from 0: an end of 100 gives 101 whatever the start. The sum is unsigned
  // because INT_MAX + 1 would overflow a signed integer; it comes out negative and is reported
  // below.
  frameCount = static_cast<int32_t>(static_cast<uint32_t>(endFrame) + 1u);
  ReadSubChunks(&file, [this](uint16_t id) {
    if (id != T3D_SAMPLE_STEP) return false;
    T3DFILE_ReadI32(&file, &sampleStep);
    return true;
  });
  LOG_Message("Start: %d", startFrame);
  LOG_Message("End: %d", endFrame);
  LOG_Message("Frames: %d", frameCount);
  LOG_Message("Ticks per frame: %d", ticksPerFrame);
  LOG_Message("Frames per second: %d", framesPerSecond);
  // Both values are divisors below, so a 0 in either is logged and the total given as 0.
  if (ticksPerFrame == 0 || framesPerSecond == 0) {
    LOG_Error("Scene info of %s has %d ticks per frame and %d frames per second", file.path, ticksPerFrame,
              framesPerSecond);
    LOG_Message("Total time (in seconds): %d", 0);
  } else {
    // In 64 bits: INT_MIN / -1 does not fit in 32.
    int64_t seconds = static_cast<int64_t>(frameCount) / ticksPerFrame / framesPerSecond;
    LOG_Message("Total time (in seconds): %lld", static_cast<long long>(seconds));
  }
  if (frameCount <= 0) LOG_Error("Scene info of %s has %d frames", file.path, frameCount);
}

void T3DScene::ReadTextures() {
  uint16_t count = 0;
  T3DFILE_ReadU16(&file, &count);
  // A name takes at least its NUL, hence one byte per record. Returning here leaves the present
  // textures as they are.
  if (count == 0 || !T3DFILE_HasRecords(&file, count, 1, "Texture names")) return;
  for (uint16_t i = 0; i < textureCount; ++i)
    if (textures[i]) TEXTURE_Delete(textures[i]);
  Release(textures);
  // Refused names count too. Their slots stay null, so the texture numbers in the faces still
  // match the order of the names.
  textureCount = count;
  char prefix[T3D_STRING_SIZE + 1];
  size_t directoryLength = std::strlen(textureDirectory);
  // Adds a backslash where one is missing; an empty directory leaves the names as they are.
  bool separator = directoryLength > 0 && textureDirectory[directoryLength - 1] != '\\';
  std::snprintf(prefix, sizeof(prefix), "%s%s", textureDirectory, separator ? "\\" : "");
  textures = NewArray<Texture*>(count);
  for (uint16_t i = 0; i < count; ++i) {
    char name[T3D_STRING_SIZE], path[T3D_STRING_SIZE + T3D_STRING_SIZE];
    if (!T3DFILE_ReadString(&file, name, sizeof(name), "Texture name")) continue;
    // The buffer holds two full strings, so an overlong path can be measured and refused instead
    // of being cut to the name of some other file.
    std::snprintf(path, sizeof(path), "%s%s", prefix, name);
    if (std::strlen(path) >= T3D_STRING_SIZE) {
      LOG_Error("Texture path longer than %d characters: %s", T3D_STRING_SIZE - 1, path);
      continue;
    }
    // The picture may come from the same archive: keep this file's position.
    int32_t position = T3DFILE_Tell(&file);
    textures[i] = TEXTURE_Add(path);
    T3DFILE_SeekTo(&file, position);
  }
}

void T3DScene::ReadObject() {
  // Skipping the rest of the file ends the loop in ReadChunks; the objects read so far are kept.
  if (objectCount >= kMaxCount) {
    LOG_Error("Too many objects in T3D file %s", file.path);
    T3DFILE_Skip(&file, T3DFILE_Remaining(&file));
    return;
  }
  objects = GrowArray(objects, &objectCapacity, objectCount);
  // Stays valid while the sub-chunks are read, as no other object is added meanwhile. Until the
  // count goes up at the end, objectCount is this object's own index.
  T3DObject* object = &objects[objectCount];
  T3DFILE_ReadString(&file, object->name, T3D_NAME_SIZE, "Object name");
  LOG_Begin("Object: %s", object->name);
  uint16_t parent = T3D_NO_PARENT;
  T3DFILE_ReadU16(&file, &parent);
  // Refuses the object itself and later ones, so a parent's index is below its child's and cycles
  // cannot arise; LinkObjects depends on this. Object 3 may name 0, 1 or 2, and with a refused
  // number it becomes a root.
  if (parent != T3D_NO_PARENT && parent >= objectCount) {
    LOG_Error("Object %s names parent %d, not an earlier object", object->name, parent);
    parent = T3D_NO_PARENT;
  }
  object->parent = parent;
  if (parent == T3D_NO_PARENT) {
    object->flags |= T3D_ROOT;
    LOG_Message("Parent: none");
  } else {
    LOG_Message("Parent: %s", objects[parent].name);
  }
  ReadSubChunks(&file, [this, object](uint16_t id) { return ReadObjectChunk(object, id); });
  // Has to follow the sub-chunks: corner numbers can be checked only when both the vertices and
  // the faces are known.
  FinishObject(object);
  ++objectCount;
  LOG_End();
}

// True means that the chunk's data has been consumed; false lets ReadSubChunks skip it or end the
// list. The normals and the mapping carry no count of their own and use faceCount, so the faces
// must come before them.
bool T3DScene::ReadObjectChunk(T3DObject* object, uint16_t id) {
  switch (id) {
    case T3D_VERTICES: ReadVertices(object); return true;
    case T3D_FACES: ReadFaces(object); return true;
    case T3D_FACE_NORMALS: ReadFacePlanes(object); return true;
    case T3D_VERTEX_NORMALS: ReadVertexNormals(object); return true;
    case T3D_MAPPING: ReadMapping(object); return true;
    case T3D_EXTRA_WORD: T3DFILE_ReadU32(&file, &object->extraWord); return true;
    case T3D_OBJECT_POSITION: ReadFloatsInto(&file, &object->defaultPosition); return true;
    case T3D_OBJECT_ROTATION: ReadFloatsInto(&file, &object->defaultRotation); return true;
    case T3D_OBJECT_SCALE: ReadFloatsInto(&file, &object->defaultScale); return true;
    case T3D_MATRIX: ReadFloatsInto(&file, &object->staticMatrix); return true;
    case T3D_PIVOT_MATRIX: ReadFloatsInto(&file, &object->pivotMatrix); return true;
    case T3D_STRINGS: ReadStrings(&file, &object->strings); return true;
    case T3D_POSITION_TRACK:
      // A repeated track replaces the earlier one. The reader may return null, and the object then
      // has no track of this kind.
      ReleaseSpline(object->positionSpline);
      object->positionSpline = ReadVertexSpline(&file, frameCount);
      return true;
    case T3D_SCALE_TRACK:
      ReleaseSpline(object->scaleSpline);
      object->scaleSpline = ReadVertexSpline(&file, frameCount);
      return true;
    case T3D_ROTATION_TRACK:
      ReleaseSpline(object->rotationSpline);
      object->rotationSpline = ReadRotationSpline(&file, frameCount);
      return true;
    case T3D_SAMPLED_TRACK: ReadSampledTrack(object); return true;
    default: return false;
  }
}

void T3DScene::ReadVertices(T3DObject* object) {
  uint32_t count = 0;
  T3DFILE_ReadU32(&file, &count);
  LOG_Message("Vertices: %d", static_cast<int>(count));
  if (!T3DFILE_HasRecords(&file, count, 12, "Vertices")) return;
  Release(object->vertices);
  // Normals are held per vertex, so they go with the vertices they were sized for.
  Release(object->vertexNormals);
  object->vertexCount = 0;
  if (count > kMaxCount) {
    LOG_Error("Object %s has %u vertices, more than %u", object->name, count, kMaxCount);
    // Steps over the data so that the next header is found. The product is taken in 64 bits, as
    // 400 million × 12 does not fit in 32.
    T3DFILE_Skip(&file, static_cast<int64_t>(count) * 12);
    return;
  }
  object->vertices = NewArray<Vector>(count);
  object->vertexCount = count;
  for (uint32_t i = 0; i < count; ++i) ReadFloatsInto(&file, &object->vertices[i]);
  object->boundingSphere = BoundingSphere(object->vertices, count);
}

void T3DScene::ReadFaces(T3DObject* object) {
  uint32_t count = 0;
  T3DFILE_ReadU32(&file, &count);
  LOG_Message("Faces: %d", static_cast<int>(count));
  if (!T3DFILE_HasRecords(&file, count, 8, "Faces")) return;
  Release(object->faces);
  // Planes and mapping are sized by the face count, so they cannot outlive the old faces.
  Release(object->facePlanes);
  Release(object->mapping);
  object->faceCount = object->mappingCornerCount = 0;
  if (count > kMaxCount) {
    LOG_Error("Object %s has %u faces, more than %u", object->name, count, kMaxCount);
    T3DFILE_Skip(&file, static_cast<int64_t>(count) * 8);
    return;
  }
  object->faces = NewArray<T3DFace>(count);
  object->faceCount = count;
  bool badTexture = false;
  for (uint32_t i = 0; i < count; ++i) {
    // Three corner numbers, then the texture number. The corners are stored unchecked, as the
    // vertices may still follow; FinishObject corrects them.
    uint16_t corner[4] = {0, 0, 0, T3D_NO_TEXTURE};
    for (uint16_t& value : corner) T3DFILE_ReadU16(&file, &value);
    T3DFace& face = object->faces[i];
    face.a = corner[0];
    face.b = corner[1];
    face.c = corner[2];
    // With no texture list the face stays untextured without an error. A number beyond an existing
    // list sets a flag instead, which gives one message per object and not one per face.
    if (corner[3] == T3D_NO_TEXTURE || textureCount == 0) continue;
    if (corner[3] < textureCount) face.texture = textures[corner[3]];
    else badTexture = true;
  }
  if (badTexture) LOG_Error("Object %s names textures beyond the %d of the scene", object->name, textureCount);
}

void T3DScene::ReadFacePlanes(T3DObject* object) {
  if (!T3DFILE_HasRecords(&file, object->faceCount, 12, "Face normals")) return;
  Release(object->facePlanes);
  object->facePlanes = NewArray<Plane>(object->faceCount);
  for (uint32_t i = 0; i < object->faceCount; ++i) {
    // The stored normal is passed over and the plane worked out from the corners, so vertices and
    // faces must both have been read.
    T3DFILE_Skip(&file, 12);
    const T3DFace& face = object->faces[i];
    // FinishObject has not corrected the corners yet, so they are not fit to be indices unchecked.
    // Such a face keeps a zero plane.
    if (!FaceInRange(object, face)) continue;
    const Vector* v = object->vertices;
    object->facePlanes[i] = PlaneFromTriangle(v[face.a], v[face.b], v[face.c]);
  }
}

void T3DScene::ReadVertexNormals(T3DObject* object) {
  if (!T3DFILE_HasRecords(&file, object->faceCount, 36, "Vertex normals")) return;
  Release(object->vertexNormals);
  // The file gives three normals per face, but one per vertex is kept. A vertex shared by several
  // faces ends up with the normal of the last one, and a vertex that no face names keeps zero.
  object->vertexNormals = NewArray<Vector>(object->vertexCount);
  for (uint32_t i = 0; i < object->faceCount; ++i) {
    const T3DFace& face = object->faces[i];
    Vector normals[3];
    for (Vector& normal : normals) ReadFloatsInto(&file, &normal);
    // Tested after the reads, so that a face left out still moves the file on by its 36 bytes.
    if (!FaceInRange(object, face)) continue;
    object->vertexNormals[face.a] = normals[0];
    object->vertexNormals[face.b] = normals[1];
    object->vertexNormals[face.c] = normals[2];
  }
}

void T3DScene::ReadMapping(T3DObject* object) {
  if (!T3DFILE_HasRecords(&file, object->faceCount, 24, "Mapping")) return;
  Release(object->mapping);
  // Corner c of face i is at i × 3 + c.
  object->mapping = NewArray<T3DMapCorner>(object->faceCount * 3);
  object->mappingCornerCount = object->faceCount * 3;
  for (uint32_t i = 0; i < object->faceCount; ++i) {
    float uv[6] = {0, 0, 0, 0, 0, 0};
    T3DFILE_ReadFloats(&file, uv, 6);
    const Texture* texture = FaceTexture(object->faces[i]);
    // Without a texture there is no size to scale by. The corners stay zero, but their six floats
    // have been read, which keeps the file in step.
    if (!texture) continue;
    float width = static_cast<float>(texture->width), height = static_cast<float>(texture->height);
    // Stores the vertical texel position first, with v reversed, then the horizontal one. On a
    // texture 256 wide and 128 high, u = 0.25 and v = 0.75 give {128 × 0.25, 256 × 0.25} = {32,
    // 64}.
    for (int corner = 0; corner < 3; ++corner)
      object->mapping[i * 3 + corner] = {height * (1 - uv[corner * 2 + 1]), width * uv[corner * 2]};
  }
}

void T3DScene::ReadSampledTrack(T3DObject* object) {
  uint16_t count = 0;
  T3DFILE_ReadU16(&file, &count);
  if (!T3DFILE_HasRecords(&file, count, 40, "Samples")) return;
  // Too short a track is stepped over, and a track already attached stays.
  if (count < 2) {
    LOG_Error("Sampled track of object %s has %d samples, fewer than two", object->name, count);
    T3DFILE_Skip(&file, static_cast<int64_t>(count) * 40);
    return;
  }
  // A second track replaces the first. The arrays go before the record that holds their pointers.
  if (object->sampledTrack) {
    Release(object->sampledTrack->positions);
    Release(object->sampledTrack->rotations);
    Release(object->sampledTrack->scales);
    Release(object->sampledTrack);
  }
  T3DSampledTrack* track = NewArray<T3DSampledTrack>(1);
  track->sampleCount = count;
  track->frameCount = frameCount;
  track->positions = NewArray<T3DPositionSample>(count);
  track->rotations = NewArray<T3DRotationSample>(count);
  track->scales = NewArray<T3DScaleSample>(count);
  // The file interleaves position, rotation and scale; memory keeps three arrays that share index
  // and time. The time is the index times the scene's step: with a step of 160, sample 3 falls at
  // 480.
  for (uint16_t i = 0; i < count; ++i) {
    float time = static_cast<float>(sampleStep) * i;
    ReadFloatsInto(&file, &track->positions[i].position);
    ReadFloatsInto(&file, &track->rotations[i].rotation);
    ReadFloatsInto(&file, &track->scales[i].scale);
    track->positions[i].time = track->rotations[i].time = track->scales[i].time = time;
  }
  object->sampledTrack = track;
}

void T3DScene::FinishObject(T3DObject* object) {
  bool badIndex = false;
  // Corners out of range become 0, so that later code such as BakeObject can index the vertices
  // without a check. With 8 vertices, the face (2, 9, 7) becomes (2, 0, 7).
  for (uint32_t i = 0; i < object->faceCount; ++i) {
    T3DFace& face = object->faces[i];
    if (FaceInRange(object, face)) continue;
    badIndex = true;
    face.a = face.a < object->vertexCount ? face.a : 0;
    face.b = face.b < object->vertexCount ? face.b : 0;
    face.c = face.c < object->vertexCount ? face.c : 0;
  }
  if (badIndex) LOG_Error("Object %s has faces naming vertices beyond its %u", object->name, object->vertexCount);
  // Without vertices even corner 0 is out of range, so the faces are dropped along with the arrays
  // sized by them.
  if (object->faceCount > 0 && object->vertexCount == 0) {
    Release(object->faces);
    Release(object->facePlanes);
    Release(object->mapping);
    object->faceCount = object->mappingCornerCount = 0;
  }
  for (uint32_t i = 0; i < object->faceCount; ++i)
    if (FaceTexture(object->faces[i])) object->flags |= T3D_TEXTURED;
  // Covers the object's own tracks; LinkObjects later hands the flag down from animated parents.
  bool animated = object->positionSpline || object->rotationSpline || object->scaleSpline || object->sampledTrack;
  if (animated) object->flags |= T3D_ANIMATED;
  if (object->sampledTrack) object->flags |= T3D_SAMPLED;
  LOG_Message("Animated: %s", animated ? "yes" : "no");
}

void T3DScene::ReadCamera() {
  if (cameraCount >= kMaxCount) {
    LOG_Error("Too many cameras in T3D file %s", file.path);
    T3DFILE_Skip(&file, T3DFILE_Remaining(&file));
    return;
  }
  // As with objects, the slot is filled first and counted at the end, and its address holds
  // because no other camera is added in between.
  cameras = GrowArray(cameras, &cameraCapacity, cameraCount);
  T3DCamera* camera = &cameras[cameraCount];
  T3DFILE_ReadString(&file, camera->name, T3D_NAME_SIZE, "Camera name");
  LOG_Begin("Camera: %s", camera->name);
  ReadSubChunks(&file, [this, camera](uint16_t id) { return ReadCameraChunk(camera, id); });
  // A moving target is not included here; ReadTarget records it in targetFlags.
  bool animated = camera->positionSpline || camera->rollSpline;
  if (animated) camera->cameraFlags |= 0x01;
  LOG_Message("Animated: %s", animated ? "yes" : "no");
  ++cameraCount;
  LOG_End();
}

bool T3DScene::ReadCameraChunk(T3DCamera* camera, uint16_t id) {
  switch (id) {
    case T3D_POSITION_TRACK:
      ReleaseSpline(camera->positionSpline);
      camera->positionSpline = ReadVertexSpline(&file, frameCount);
      return true;
    case T3D_POSITION: ReadFloatsInto(&file, &camera->position); return true;
    case T3D_ROLL_TRACK:
      ReleaseSpline(camera->rollSpline);
      camera->rollSpline = ReadRealSpline(&file, frameCount);
      return true;
    case T3D_ROLL: T3DFILE_ReadFloats(&file, &camera->roll, 1); return true;
    case T3D_TARGET: ReadTarget(camera); return true;
    default: return false;
  }
}

// The target has a list of its own that uses the same position ids as the camera. A position chunk
// after this point goes to the target, so the camera's own has to come earlier in the file.
void T3DScene::ReadTarget(T3DCamera* camera) {
  T3DFILE_ReadString(&file, camera->targetName, T3D_NAME_SIZE, "Target name");
  LOG_Begin("Target: %s", camera->targetName);
  ReadSubChunks(&file, [this, camera](uint16_t id) {
    if (id == T3D_POSITION_TRACK) {
      ReleaseSpline(camera->targetSpline);
      camera->targetSpline = ReadVertexSpline(&file, frameCount);
      return true;
    }
    if (id == T3D_POSITION) {
      ReadFloatsInto(&file, &camera->targetPosition);
      return true;
    }
    return false;
  });
  // Tested after the list has been read, because a track that could not be read leaves the pointer
  // null.
  if (camera->targetSpline) camera->targetFlags |= 0x01;
  LOG_Message("Animated: %s", camera->targetSpline ? "yes" : "no");
  LOG_End();
}

void T3DScene::ReadLight() {
  if (lightCount >= kMaxCount) {
    LOG_Error("Too many lights in T3D file %s", file.path);
    T3DFILE_Skip(&file, T3DFILE_Remaining(&file));
    return;
  }
  lights = GrowArray(lights, &lightCapacity, lightCount);
  T3DLight* light = &lights[lightCount];
  T3DFILE_ReadString(&file, light->name, T3D_NAME_SIZE, "Light name");
  LOG_Begin("Light: %s", light->name);
  ReadSubChunks(&file, [this, light](uint16_t id) { return ReadLightChunk(light, id); });
  if (light->positionSpline) light->flags |= 0x01;
  LOG_Message("Animated: %s", light->positionSpline ? "yes" : "no");
  ++lightCount;
  LOG_End();
}

bool T3DScene::ReadLightChunk(T3DLight* light, uint16_t id) {
  switch (id) {
    case T3D_EXTRA_WORD: T3DFILE_ReadU32(&file, &light->extraWord); return true;
    case T3D_STRINGS: ReadStrings(&file, &light->strings); return true;
    // The track and the fixed position have separate fields, so a light can hold both. The fixed
    // value serves for frames at which the track gives none.
    case T3D_POSITION_TRACK:
      ReleaseSpline(light->positionSpline);
      light->positionSpline = ReadVertexSpline(&file, frameCount);
      return true;
    case T3D_POSITION: ReadFloatsInto(&file, &light->position); return true;
    default: return false;
  }
}

void T3DScene::LinkObjects() {
  // Parents come before their children (the loader refuses any other parent),
  // so one pass in index order sees each parent's final animated flag.
  for (uint16_t child = 0; child < objectCount; ++child) {
    uint16_t parent = objects[child].parent;
    if (parent == T3D_NO_PARENT) continue;
    LIST_Append(&objects[parent].children, &child, sizeof(child));
    // In a chain of objects 0, 1 and 2 with only 0 animated, object 1 gets the flag in its turn
    // and passes it to 2 in the next.
    if (objects[parent].flags & T3D_ANIMATED) objects[child].flags |= T3D_ANIMATED;
  }
  for (uint16_t i = 0; i < objectCount; ++i) {
    T3DObject& object = objects[i];
    if (object.children.count > 0) object.flags |= T3D_HAS_CHILDREN;
    // A parent or a child makes an object part of a hierarchy; a root without children stays out.
    if (!(object.flags & T3D_ROOT) || (object.flags & T3D_HAS_CHILDREN)) object.flags |= T3D_HIERARCHY;
  }
  // One slot per object is enough for any chain of parents, since each step up leads to a lower
  // index.
  ancestry = NewArray<uint16_t>(objectCount);
}

// Pointers are cleared and counts return to 0, so a second call finds nothing to release. The
// frame numbers and the texture directory keep their values.
void T3DScene::Free() {
  for (uint16_t i = 0; i < objectCount; ++i) {
    T3DObject& object = objects[i];
    // What a record owns has to go before the record arrays below, which hold the only pointers to
    // it.
    Release(object.vertices);
    Release(object.faces);
    Release(object.facePlanes);
    Release(object.vertexNormals);
    Release(object.mapping);
    LIST_Free(&object.children);
    LIST_Free(&object.strings);
    ReleaseSpline(object.positionSpline);
    ReleaseSpline(object.rotationSpline);
    ReleaseSpline(object.scaleSpline);
    if (object.sampledTrack) {
      Release(object.sampledTrack->positions);
      Release(object.sampledTrack->rotations);
      Release(object.sampledTrack->scales);
      Release(object.sampledTrack);
    }
  }
  for (uint16_t i = 0; i < cameraCount; ++i) {
    ReleaseSpline(cameras[i].positionSpline);
    ReleaseSpline(cameras[i].rollSpline);
    ReleaseSpline(cameras[i].targetSpline);
  }
  for (uint16_t i = 0; i < lightCount; ++i) {
    ReleaseSpline(lights[i].positionSpline);
    LIST_Free(&lights[i].strings);
  }
  // Slots whose names were refused in ReadTextures are null.
  for (uint16_t i = 0; i < textureCount; ++i)
    if (textures[i]) TEXTURE_Delete(textures[i]);
  Release(objects);
  Release(cameras);
  Release(lights);
  Release(textures);
  Release(ancestry);
  objectCount = cameraCount = lightCount = textureCount = 0;
  objectCapacity = cameraCapacity = lightCapacity = 0;
}

T3DObject* T3DScene::GetObject(const char* name) {
  // A null name skips the loop and ends in the same error as an unknown one. The first match in
  // file order wins.
  for (uint16_t i = 0; name && i < objectCount; ++i)
    if (NAME_EqualIgnoringCase(objects[i].name, name)) return &objects[i];
  LOG_Error("Could not get object %d", objectCount ? objectCount : 65535);
  return nullptr;
}

T3DObject* T3DScene::BakeObject(uint16_t objectIndex, uint8_t red, uint8_t green, uint8_t blue) {
  if (objectIndex >= objectCount) {
    LOG_Error("Could not get object %d", objectIndex);
    return nullptr;
  }
  T3DObject* object = &objects[objectIndex];
  // The matrix is worked into the vertices themselves, so a second call on the same object applies
  // it again.
  for (uint32_t i = 0; i < object->vertexCount; ++i)
    TransformPoint(&object->vertices[i], object->vertices[i], object->staticMatrix);
  // An array from the file already has the right size, because ReadFaces drops the planes whenever
  // it replaces the faces.
  if (!object->facePlanes) object->facePlanes = NewArray<Plane>(object->faceCount);
  for (uint32_t i = 0; i < object->faceCount; ++i) {
    T3DFace& face = object->faces[i];
    const Vector* v = object->vertices;
    object->facePlanes[i] = PlaneFromTriangle(v[face.a], v[face.b], v[face.c]);
    // Packs the colour as 0xRRGGBB: red 255, green 128 and blue 0 give 0xFF8000.
    face.colour = static_cast<uintptr_t>(red) << 16 | static_cast<uintptr_t>(green) << 8 | blue;
  }
  // Measured again, as the matrix may have moved or scaled the vertices.
  object->boundingSphere = BoundingSphere(object->vertices, object->vertexCount);
  return object;
}

void T3DScene::CenterObject(T3DObject* object) {
  if (!object || object->vertexCount == 0) return;
  // Starting from a vertex and not from 0 keeps the origin out of the box when the object lies
  // away from it.
  Vector lo = object->vertices[0], hi = object->vertices[0];
  for (uint32_t i = 1; i < object->vertexCount; ++i) {
    const Vector& v = object->vertices[i];
    lo = {v.x < lo.x ? v.x : lo.x, v.y < lo.y ? v.y : lo.y, v.z < lo.z ? v.z : lo.z};
    hi = {v.x > hi.x ? v.x : hi.x, v.y > hi.y ? v.y : hi.y, v.z > hi.z ? v.z : hi.z};
  }
  // Uses the middle of the bounding box, not the mean of the vertices: x from 2 to 6 gives a shift
  // of −4 and ends as −2 to 2.
  Vector shift = {-(lo.x + hi.x) / 2, -(lo.y + hi.y) / 2, -(lo.z + hi.z) / 2};
  for (uint32_t i = 0; i < object->vertexCount; ++i) {
    object->vertices[i].x += shift.x;
    object->vertices[i].y += shift.y;
    object->vertices[i].z += shift.z;
  }
}
