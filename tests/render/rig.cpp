/*
 * Prepares the tables, the current view and the renderer's working objects, so that one Draw call
 * renders a loaded object into the test frame. The renderer is handed addresses of rig members, so
 * it may be used only while the rig lives.
 */
#include "tests/render/rig.h"
#include "scene3d/fastmath.h"
#include "render/render.h"
#include "scene3d/texture.h"
#include "scene3d/matrix.h"

#include <gtest/gtest.h>

RenderRig::RenderRig(int width, int height) : frame(width, height) {
  FASTMATH_Init();
  TEXTURE_InitSloter(8);
  view3d = VIEW3D_Create(width, height, width * 0.5f, height * 0.5f, 1.0f, 1000.0f, 90.0f, 1.0f);
  VIEW3D_SetCurrent(view3d);
  RENDER_Init(&zorder, &clipper, &shared);
}

RenderRig::~RenderRig() {
  // As a member the scene would outlive this body, so it is released here, before the texture
  // sloter is freed.
  scene.reset();
  TEXTURE_FreeSloter();
  VIEW3D_Free(view3d);
}

T3DScene& RenderRig::Load(const T3DW_Scene& description) {
  std::string error;
  std::string path = dir.file("scene.t3d");
  EXPECT_TRUE(T3DW_Save(description, path, &error)) << error;
  // Destroys the scene of an earlier Load, and references into it with it.
  scene = std::make_unique<T3DScene>();
  EXPECT_TRUE(scene->Load(path.c_str(), ""));
  return *scene;
}

void RenderRig::Draw(const T3DObject& object, const Matrix& matrix, uint32_t pipeline,
                     uint32_t cull, uint32_t shading, uint32_t blend, uint32_t zflags,
                     bool whole) {
  // Bit 2 is set in pipelines 2 and 3, the deferred ones.
  if (whole && (pipeline & 2)) zorder.Reset();
  // The planes are in object space, so they must be computed again for each matrix.
  FrustumToObjectSpace(&clipper.planeSet, matrix);
  RENDER_Object(0, matrix, object, pipeline, cull, shading, blend, zflags);
  if (whole && (pipeline & 2)) zorder.Flush();
}

Matrix Moved(float x, float y, float z) {
  Matrix m;
  MatrixTranslation(&m, x, y, z);
  return m;
}

T3DW_Object WriterObject(const char* name, std::vector<std::array<float, 3>> vertices,
                         std::vector<T3DW_Face> faces) {
  T3DW_Object o;
  o.name = name;
  o.vertices = std::move(vertices);
  o.faces = std::move(faces);
  return o;
}
