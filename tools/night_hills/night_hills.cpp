// night-hills: draws the letters scene's background "fons\fons1.jpg", a 400 x 300
// dusk over hills, and writes it as a baseline JFIF (4:2:0, quality 90) with
// libjpeg. A night-blue sky warming towards the horizon, a crescent moon,
// stars, streaks of cloud lit from below, four ranges of hills fading into the
// haze with distance and a row of spruces on the nearest ridge. Dark almost
// everywhere, so that the scene's light rays show. Each pixel is the mean of
// 3 x 3 samples; no random state and no time: the same bytes on every machine.
// With --wide WxH it draws the same scene for large 16:9 frames: W x H pixels
// over 533 1/3 x 300 units of the 400 x 300 picture (its middle 4:3 is that
// picture), one sample per pixel.
//   night-hills OUT.jpg [--wide WxH]
#include "tools/noise/noise.h"

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 400, kHeight = 300;
constexpr int kSamples = 3;  // per side, per pixel
constexpr int kQuality = 90;

// The picture's pixels and the part of the 400 x 300 plane they cover.
struct Frame {
  int width = kWidth, height = kHeight;
  double left = 0, unitsPerPixel = 1;  // x = left + px * unitsPerPixel, y = py * unitsPerPixel
  int samples = kSamples;
  bool wide = false;
};

struct Colour {
  double r, g, b;
};

Colour Mix(const Colour& a, const Colour& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Colour Add(const Colour& a, const Colour& b, double k) { return {a.r + b.r * k, a.g + b.g * k, a.b + b.b * k}; }
double Clamp01(double t) { return std::clamp(t, 0.0, 1.0); }
double SmoothStep(double a, double b, double x) {
  double t = Clamp01((x - a) / (b - a));
  return t * t * (3 - 2 * t);
}

// Fractal noise 0..1 at a picture position, with cells `cellX` by `cellY` pixels.
double Fractal(double x, double y, double cellX, double cellY, int octaves, uint32_t seed) {
  constexpr int64_t kCell = 64 * NOISE_ONE;
  auto fx = static_cast<int64_t>(x / cellX * kCell), fy = static_cast<int64_t>(y / cellY * kCell);
  return static_cast<double>(NOISE_Fractal(fx, fy, kCell, 1 << 16, octaves, seed)) / 65535.0;
}

// The sky from top to horizon: stops of (row, colour).
Colour Sky(double x, double y) {
  struct Stop {
    double y;
    Colour c;
  };
  static const Stop kStops[] = {{0, {5, 7, 22}},        {80, {16, 15, 44}},     {140, {44, 28, 66}},
                                {180, {104, 52, 62}},   {205, {170, 84, 48}},   {230, {200, 112, 52}}};
  Colour c = kStops[0].c;
  for (size_t i = 1; i < sizeof(kStops) / sizeof(kStops[0]); ++i)
    if (y >= kStops[i - 1].y) c = Mix(kStops[i - 1].c, kStops[i].c, SmoothStep(kStops[i - 1].y, kStops[i].y, y));
  // The sun has just set behind the hills at the right.
  double dx = (x - 292) / 150, dy = (y - 214) / 60;
  double glow = 1.0 / (1.0 + 6.0 * (dx * dx + dy * dy));
  c = Add(c, Colour{150, 70, 22}, glow * glow);
  return c;
}

// Long thin clouds lit from below, thicker near the horizon.
Colour Clouds(double x, double y, Colour sky) {
  double n = Fractal(x + y * 0.6, y, 90, 10, 5, 11);
  double band = SmoothStep(40, 120, y) * (1 - SmoothStep(175, 200, y));
  double density = Clamp01((n - 0.5) * 3.2) * band;
  double lit = SmoothStep(60, 185, y);
  Colour cloud = Mix(Colour{30, 24, 52}, Colour{196, 96, 84}, lit * lit);
  // The underside catches more light than the top.
  double under = Fractal(x + y * 0.6, y + 3, 90, 10, 5, 11);
  cloud = Add(cloud, Colour{60, 28, 10}, Clamp01((n - under) * 6) * lit);
  return Mix(sky, cloud, density * 0.85);
}

// A crescent moon with a soft halo, low enough that the letters scene's black
// bars (rows 0 to 52 with the band open) never cut it.
Colour Moon(double x, double y, Colour c) {
  const double cx = 82, cy = 76, r = 10;  // below the letterbox bars (rows 0-52) with its halo
  double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
  double shadow = std::sqrt((x - cx - 5) * (x - cx - 5) + (y - cy + 3) * (y - cy + 3));
  double halo = 1.0 / (1.0 + (d / 14) * (d / 14));
  c = Add(c, Colour{40, 44, 60}, halo * halo * 0.8);
  double lit = Clamp01(r - d + 0.5) * Clamp01(shadow - r + 0.5);
  return Mix(c, Colour{236, 230, 204}, lit);
}

// Stars: rare unit cells of the upper sky, fainter towards the horizon; a
// star fills its cell, or on a wide picture a round dot in it.
Colour Stars(double x, double y, int px, int py, bool round, Colour c) {
  uint32_t h = NOISE_Hash(static_cast<uint32_t>(px), static_cast<uint32_t>(py), 77);
  if (h % 997 >= 3) return c;
  double fade = 1 - SmoothStep(60, 160, py);
  double bright = 70 + static_cast<double>((h >> 12) & 127);
  if (round) {
    double dx = x - px - 0.5, dy = y - py - 0.5;
    fade *= Clamp01(1.6 - 2.6 * std::sqrt(dx * dx + dy * dy));
  }
  return Add(c, Colour{bright, bright, bright * 1.1}, fade);
}

// One range of hills: its ridge row at x, its colour and haze.
struct Range {
  double base, amplitude, cell;
  uint32_t seed;
  Colour colour;
};

const Range kRanges[] = {
    {204, 44, 90, 21, {62, 38, 64}},
    {220, 34, 64, 22, {38, 24, 46}},
    {240, 30, 52, 23, {19, 14, 29}},
    {266, 26, 44, 24, {7, 6, 12}},
};

// Rolling hills with sharper crests: the noise plus its folded peaks.
double Ridge(const Range& range, double x) {
  double n = Fractal(x, range.seed * 10.0, range.cell, range.cell, 5, range.seed);
  double peak = 1 - std::fabs(2 * n - 1);
  return range.base - range.amplitude * (0.55 * n + 0.45 * peak * peak);
}

// The spruces of the nearest ridge: whether (x, y) lies inside one.
bool InTree(double x, double y, double ridge) {
  constexpr double kPitch = 11;
  double slot = std::floor(x / kPitch);
  for (double s = slot - 1; s <= slot + 1; ++s) {
    uint32_t h = NOISE_Hash(static_cast<uint32_t>(s + 1000), 5, 99);
    if (h % 5 == 0) continue;  // gaps in the row
    double centre = s * kPitch + 5.5 + static_cast<double>((h >> 8) % 5) - 2;
    double height = 12 + static_cast<double>((h >> 16) % 14);
    double foot = ridge + 3, top = foot - height;
    if (y < top || y > foot) continue;
    double half = (y - top) / height * height * 0.22 + 0.6;
    // Ragged branches: the outline steps in and out every few rows.
    half *= 0.75 + 0.25 * std::fabs(std::fmod(y - top, 4.0) - 2) / 2;
    if (std::fabs(x - centre) <= half) return true;
  }
  return false;
}

// The colour seen at a picture position (sub-pixel).
Colour Sample(double x, double y, int px, int py, bool round) {
  Colour sky = Stars(x, y, px, py, round, Moon(x, y, Clouds(x, y, Sky(x, y))));
  for (int i = static_cast<int>(sizeof(kRanges) / sizeof(kRanges[0])) - 1; i >= 0; --i) {
    const Range& range = kRanges[i];
    double ridge = Ridge(range, x);
    bool tree = i == 3 && InTree(x, y, ridge);
    if (y < ridge && !tree) continue;
    // Every range is darkest at its crest and fades into the valley's mist below;
    // the sky's glow rims the crest.
    if (tree) return range.colour;
    double below = std::max(y - ridge, 0.0);
    Colour mist = Sky(x, 200 + 6 * i);
    Colour c = Mix(range.colour, mist, SmoothStep(6, 60, below) * (0.28 - 0.06 * i));
    if (i < 2) c = Mix(c, Sky(x, ridge - 2), 0.3 / (1.0 + below * below));
    double grain = Fractal(x, y, 6, 4, 3, range.seed + 50) - 0.5;
    c = Add(c, Colour{1, 1, 1}, grain * (10 - 2 * i));
    return c;
  }
  return sky;
}

std::vector<uint8_t> Draw(const Frame& f) {
  std::vector<uint8_t> rgb(static_cast<size_t>(f.width) * f.height * 3);
  for (int py = 0; py < f.height; ++py)
    for (int px = 0; px < f.width; ++px) {
      Colour sum{0, 0, 0};
      for (int sy = 0; sy < f.samples; ++sy)
        for (int sx = 0; sx < f.samples; ++sx) {
          double x = f.left + (px + (sx + 0.5) / f.samples) * f.unitsPerPixel;
          double y = (py + (sy + 0.5) / f.samples) * f.unitsPerPixel;
          int cellX = f.wide ? static_cast<int>(std::floor(x)) : px, cellY = f.wide ? static_cast<int>(std::floor(y)) : py;
          sum = Add(sum, Sample(x, y, cellX, cellY, f.wide), 1);
        }
      // A gentle vignette.
      double dx = (px - f.width / 2.0) / f.width, dy = (py - f.height / 2.0) / f.height;
      double shade = (1 - 0.9 * (dx * dx + dy * dy)) / (f.samples * f.samples);
      const double channels[3] = {sum.r * shade, sum.g * shade, sum.b * shade};
      for (int k = 0; k < 3; ++k)
        rgb[(static_cast<size_t>(py) * f.width + px) * 3 + k] =
            static_cast<uint8_t>(std::clamp(std::lround(channels[k]), 0L, 255L));
    }
  return rgb;
}

// Baseline JFIF, YCbCr 4:2:0, the integer DCT.
bool WriteJpeg(const char* path, const Frame& f, const std::vector<uint8_t>& rgb) {
  FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(f.width);
  info.image_height = static_cast<JDIMENSION>(f.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, kQuality, TRUE);
  info.dct_method = JDCT_ISLOW;
  info.comp_info[0].h_samp_factor = 2;
  info.comp_info[0].v_samp_factor = 2;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&rgb[static_cast<size_t>(info.next_scanline) * f.width * 3]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  Frame frame;
  if (argc == 4 && std::string(argv[2]) == "--wide" &&
      std::sscanf(argv[3], "%dx%d", &frame.width, &frame.height) == 2 && frame.width > 0 && frame.height > 0 &&
      frame.width <= 8192 && frame.height <= 8192) {
    frame.wide = true;
    frame.samples = 1;
    frame.unitsPerPixel = static_cast<double>(kHeight) / frame.height;
    frame.left = kWidth / 2.0 - frame.width / 2.0 * frame.unitsPerPixel;
  } else if (argc != 2) {
    std::fprintf(stderr, "usage: night-hills OUT.jpg [--wide WxH]\n");
    return 2;
  }
  if (!WriteJpeg(argv[1], frame, Draw(frame))) {
    std::fprintf(stderr, "night-hills: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
