// Test helper: a small frame with its Z view, a 3D view, the three pipeline
// objects handed to the renderer, and T3D objects written with the T3D writer
// and read back with the engine's loader.
#pragma once
#include <memory>

#include "render/clipper.h"
#include "render/transformation_buffer.h"
#include "render/view3d.h"
#include "render/zorder.h"
#include "scene3d/t3d.h"
#include "tests/render/frame.h"
#include "tests/support/temp_dir.h"
#include "tools/t3d_writer/t3d_writer.h"

class RenderRig {
 public:
  // A width x height frame with a 90-degree view (factor = width / 2), near 1, far 1000.
  RenderRig(int width, int height);
  ~RenderRig();

  // Writes the scene to a file, loads it and returns the loaded scene.
  T3DScene& Load(const T3DW_Scene& scene);
  // FrustumToObjectSpace and RENDER_Object; deferred pipelines are reset
  // before and flushed after when `frame` is true.
  void Draw(const T3DObject& object, const Matrix& matrix, uint32_t pipeline, uint32_t cull,
            uint32_t shading, uint32_t blend, uint32_t zflags, bool frame = true);

  TestFrame frame;
  View3D* view3d;
  TW3D_BufferZOrder zorder{20000, 2000000};
  TW3D_TriangleClipper clipper{nullptr, nullptr, nullptr, nullptr};
  TW3D_TransformationBuffer shared{20000, 4};
  TempDir dir;
  std::unique_ptr<T3DScene> scene;
};

// A matrix that only moves by (x, y, z).
Matrix Moved(float x, float y, float z);
// An object of the writer: vertices and faces, identity matrices.
T3DW_Object WriterObject(const char* name, std::vector<std::array<float, 3>> vertices,
                         std::vector<T3DW_Face> faces);
