// Fuzz target: T3D scenes, loaded and evaluated. Any file is refused or loads
// with counts the file can hold and indices inside the scene; every object and
// camera then evaluates at frames inside and outside the scene with every
// loop mode, every object bakes, and the scene gives back all it took.
#include "fuzz/fuzz_support.h"
#include "scene3d/fastmath.h"
#include "scene3d/texture.h"
#include "runtime/mem.h"
#include "scene3d/t3d.h"

#include <cstring>

namespace {

void CheckWithinInput(const T3DScene& scene, uint64_t size) {
  FUZZ_Check(uint64_t{scene.objectCount} * 6 <= size && uint64_t{scene.cameraCount} * 6 <= size &&
                 uint64_t{scene.lightCount} * 6 <= size && scene.textureCount <= size,
             "the records fit in the file");
  for (uint16_t i = 0; i < scene.objectCount; ++i) {
    const T3DObject& o = scene.objects[i];
    FUZZ_Check(std::memchr(o.name, 0, sizeof(o.name)) != nullptr, "a name ends in its field");
    FUZZ_Check(uint64_t{o.vertexCount} * 12 <= size && uint64_t{o.faceCount} * 8 <= size, "the mesh fits in the file");
    FUZZ_Check(o.mappingCornerCount <= 3 * o.faceCount, "three mapping corners a face");
    for (uint32_t f = 0; f < o.faceCount; ++f)
      FUZZ_Check(o.faces[f].a < o.vertexCount && o.faces[f].b < o.vertexCount && o.faces[f].c < o.vertexCount,
                 "faces name their object's vertices");
    FUZZ_Check(o.parent == T3D_NO_PARENT || (o.parent < scene.objectCount && o.parent != i), "a parent in the scene");
  }
}

void Evaluate(T3DScene& scene) {
  Matrix m;
  const float frames[] = {-3.0f, 0.0f, 0.5f, 7.25f, 99.0f, 65535.0f, 1e9f};
  for (uint16_t i = 0; i < scene.objectCount; ++i)
    for (float frame : frames)
      for (uint32_t loop = 0; loop < 4; ++loop) scene.GetObjectMatrix(&m, scene.objects[i].name, frame, loop);
  for (uint16_t i = 0; i < scene.cameraCount; ++i)
    for (float frame : frames) scene.GetCameraMatrix(&m, i, frame, SPLINE_LOOP_SCENE);
  for (uint16_t i = 0; i < scene.objectCount; ++i) scene.CenterObject(scene.BakeObject(i, 10, 20, 30));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FUZZ_Setup(argc, argv);
  FASTMATH_Init();
  TEXTURE_InitSloter(32);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FUZZ_WriteFile("f.t3d", data, size);
  int64_t blocks = MEM_GetStatistics().currentBlocks;
  {
    T3DScene scene;
    if (scene.Load("f.t3d", "")) {
      CheckWithinInput(scene, size);
      Evaluate(scene);
    } else {
      FUZZ_Check(scene.objectCount + scene.cameraCount + scene.lightCount == 0, "a refused file gives no records");
    }
  }
  FUZZ_Check(MEM_GetStatistics().currentBlocks == blocks, "the scene gives back all it took");
  return 0;
}
