// Dusk sky over a paved square: sky gradient with a low sun and lit clouds,
// and a flagstone floor in perspective fading into the horizon haze.
#include "tools/dusk_backdrop/dusk_backdrop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <jpeglib.h>

namespace {

struct Colour {
  double r, g, b;
};
Colour Mix(Colour a, Colour b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Colour Scale(Colour a, double s) { return {a.r * s, a.g * s, a.b * s}; }
Colour Add(Colour a, Colour b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }

double Smooth(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// A well-mixed 32-bit hash of two integers and a seed.
uint32_t Hash(int32_t x, int32_t y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}
double Unit(int32_t x, int32_t y, uint32_t seed) { return Hash(x, y, seed) / 4294967296.0; }

// Smooth value noise in [0, 1).
double Noise(double x, double y, uint32_t seed) {
  double fx = std::floor(x), fy = std::floor(y);
  int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
  double tx = Smooth(x - fx), ty = Smooth(y - fy);
  double a = Unit(ix, iy, seed), b = Unit(ix + 1, iy, seed);
  double c = Unit(ix, iy + 1, seed), d = Unit(ix + 1, iy + 1, seed);
  return a + (b - a) * tx + (c - a) * ty + (a - b - c + d) * tx * ty;
}

// Sum of octaves, in [0, 1).
double Fbm(double x, double y, uint32_t seed, int octaves) {
  double sum = 0, weight = 0.5, total = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += weight * Noise(x, y, seed + static_cast<uint32_t>(i) * 101u);
    total += weight;
    x *= 2.03;
    y *= 2.03;
    weight *= 0.5;
  }
  return sum / total;
}

constexpr double kHorizon = 0.44;  // of the height
constexpr double kSunX = 0.63;     // of the width
const Colour kZenith = {22, 20, 58}, kHigh = {70, 42, 96}, kGlow = {236, 128, 64}, kHaze = {196, 112, 84};
const Colour kSun = {255, 214, 150};

// Sky at (u, v): u, v in [0, 1] across the picture, v = 0 at the top.
Colour Sky(double u, double v, double aspect) {
  double h = v / kHorizon;  // 0 at the top, 1 at the horizon
  Colour c = Mix(kZenith, kHigh, Smooth(h * 1.1));
  c = Mix(c, kGlow, std::pow(Smooth((h - 0.45) / 0.55), 1.6));
  double dx = (u - kSunX) * aspect, dy = v - kHorizon;
  double sun = std::sqrt(dx * dx + dy * dy);
  c = Add(c, Scale(kSun, 0.55 * std::exp(-sun * 7.0)));
  // Stratus clouds: stretched noise, dark violet above, lit from below near the horizon.
  double n = Fbm(u * 5.0 * aspect, v * 22.0, 7u, 5);
  double cover = Smooth((n - 0.46) / 0.16) * Smooth((h - 0.15) / 0.25) * (1.0 - 0.6 * Smooth((h - 0.85) / 0.15));
  Colour cloud = Mix(Colour{52, 30, 70}, Colour{250, 150, 90}, Smooth((h - 0.35) / 0.6) * (0.5 + 0.5 * std::exp(-std::fabs(dx) * 2.5)));
  c = Mix(c, cloud, 0.85 * cover);
  // A few stars high up.
  int32_t sx = static_cast<int32_t>(u * 400), sy = static_cast<int32_t>(v * 300);
  if (h < 0.45 && Unit(sx, sy, 3u) > 0.9975) c = Add(c, Scale(Colour{200, 200, 230}, 0.6 * (1 - h / 0.45)));
  return c;
}

// Floor at (u, v) below the horizon: flagstones in perspective, laid in
// courses across the view with every other course shifted by half a stone.
Colour Floor(double u, double v, double aspect) {
  double below = v - kHorizon;
  double depth = 0.18 / below;                      // distance along the ground
  double gx = (u - 0.5) * aspect * depth * 3.2, gz = depth * 4.0;
  double tz = std::floor(gz);
  double shift = 0.5 * static_cast<double>(static_cast<int64_t>(tz) & 1);
  double tx = std::floor(gx + shift);
  double fx = gx + shift - tx, fz = gz - tz;
  int32_t ix = static_cast<int32_t>(tx), iz = static_cast<int32_t>(tz);
  double tone = 0.7 + 0.5 * Unit(ix, iz, 11u);
  double warm = Unit(ix, iz, 13u);
  double grain = 0.75 + 0.5 * Fbm(gx * 7.0, gz * 7.0, 23u, 4);
  Colour stone = Scale(Mix(Colour{70, 62, 74}, Colour{92, 72, 64}, warm), tone * grain);
  // Mortar lines, thinner with distance, fading out where they would alias.
  double width = std::clamp(0.03 * depth, 0.025, 0.25);
  double edge = std::min(std::min(fx, 1 - fx), std::min(fz, 1 - fz));
  double mortar = (1.0 - Smooth(edge / width)) * (1.0 - Smooth((depth - 2.0) / 2.0));
  stone = Mix(stone, Colour{22, 18, 28}, 0.85 * mortar);
  // Warm sheen of the low sun on the polished stone, and haze far away.
  double dx = (u - kSunX) * aspect;
  stone = Add(stone, Scale(Colour{170, 80, 40}, 0.55 * std::exp(-std::fabs(dx) * 4.0) * std::exp(-below * 5.0)));
  stone = Mix(stone, kHaze, std::exp(-below * 16.0));
  return Scale(stone, 1.0 - 0.4 * Smooth((v - 0.65) / 0.35));
}

uint32_t Pack(Colour c) {
  auto channel = [](double x) { return static_cast<uint32_t>(std::clamp(std::lround(x), 0L, 255L)); };
  return (channel(c.r) << 16) | (channel(c.g) << 8) | channel(c.b);
}

}  // namespace

namespace {

// The picture at width x height showing u in [left, left + span] across
// (u = 0 .. 1 is the picture of DUSK_Render's shape) and v = 0 .. 1 down.
std::vector<uint32_t> Render(int width, int height, double left, double span, double aspect) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double u = left + (x + 0.5) / width * span, v = (y + 0.5) / height;
      Colour c = v < kHorizon ? Sky(u, v, aspect) : Floor(u, v, aspect);
      // Soften the horizon line itself.
      double near = std::fabs(v - kHorizon) * height;
      if (near < 1.5) c = Mix(c, kHaze, 0.5 * (1.5 - near) / 1.5);
      double vignette = 1.0 - 0.25 * std::pow(std::hypot(u - 0.5, (v - 0.5) * 0.8) * 1.6, 2.0);
      pixels[static_cast<size_t>(y) * width + x] = Pack(Scale(c, vignette));
    }
  }
  return pixels;
}

}  // namespace

std::vector<uint32_t> DUSK_Render(int width, int height) {
  return Render(width, height, 0.0, 1.0, static_cast<double>(width) / height);
}

std::vector<uint32_t> DUSK_RenderWide(int width, int height) {
  // The 400 x 300 picture's u runs over its middle three quarters of the width.
  constexpr double kSpan = 4.0 / 3.0;
  return Render(width, height, (1.0 - kSpan) / 2.0, kSpan,
                static_cast<double>(DUSK_WIDTH) / DUSK_HEIGHT);
}

bool DUSK_WriteJpeg(const std::vector<uint32_t>& pixels, int width, int height, int quality,
                    const std::string& path, std::string* error) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    *error = "cannot write " + path;
    return false;
  }
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  info.optimize_coding = FALSE;  // the standard Huffman tables
  info.dct_method = JDCT_ISLOW;
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(width) * 3);
  while (info.next_scanline < info.image_height) {
    const uint32_t* source = &pixels[static_cast<size_t>(info.next_scanline) * width];
    for (int x = 0; x < width; ++x) {
      row[x * 3] = static_cast<JSAMPLE>(source[x] >> 16);
      row[x * 3 + 1] = static_cast<JSAMPLE>(source[x] >> 8);
      row[x * 3 + 2] = static_cast<JSAMPLE>(source[x]);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  bool ok = std::fflush(file) == 0;
  ok = std::fclose(file) == 0 && ok;
  if (!ok) *error = "cannot write " + path;
  return ok;
}
