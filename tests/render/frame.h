// Test helper, the frame fixture of the render and scene tests: a View and a
// Z view made current, each surrounded by guard bands inside a larger buffer,
// so that any write outside them is seen. The view's rows lie apart (guards
// left and right of each) or, for code that takes the frame as one run of
// pixels (pitch equal to the width, as the production's frame), adjacent, with
// guard rows above and below.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct View;
struct ZView;

class TestFrame {
 public:
  enum class Rows { Apart, Adjacent };
  // A width x height view; the Z view has the given size (default: the same).
  TestFrame(int width, int height, int zWidth = -1, int zHeight = -1, Rows rows = Rows::Apart);
  ~TestFrame();
  TestFrame(const TestFrame&) = delete;
  TestFrame& operator=(const TestFrame&) = delete;

  // Fills the view with a colour and clears the Z view to 0.
  void Fill(uint32_t colour);
  // Fills the view with a varied pattern (top bytes included) and clears the Z view.
  void Pattern();
  uint32_t At(int x, int y) const;
  float Depth(int x, int y) const;
  // The view's pixels, row by row.
  std::vector<uint32_t> Pixels() const;
  // Writes the view's pixels, row by row (width x height of them).
  void SetPixels(const std::vector<uint32_t>& pixels);
  // True when no guard pixel or guard depth changed.
  bool GuardsIntact() const;
  // Draws with entry 0..5 (ZSolid, ZHalf, ZAlpha, Solid, Half, Alpha); the
  // z-buffered entries get w at every vertex.
  void Draw(int entry, const float (&p)[3][2], float w, uint32_t colour, uint32_t alpha);

 private:
  // Index of the view's pixel (x, y) in buffer_.
  size_t Index(int x, int y) const;

  int width_, height_, zWidth_, zHeight_;
  int side_;  // guard pixels left and right of each row
  int pitch_, zPitch_;
  std::vector<uint32_t> buffer_;
  std::vector<float> zBuffer_;
  View* view_ = nullptr;
  ZView* zview_ = nullptr;
};
