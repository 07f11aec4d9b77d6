/*
 * Gives rendering code a pixel view and a depth view to draw into, both placed inside larger
 * buffers whose margins hold known guard values. The constructor lays out the buffers and makes
 * both views current, so the raster calls in Draw need no target argument. Fill and Pattern write
 * only the inner areas, which leaves the margins for GuardsIntact to check after drawing. One
 * frame should be in use at a time, since a newer one takes over as the current view.
 */
#include "tests/render/frame.h"
#include "render/raster.h"
#include "render/zview.h"
#include "video/view.h"

#include <cstring>

namespace {
constexpr int kGuard = 8;
constexpr uint32_t kGuardPixel = 0xDEADBEEFu;
constexpr float kGuardDepth = -12345.0f;
}  // namespace

// The sizes are initialised before the buffers that use them, following the declaration order in
// the class. A 10 x 4 view with rows apart has a pitch of 26 and 26 * 20 = 520 pixels; with
// adjacent rows it has 10 * 20 = 200.
TestFrame::TestFrame(int width, int height, int zWidth, int zHeight, Rows rows)
    : width_(width), height_(height), zWidth_(zWidth < 0 ? width : zWidth),
      zHeight_(zHeight < 0 ? height : zHeight), side_(rows == Rows::Apart ? kGuard : 0),
      pitch_(width + 2 * side_),
      zPitch_(zWidth_ + 2 * kGuard),
      buffer_(size_t(pitch_) * (height + 2 * kGuard), kGuardPixel),
      zBuffer_(size_t(zPitch_) * (zHeight_ + 2 * kGuard), kGuardDepth) {
  uint32_t* bits = buffer_.data() + Index(0, 0);
  view_ = VIEW_Create(width_, height_, width_ / 2, height_ / 2, pitch_, bits);
  VIEW_SetCurrent(view_);
  // The depth rows have side guards in both row layouts, so the origin is always kGuard rows down
  // and kGuard entries in.
  zview_ = ZVIEW_Create(zWidth_, zHeight_, zPitch_, zBuffer_.data() + kGuard * zPitch_ + kGuard);
  ZVIEW_SetCurrent(zview_);
}

// The views point into the vectors, which as members are destroyed only after this body has run.
TestFrame::~TestFrame() {
  ZVIEW_Free(zview_);
  VIEW_Free(view_);
}

void TestFrame::Fill(uint32_t colour) {
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) buffer_[Index(x, y)] = colour;
  for (int y = 0; y < zHeight_; ++y)
    for (int x = 0; x < zWidth_; ++x) zBuffer_[(y + kGuard) * zPitch_ + x + kGuard] = 0.0f;
}

void TestFrame::Pattern() {
  Fill(0);
  // The products wrap modulo 2^32, which spreads neighbouring pixels over the whole range; pixel
  // (0, 0) is 0 and (0, 1) is 40503.
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x)
      buffer_[Index(x, y)] = uint32_t(x * 2654435761u ^ y * 40503u);
}

size_t TestFrame::Index(int x, int y) const { return size_t(y + kGuard) * pitch_ + x + side_; }

uint32_t TestFrame::At(int x, int y) const { return buffer_[Index(x, y)]; }

float TestFrame::Depth(int x, int y) const {
  return zBuffer_[(y + kGuard) * zPitch_ + x + kGuard];
}

std::vector<uint32_t> TestFrame::Pixels() const {
  std::vector<uint32_t> out;
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) out.push_back(At(x, y));
  return out;
}

void TestFrame::SetPixels(const std::vector<uint32_t>& pixels) {
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) buffer_[Index(x, y)] = pixels[size_t(y) * width_ + x];
}

bool TestFrame::GuardsIntact() const {
  for (int y = 0; y < height_ + 2 * kGuard; ++y)
    for (int x = 0; x < pitch_; ++x) {
      // With adjacent rows side_ is 0, so only the rows above and below count as guards.
      bool inside = y >= kGuard && y < height_ + kGuard && x >= side_ && x < width_ + side_;
      if (!inside && buffer_[size_t(y) * pitch_ + x] != kGuardPixel) return false;
    }
  for (int y = 0; y < zHeight_ + 2 * kGuard; ++y)
    for (int x = 0; x < zPitch_; ++x) {
      bool inside = y >= kGuard && y < zHeight_ + kGuard && x >= kGuard && x < zWidth_ + kGuard;
      if (!inside && std::memcmp(&zBuffer_[y * zPitch_ + x], &kGuardDepth, 4) != 0) return false;
    }
  return true;
}

void TestFrame::Draw(int entry, const float (&p)[3][2], float w, uint32_t colour, uint32_t alpha) {
  // All four triangle forms are built from the same corners, so one set of points can be compared
  // across the entries. Any entry outside 0 to 4 draws the flat alpha triangle.
  ZAlphaTriangle z{{{p[0][0], p[0][1], w}, {p[1][0], p[1][1], w}, {p[2][0], p[2][1], w}}, alpha,
                   colour};
  ZTriangle zc{{z.v[0], z.v[1], z.v[2]}, colour};
  AlphaTriangle2D t{{{p[0][0], p[0][1]}, {p[1][0], p[1][1]}, {p[2][0], p[2][1]}}, alpha, colour};
  Triangle2D tc{{t.v[0], t.v[1], t.v[2]}, colour};
  switch (entry) {
    case 0: RASTER_ZSolidTri(&zc); break;
    case 1: RASTER_ZHalfTri(&zc); break;
    case 2: RASTER_ZAlphaTri(&z); break;
    case 3: RASTER_SolidTri(&tc); break;
    case 4: RASTER_HalfTri(&tc); break;
    default: RASTER_AlphaTri(&t); break;
  }
}
