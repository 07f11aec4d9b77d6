// cubes-scene: writes the production's cubes scene "cubs\dun.t3d".
// Usage: cubes-scene FONT OUTPUT
#include "tools/cubes_scene/cubes_scene.h"

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: cubes-scene FONT OUTPUT\n");
    return 2;
  }
  CUBES_Params params;
  params.fontPath = argv[1];
  T3DW_Scene scene;
  std::string error;
  if (!CUBES_Build(params, &scene, &error) || !T3DW_Save(scene, argv[2], &error)) {
    std::fprintf(stderr, "cubes-scene: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
