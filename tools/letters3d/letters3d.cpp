// letters3d: writes the letters scene's model "eng\eng.t3d": object 0 is the
// word "DUNOR" as one closed mesh of extruded DejaVu Sans Bold letters, with
// its face normals. The word lies flat, centred on the origin, facing up: it
// reads along +x with the letters' tops towards +z and the front caps facing
// +y, so that the scene's camera, looking down the y axis from above, sees it
// upright. About 165 units wide: spinning at the scene's three places it stays
// mostly inside a 400 x 300 frame.
//   letters3d FONT.ttf OUT.t3d
#include "tools/glyph_mesh/glyph_mesh.h"
#include "tools/t3d_writer/t3d_writer.h"

#include <cstdio>
#include <string>

namespace {

constexpr float kEmSize = 40.0f;      // world units per em
constexpr float kDepthEm = 0.3f;      // thickness of the letters
constexpr float kToleranceEm = 0.01f;  // under half a pixel at the nearest pass

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: letters3d FONT.ttf OUT.t3d\n");
    return 2;
  }
  GLYPHMESH_Params params;
  params.fontPath = argv[1];
  params.text = "DUNOR";
  params.emSize = kEmSize;
  params.depthEm = kDepthEm;
  params.toleranceEm = kToleranceEm;
  params.centre = true;
  params.right = {1, 0, 0};
  params.up = {0, 0, 1};
  params.back = {0, -1, 0};
  GLYPHMESH_Mesh mesh;
  if (!GLYPHMESH_Build(params, &mesh)) {
    std::fprintf(stderr, "letters3d: %s\n", mesh.error.c_str());
    return 1;
  }
  if (mesh.vertices.size() > 0xFFFF) {
    std::fprintf(stderr, "letters3d: %zu vertices do not fit a T3D object\n", mesh.vertices.size());
    return 1;
  }
  T3DW_Object word;
  word.name = "DUNOR";
  word.vertices = mesh.vertices;
  for (const auto& t : mesh.triangles)
    word.faces.push_back({static_cast<uint16_t>(t[0]), static_cast<uint16_t>(t[1]), static_cast<uint16_t>(t[2])});
  T3DW_Scene scene;
  scene.objects.push_back(word);
  std::string error;
  if (!T3DW_Save(scene, argv[2], &error)) {
    std::fprintf(stderr, "letters3d: %s\n", error.c_str());
    return 1;
  }
  std::printf("letters3d: %zu vertices, %zu faces\n", mesh.vertices.size(), mesh.triangles.size());
  return 0;
}
