// letters3d: writes the letters scene's model "eng\eng.t3d": object 0 is the
// word "DUNOR" as one closed mesh of extruded DejaVu Sans Bold letters, with
// its face normals. The word lies flat, facing up: it reads along +x with the
// letters' tops towards +z and the front caps facing +y, so that the scene's
// camera, looking down the y axis from above, sees it upright. It is centred
// on the y axis but lies deep below its origin (kDepthBelow), and is large to
// match: the scene turns the model about its origin's y axis and places it
// 180 units right and 150 units down the frame from the camera's axis, so
// seen from 2000 units away that offset shrinks to a few pixels and the word
// spins about the middle of the picture, about 130 pixels long, inside the
// letterbox band.
//   letters3d FONT.ttf OUT.t3d
#include "tools/glyph_mesh/glyph_mesh.h"
#include "tools/t3d_writer/t3d_writer.h"

#include <cstdio>
#include <string>

namespace {

constexpr float kEmSize = 230.0f;     // world units per em
constexpr float kDepthBelow = 1500.0f;  // the word's middle lies this far down the y axis from the origin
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
  for (auto& v : word.vertices) v[1] -= kDepthBelow;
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
