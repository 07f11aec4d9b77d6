// Test and benchmark helper: the production's sections drawn one frame at a
// time without the sequencer. A frame of any size with the engine's views
// (the 3D view's field of view by the scale rule), pipeline objects, fast
// tables and texture slots, every scene loaded from the generated data
// folder; each section is the public functions its part of the script calls
// in a frame, at the section's fraction f (0 at its start, 1 at its end).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render/clipper.h"
#include "render/transformation_buffer.h"
#include "render/zorder.h"

struct View;
struct View3D;
struct ZView;

// One section of the production: its name, what it sets up once at its
// start, and one frame at fraction f.
struct ProductionSection {
  const char* name;
  void (*start)();
  void (*frame)(float f);
};
// The nine sections in playing order (Opening ... Finale).
extern const ProductionSection kProductionSections[9];

class SectionRig {
 public:
  // A width x height frame, made current, and every scene loaded.
  SectionRig(int width, int height);
  ~SectionRig();
  SectionRig(const SectionRig&) = delete;
  SectionRig& operator=(const SectionRig&) = delete;

  // Whether every scene loaded.
  bool ok() const { return ok_; }
  // Clears the frame and runs section `index`'s start (its state from the beginning).
  void Start(int index);
  // Draws one frame of section `index` at fraction f.
  void Frame(int index, float f);
  // Writes the frame as a PNG; false when it cannot.
  bool SavePng(const std::string& path) const;

  int width, height;
  std::vector<uint32_t> pixels;

 private:
  View* view_ = nullptr;
  View3D* view3d_ = nullptr;
  ZView* zview_ = nullptr;
  TW3D_BufferZOrder zorder_{20000, 2000000};
  TW3D_TriangleClipper clipper_{nullptr, nullptr, nullptr, nullptr};
  TW3D_TransformationBuffer shared_{20000, 4};
  std::string previous_;
  bool ok_ = false;
};
