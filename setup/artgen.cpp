// Build-time generator of the setup dialog's artwork (setup/artwork.h): draws
// the logo, banner, arrow and About icon with plain geometry and FreeType text
// and writes them as a C++ source file, plus one PPM picture of each beside it
// for people who want to look at them. With --icon it draws the program's
// desktop icon (the logo's disc) at one size as a PNG with transparency.
// Usage: artgen SANS_FONT SERIF_BOLD_FONT OUTPUT.cpp
//        artgen --icon SANS_FONT SERIF_BOLD_FONT SIZE OUTPUT.png
// Depends on: FreeType, libpng (build machine only; the library links neither).
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Color {
  float r, g, b;
};

// A picture being drawn, colour channels 0..255 as floats.
struct Canvas {
  int w, h;
  std::vector<Color> px;
  Canvas(int width, int height, Color fill) : w(width), h(height), px(width * height, fill) {}
  void Blend(int x, int y, Color c, float alpha) {
    if (x < 0 || y < 0 || x >= w || y >= h || alpha <= 0) return;
    Color& d = px[y * w + x];
    alpha = std::min(alpha, 1.0f);
    d = {d.r + (c.r - d.r) * alpha, d.g + (c.g - d.g) * alpha, d.b + (c.b - d.b) * alpha};
  }
};

using Inside = std::function<bool(double, double)>;
using Shader = std::function<Color(double, double)>;

// Paints the area where `inside` holds, 4 x 4 samples per pixel for smooth edges.
void Paint(Canvas& canvas, const Inside& inside, const Shader& shade) {
  for (int y = 0; y < canvas.h; ++y) {
    for (int x = 0; x < canvas.w; ++x) {
      int hits = 0;
      for (int s = 0; s < 16; ++s) hits += inside(x + (s % 4 + 0.5) / 4, y + (s / 4 + 0.5) / 4);
      if (hits) canvas.Blend(x, y, shade(x + 0.5, y + 0.5), hits / 16.0f);
    }
  }
}

// Shader of one flat colour.
Shader Flat(Color c) {
  return [c](double, double) { return c; };
}

// Area between two radii around (cx, cy).
Inside Ring(double cx, double cy, double inner, double outer) {
  return [=](double x, double y) {
    const double d = std::hypot(x - cx, y - cy);
    return d >= inner && d < outer;
  };
}

// Even-odd polygon test.
Inside Polygon(std::vector<std::pair<double, double>> pts) {
  return [pts](double x, double y) {
    bool in = false;
    for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
      const auto [xi, yi] = pts[i];
      const auto [xj, yj] = pts[j];
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
  };
}

// Width in pixels of `text` at the face's current size.
int TextWidth(FT_Face face, const char* text) {
  int width = 0;
  for (const char* p = text; *p; ++p) {
    if (FT_Load_Char(face, static_cast<unsigned char>(*p), FT_LOAD_DEFAULT) == 0) {
      width += static_cast<int>(face->glyph->advance.x >> 6);
    }
  }
  return width;
}

// Draws `text` with its baseline at `baseline`, slanted by `shear` (0 upright).
void DrawText(Canvas& canvas, FT_Face face, const char* text, int size, double shear, int x,
              int baseline, Color color) {
  FT_Set_Pixel_Sizes(face, 0, size);
  FT_Matrix slant = {0x10000, static_cast<FT_Fixed>(shear * 0x10000), 0, 0x10000};
  FT_Set_Transform(face, &slant, nullptr);
  for (const char* p = text; *p; ++p) {
    if (FT_Load_Char(face, static_cast<unsigned char>(*p), FT_LOAD_RENDER) != 0) continue;
    const FT_Bitmap& bm = face->glyph->bitmap;
    const int left = x + face->glyph->bitmap_left, top = baseline - face->glyph->bitmap_top;
    for (unsigned row = 0; row < bm.rows; ++row) {
      for (unsigned col = 0; col < bm.width; ++col) {
        const float a = bm.buffer[row * bm.pitch + col] / 255.0f;
        canvas.Blend(left + static_cast<int>(col), top + static_cast<int>(row), color, a);
      }
    }
    x += static_cast<int>(face->glyph->advance.x >> 6);
  }
  FT_Set_Transform(face, nullptr, nullptr);
}

// Draws `text` centred horizontally on `cx`.
void DrawCentred(Canvas& canvas, FT_Face face, const char* text, int size, double shear, double cx,
                 int baseline, Color color) {
  FT_Set_Pixel_Sizes(face, 0, size);
  const int x = static_cast<int>(std::lround(cx - TextWidth(face, text) / 2.0));
  DrawText(canvas, face, text, size, shear, x, baseline, color);
}

// Blue sphere-like shading of the logo disc, lit from the upper left.
Shader DiscShade(double cx, double cy, double radius) {
  return [=](double x, double y) {
    const double d = std::hypot(x - (cx - radius * 0.35), y - (cy - radius * 0.4)) / (radius * 1.6);
    const float t = static_cast<float>(std::clamp(d, 0.0, 1.0));
    return Color{20 + 60 * (1 - t), 40 + 120 * (1 - t), 90 + 150 * (1 - t)};
  };
}

// The logo's disc centred on (cx, cy) at `scale` (1 = the dialog's logo, 113
// pixels to the outer edge): shaded, with rings, an orbit and the monogram;
// the name under the monogram when `named`.
void DrawDisc(Canvas& c, FT_Face serifBold, FT_Face sans, double cx, double cy, double scale, bool named) {
  Paint(c, Ring(cx, cy, 0, 113 * scale), Flat({32, 40, 56}));
  Paint(c, Ring(cx, cy, 0, 107 * scale), DiscShade(cx, cy, 107 * scale));
  Paint(c, Ring(cx, cy, 94 * scale, 97 * scale), Flat({120, 210, 240}));
  Paint(c, [=](double x, double y) {
    const double a = -0.35, u = (x - cx) * std::cos(a) - (y - cy) * std::sin(a);
    const double v = (x - cx) * std::sin(a) + (y - cy) * std::cos(a);
    const double e = std::hypot(u / (102 * scale), v / (30 * scale));
    return e > 0.97 && e < 1.0 && std::hypot(x - cx, y - cy) < 106 * scale;
  }, Flat({230, 240, 255}));
  DrawCentred(c, serifBold, "tV", static_cast<int>(std::lround(104 * scale)), 0.25, cx + 4 * scale,
              static_cast<int>(cy + 30 * scale), {250, 250, 255});
  if (named) {
    DrawCentred(c, sans, "taVolen", static_cast<int>(std::lround(17 * scale)), 0.2, cx,
                static_cast<int>(cy + 62 * scale), {200, 230, 255});
  }
}

// The circular logo of the dialog, on light grey.
Canvas MakeLogo(FT_Face serifBold, FT_Face sans) {
  Canvas c(257, 233, {192, 192, 192});
  DrawDisc(c, serifBold, sans, 131, 116, 1.0, true);
  return c;
}

// The program's desktop icon at `size` pixels: the logo's disc filling the
// square (named from 128 pixels on), and its coverage as the alpha channel.
Canvas MakeAppIcon(FT_Face serifBold, FT_Face sans, int size, std::vector<float>* alpha) {
  Canvas c(size, size, {32, 40, 56});
  const double centre = size / 2.0, scale = (centre - 0.5) / 113;
  DrawDisc(c, serifBold, sans, centre, centre, scale, size >= 128);
  const Inside disc = Ring(centre, centre, 0, 113 * scale);
  alpha->assign(static_cast<size_t>(size) * size, 0.0f);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      int hits = 0;
      for (int s = 0; s < 16; ++s) hits += disc(x + (s % 4 + 0.5) / 4, y + (s / 4 + 0.5) / 4);
      (*alpha)[static_cast<size_t>(y) * size + x] = hits / 16.0f;
    }
  }
  return c;
}

// The banner: "taVolen demo system" in white italics on black, in 16 greys.
Canvas MakeBanner(FT_Face sans) {
  Canvas c(182, 18, {0, 0, 0});
  int size = 15;
  for (; size > 8; --size) {
    FT_Set_Pixel_Sizes(sans, 0, size);
    if (TextWidth(sans, "taVolen demo system") <= 172) break;
  }
  DrawCentred(c, sans, "taVolen demo system", size, 0.25, 91, 14, {255, 255, 255});
  for (Color& p : c.px) p.r = p.g = p.b = std::round(p.r / 17.0f) * 17.0f;
  return c;
}

// The small grey arrow head pointing up-left, on the dialog's grey.
Canvas MakeArrow() {
  Canvas c(25, 32, {204, 204, 204});
  const std::vector<std::pair<double, double>> head = {{2, 2}, {23, 15}, {14, 16}, {11, 29}};
  std::vector<std::pair<double, double>> shadow = head;
  for (auto& p : shadow) p = {p.first + 1.5, p.second + 1.5};
  Paint(c, Polygon(shadow), Flat({96, 96, 96}));
  Paint(c, Polygon(head), [](double x, double y) {
    const float t = static_cast<float>(std::clamp((x + y) / 50.0, 0.0, 1.0));
    return Color{176 - 60 * t, 176 - 60 * t, 176 - 60 * t};
  });
  return c;
}

// Snaps every pixel to the nearest of the 16 standard VGA colours.
void ToSixteenColours(Canvas& c) {
  static const Color vga[16] = {
      {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},   {0, 0, 128},  {128, 0, 128},
      {0, 128, 128},   {192, 192, 192}, {128, 128, 128}, {255, 0, 0},   {0, 255, 0},  {255, 255, 0},
      {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  for (Color& p : c.px) {
    const Color* best = &vga[0];
    float bestDist = 1e9f;
    for (const Color& v : vga) {
      const float d = (p.r - v.r) * (p.r - v.r) + (p.g - v.g) * (p.g - v.g) + (p.b - v.b) * (p.b - v.b);
      if (d < bestDist) bestDist = d, best = &v;
    }
    p = *best;
  }
}

// The About icon at `size` pixels: the logo's disc with the monogram.
Canvas MakeIcon(FT_Face serifBold, int size) {
  Canvas c(size, size, {192, 192, 192});
  const double r = size / 2.0;
  Paint(c, Ring(r, r, 0, r - 0.5), Flat({0, 0, 128}));
  Paint(c, Ring(r, r, r * 0.72, r * 0.86), Flat({0, 255, 255}));
  DrawCentred(c, serifBold, size >= 32 ? "tV" : "t", size >= 32 ? 17 : 12, 0.2, r, static_cast<int>(r * 1.38),
              {255, 255, 255});
  ToSixteenColours(c);
  return c;
}

// Byte of a colour channel.
int Byte(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 255.0f))); }

// Appends one picture to the generated source.
void WriteSource(FILE* out, const char* name, const Canvas& c) {
  std::fprintf(out, "static const uint8_t k%sPixels[%d] = {\n", name, c.w * c.h * 3);
  for (size_t i = 0; i < c.px.size(); ++i) {
    std::fprintf(out, "%d,%d,%d,%s", Byte(c.px[i].r), Byte(c.px[i].g), Byte(c.px[i].b),
                 i % 8 == 7 ? "\n" : "");
  }
  std::fprintf(out, "};\nconst TArtImage ART_%s = {%d, %d, k%sPixels};\n\n", name, c.w, c.h, name);
}

// Writes one picture as a binary PPM file.
bool WritePreview(const std::string& path, const Canvas& c) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", c.w, c.h);
  for (const Color& p : c.px) {
    const unsigned char rgb[3] = {static_cast<unsigned char>(Byte(p.r)),
                                  static_cast<unsigned char>(Byte(p.g)),
                                  static_cast<unsigned char>(Byte(p.b))};
    std::fwrite(rgb, 1, 3, f);
  }
  return std::fclose(f) == 0;
}

// Writes a picture with its alpha channel as an 8-bit RGBA PNG.
bool WritePng(const std::string& path, const Canvas& c, const std::vector<float>& alpha) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<png_byte> row(static_cast<size_t>(c.w) * 4);
  bool ok = png && info && setjmp(png_jmpbuf(png)) == 0;
  if (ok) {
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(c.w), static_cast<png_uint_32>(c.h), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        const Color& p = c.px[static_cast<size_t>(y) * c.w + x];
        png_byte* out = &row[static_cast<size_t>(x) * 4];
        out[0] = static_cast<png_byte>(Byte(p.r));
        out[1] = static_cast<png_byte>(Byte(p.g));
        out[2] = static_cast<png_byte>(Byte(p.b));
        out[3] = static_cast<png_byte>(Byte(alpha[static_cast<size_t>(y) * c.w + x] * 255.0f));
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0 && ok;
}

// "artgen --icon SANS SERIF SIZE OUTPUT.png": the desktop icon at one size.
int WriteAppIcon(FT_Face sans, FT_Face serif, const char* sizeText, const char* output) {
  const int size = std::atoi(sizeText);
  if (size < 16 || size > 1024) {
    std::fprintf(stderr, "artgen: icon size %s is not 16 to 1024 pixels\n", sizeText);
    return 2;
  }
  std::vector<float> alpha;
  const Canvas icon = MakeAppIcon(serif, sans, size, &alpha);
  if (WritePng(output, icon, alpha)) return 0;
  std::fprintf(stderr, "artgen: cannot write %s\n", output);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool icon = argc == 6 && std::string(argv[1]) == "--icon";
  if (argc != 4 && !icon) {
    std::fprintf(stderr, "usage: artgen SANS_FONT SERIF_BOLD_FONT OUTPUT.cpp\n"
                         "       artgen --icon SANS_FONT SERIF_BOLD_FONT SIZE OUTPUT.png\n");
    return 2;
  }
  if (icon) ++argv;
  FT_Library ft;
  FT_Face sans, serif;
  if (FT_Init_FreeType(&ft) || FT_New_Face(ft, argv[1], 0, &sans) || FT_New_Face(ft, argv[2], 0, &serif)) {
    std::fprintf(stderr, "artgen: cannot load the fonts %s and %s\n", argv[1], argv[2]);
    return 1;
  }
  if (icon) {
    const int status = WriteAppIcon(sans, serif, argv[3], argv[4]);
    FT_Done_Face(sans);
    FT_Done_Face(serif);
    FT_Done_FreeType(ft);
    return status;
  }
  const std::pair<const char*, Canvas> pictures[] = {
      {"Logo", MakeLogo(serif, sans)}, {"Banner", MakeBanner(sans)}, {"Arrow", MakeArrow()},
      {"Icon32", MakeIcon(serif, 32)}, {"Icon16", MakeIcon(serif, 16)}};
  const std::string output = argv[3];
  FILE* out = std::fopen(output.c_str(), "w");
  if (!out) {
    std::fprintf(stderr, "artgen: cannot write %s\n", output.c_str());
    return 1;
  }
  std::fprintf(out, "// Generated by setup/artgen.cpp at build time. Do not edit.\n");
  std::fprintf(out, "#include \"setup/artwork.h\"\n\n");
  const std::string folder = output.substr(0, output.find_last_of('/') + 1);
  bool ok = true;
  for (const auto& [name, canvas] : pictures) {
    WriteSource(out, name, canvas);
    ok = WritePreview(folder + "art_" + name + ".ppm", canvas) && ok;
  }
  ok = std::fclose(out) == 0 && ok;
  FT_Done_Face(sans);
  FT_Done_Face(serif);
  FT_Done_FreeType(ft);
  if (!ok) std::fprintf(stderr, "artgen: writing the pictures failed\n");
  return ok ? 0 : 1;
}
