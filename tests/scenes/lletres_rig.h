// Test and benchmark helper for the letters scene: a frame of any size with
// the engine's 3D view (75 degrees), Z view, pipeline objects, fast tables and
// texture slots, in a temporary working folder that holds a copy of the
// scene's generated data ("fons\fons1.jpg", "lletres\lletres.gif",
// "lletres\fum.gif", "eng\eng.t3d") for LLETRES_Init to load.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render/clipper.h"
#include "render/transformation_buffer.h"
#include "render/zorder.h"
#include "tests/support/temp_dir.h"

struct View;
struct View3D;
struct ZView;

// The scene's data files, as the scene names them and as paths on the disk.
struct LetterFile {
  const char* name;  // "fons\\fons1.jpg"
  const char* path;  // "fons/fons1.jpg"
};
extern const LetterFile kLetterFiles[4];
// The large-frame artwork beside them (wide background and mask, large smoke).
extern const LetterFile kLargeLetterFiles[3];

class LetterRig {
 public:
  // A width x height frame whose rows are `pitch` pixels apart (the width when 0),
  // made current, and the data copied in unless `copyData` is false.
  LetterRig(int width, int height, int pitch = 0, bool copyData = true);
  ~LetterRig();
  LetterRig(const LetterRig&) = delete;
  LetterRig& operator=(const LetterRig&) = delete;

  // Copies one data file from the generated tree into the working folder.
  void CopyFile(const LetterFile& file);
  // The frame's pixel at (x, y).
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * pitch + x]; }
  // Fills every pixel of the buffer (padding included) with one value.
  void Fill(uint32_t value);
  // Writes the visible frame as a PNG; false when it cannot.
  bool SavePng(const std::string& path) const;

  int width, height, pitch;
  std::vector<uint32_t> pixels;
  View* view = nullptr;
  View3D* view3d = nullptr;
  ZView* zview = nullptr;
  TW3D_BufferZOrder zorder{20000, 2000000};
  TW3D_TriangleClipper clipper{nullptr, nullptr, nullptr, nullptr};
  TW3D_TransformationBuffer shared{20000, 4};
  TempDir dir;
};
