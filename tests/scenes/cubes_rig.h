// Test helper for the cubes scenes: the engine's drawing set-up at a chosen
// frame size (main view, Z view, pipeline objects, renderer, fast tables,
// texture slots), a temporary working folder holding the production's
// "cubs/dun.t3d" and "fons/fons2.jpg" made by their generators, a scripted
// tick count and the log capture.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render/clipper.h"
#include "render/transformation_buffer.h"
#include "render/zorder.h"
#include "tests/support/capture.h"
#include "tests/support/temp_dir.h"
#include "tools/t3d_writer/t3d_writer.h"

struct View;
struct ZView;

class CubesRig {
 public:
  // A width x height frame; with `data` the two production files are written.
  CubesRig(int width, int height, bool data = true);
  ~CubesRig();
  CubesRig(const CubesRig&) = delete;
  CubesRig& operator=(const CubesRig&) = delete;

  // The production's cubes scene as our generator builds it.
  static const T3DW_Scene& Scene();
  // Writes a scene as "cubs/dun.t3d" and the backdrop as "fons/fons2.jpg"
  // (at its own size, or at width x height when given).
  void WriteScene(const T3DW_Scene& scene);
  void WriteBackdrop(int width = 0, int height = 0);
  // The frame's pixels, row by row.
  std::vector<uint32_t> Pixels() const;
  uint32_t At(int x, int y) const;
  // Fills the frame with one colour.
  void Fill(uint32_t colour);

  // The tick count that SYS_GetTickCount returns while the rig lives.
  static uint32_t tick;

  int width, height;
  TempDir dir;
  LogCapture log;
  View* view = nullptr;
  ZView* zview = nullptr;
  TW3D_TriangleClipper clipper{nullptr, nullptr, nullptr, nullptr};
  TW3D_BufferZOrder zorder{20000, 2000000};
  TW3D_TransformationBuffer shared{20000, 4};
};
