// Fixture writers and the cjpeg/djpeg calls for the image tests.
#include "tests/image/image_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tests/support/process.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Limits first and then drops the fraction, so 127.5 becomes 127, -4 becomes 0 and 300 becomes
// 255.
uint8_t Clamp(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Low byte first, as TGA and BMP headers need: 300 (0x012C) is appended as 2C 01.
void Put16(std::string* out, int v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
}

// Low half first through Put16, so 54 becomes 36 00 00 00.
void Put32(std::string* out, int64_t v) {
  Put16(out, static_cast<int>(v & 0xFFFF));
  Put16(out, static_cast<int>((v >> 16) & 0xFFFF));
}


}  // namespace

RgbPicture MakePicture(PictureKind kind, int width, int height, uint32_t seed) {
  RgbPicture p;
  p.width = width;
  p.height = height;
  p.rgb.resize(static_cast<size_t>(width) * height * 3);
  // Unsigned arithmetic wraps modulo 2^32, so the same seed and size give the same picture on
  // every run.
  uint32_t state = seed * 2654435761u + 12345u;
  auto random = [&state]() {
    state = state * 1664525u + 1013904223u;
    // The top byte, 0 to 255; the low bits of such a generator repeat after short periods.
    return static_cast<int>(state >> 24);
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* px = &p.rgb[(static_cast<size_t>(y) * width + x) * 3];
      if (kind == PictureKind::Gradient) {
        // The last column gets exactly 255. A picture one pixel wide divides by 1 instead of 0.
        px[0] = Clamp(255.0 * x / (width > 1 ? width - 1 : 1));
        px[1] = Clamp(255.0 * y / (height > 1 ? height - 1 : 1));
        // The sum x + y peaks at width + height - 2, so blue stays below 255: a 17 × 9 picture
        // ends at 235.
        px[2] = Clamp(255.0 * (x + y) / (width + height));
      } else if (kind == PictureKind::Noise) {
        px[0] = static_cast<uint8_t>(random());
        px[1] = static_cast<uint8_t>(random());
        px[2] = static_cast<uint8_t>(random());
      } else {
        // Smooth waves plus noise of -10 to 9. Red and green draw from the generator; blue takes
        // none and instead jumps by 80 at the edges of 64 × 48 tiles.
        px[0] = Clamp(128 + 100 * std::sin(x / 37.0) * std::cos(y / 23.0) + (random() % 20 - 10));
        px[1] = Clamp(128 + 90 * std::sin((x + y) / 51.0) + (random() % 20 - 10));
        px[2] = Clamp(128 + 80 * std::cos(x / 13.0 + y / 71.0) + ((x / 64 + y / 48) % 2 ? 40 : -40));
      }
    }
  return p;
}

std::string PpmBytes(const RgbPicture& picture) {
  std::string out = "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
  out.append(reinterpret_cast<const char*>(picture.rgb.data()), picture.rgb.size());
  return out;
}

bool ReadPpm(const std::string& bytes, RgbPicture* picture) {
  int width = 0, height = 0, maxval = 0, consumed = 0;
  // %n is not counted in the result, so three conversions mean success, and `consumed` is the
  // offset just behind the maximum value.
  if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &width, &height, &maxval, &consumed) != 3 || maxval != 255)
    return false;
  // Exactly one whitespace byte ends the header; skipping more could eat pixels whose value is
  // that of a space. For 5 × 3, consumed is 10, the pixels start at 11 and 45 bytes must follow.
  size_t start = static_cast<size_t>(consumed) + 1, size = static_cast<size_t>(width) * height * 3;
  if (bytes.size() < start + size) return false;
  picture->width = width;
  picture->height = height;
  picture->rgb.assign(bytes.begin() + static_cast<long>(start), bytes.begin() + static_cast<long>(start + size));
  return true;
}

bool MakeJpeg(const RgbPicture& picture, const std::string& arguments, const std::string& jpegPath) {
  std::string ppm = jpegPath + ".in.ppm";
  WriteWholeFile(ppm, PpmBytes(picture));
  // The arguments stay unquoted so that the shell splits them into options; the two paths are
  // quoted.
  return RunShell("cjpeg " + arguments + " -outfile '" + jpegPath + "' '" + ppm + "'").exitCode == 0;
}

bool ReferenceDecode(const std::string& jpegPath, RgbPicture* picture) {
  std::string ppm = jpegPath + ".ref.ppm";
  // The exit code is tested before the file is read, so a PPM left by an earlier call is not taken
  // for this result.
  if (RunShell("djpeg -dct float -nosmooth -ppm -outfile '" + ppm + "' '" + jpegPath + "'").exitCode != 0) return false;
  return ReadPpm(ReadWholeFile(ppm), picture);
}

PictureDifference Compare(const RgbPicture& a, const RgbPicture& b) {
  PictureDifference d;
  // 256 is one more than two bytes can differ, so pictures of unequal size or without pixels fail
  // any sensible bound.
  if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return {256, 256.0};
  double sum = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) {
    // Both bytes are promoted to int, so 3 - 5 is -2 and counts as 2.
    int diff = std::abs(a.rgb[i] - b.rgb[i]);
    d.maximum = diff > d.maximum ? diff : d.maximum;
    sum += diff;
  }
  d.mean = sum / static_cast<double>(a.rgb.size());
  return d;
}

// The rows are not checked against the header, which lets tests announce 100 × 100 pixels and
// supply ten bytes.
std::string TgaBytes(int width, int height, int bitsPerPixel, const std::vector<uint8_t>& rows) {
  std::string out(12, '\0');
  out[2] = 2;
  Put16(&out, width);
  Put16(&out, height);
  out.push_back(static_cast<char>(bitsPerPixel));
  out.push_back(0);
  out.append(rows.begin(), rows.end());
  return out;
}

std::string BmpBytes(int width, int height, int bitsPerPixel, const std::vector<uint8_t>& rows) {
  std::string out = "BM";
  // 54 is the 14-byte file header plus the 40-byte info header; 24 × 8 pixels of 24 bits add 576
  // bytes and give 630.
  Put32(&out, 54 + static_cast<int64_t>(rows.size()));
  Put32(&out, 0);
  Put32(&out, 54);
  Put32(&out, 40);
  Put32(&out, width);
  // A positive height means that the rows run bottom to top. The caller also pads each row to a
  // multiple of four bytes.
  Put32(&out, height);
  Put16(&out, 1);
  Put16(&out, bitsPerPixel);
  Put32(&out, 0);
  Put32(&out, static_cast<int64_t>(rows.size()));
  Put32(&out, 2835);
  Put32(&out, 2835);
  Put32(&out, 0);
  Put32(&out, 0);
  out.append(rows.begin(), rows.end());
  return out;
}



std::string GifWithStream(int width, int height, int colourTableBits, int minCodeSize,
                          const std::vector<uint8_t>& stream) {
  // Options other than these two keep the encoder's defaults.
  GifOptions options;
  options.colourTableBits = colourTableBits;
  options.minCodeSize = minCodeSize;
  return GIFW_AroundStream(width, height, options, stream);
}

std::string GifBytes(int width, int height, const std::vector<uint8_t>& indices, const GifOptions& options) {
  return GIFW_Encode(width, height, indices, options);
}

std::vector<uint8_t> GifCodeStream(const std::vector<uint8_t>& indices, int minCodeSize, bool clearWhenFull) {
  return GIFW_CodeStream(indices, minCodeSize, clearWhenFull);
}
