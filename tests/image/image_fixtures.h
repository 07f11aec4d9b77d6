// Test fixtures for the image readers, all made by code at test time: RGB
// pictures (gradient, noise, photo-like), PPM files for cjpeg, our own TGA,
// BMP and GIF writers (the GIF encoder writes no extension block), and the
// calls of libjpeg-turbo's cjpeg and djpeg.
#pragma once
#include "tools/gifwriter/gifwriter.h"

#include <cstdint>
#include <string>
#include <vector>

// An 8-bit RGB picture, rows top first, three bytes red, green, blue per pixel.
struct RgbPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

enum class PictureKind { Gradient, Noise, Photo };
// A picture of the kind; `seed` varies the noise.
RgbPicture MakePicture(PictureKind kind, int width, int height, uint32_t seed = 1);

// Binary PPM (P6) bytes of a picture, and back; ReadPpm returns false for anything else.
std::string PpmBytes(const RgbPicture& picture);
bool ReadPpm(const std::string& bytes, RgbPicture* picture);

// cjpeg of `picture` into `jpegPath` with the given arguments (quality, sampling, restart).
bool MakeJpeg(const RgbPicture& picture, const std::string& arguments, const std::string& jpegPath);
// djpeg -dct float -nosmooth of a file (the reference: float transform, chroma repeated).
bool ReferenceDecode(const std::string& jpegPath, RgbPicture* picture);

// Largest and mean per-channel difference of two pictures of the same size.
struct PictureDifference {
  int maximum = 0;
  double mean = 0.0;
};
PictureDifference Compare(const RgbPicture& a, const RgbPicture& b);

// A TGA as the engine reads it: 18-byte header (type 2) and the rows as given.
std::string TgaBytes(int width, int height, int bitsPerPixel, const std::vector<uint8_t>& rows);
// A BMP (BITMAPINFOHEADER, uncompressed) with the rows as given.
std::string BmpBytes(int width, int height, int bitsPerPixel, const std::vector<uint8_t>& rows);

// Options of the GIF encoder (our own, in tools/gifwriter).
using GifOptions = GIFW_Options;
// A GIF87a with a global colour table and one image of the given indices.
std::string GifBytes(int width, int height, const std::vector<uint8_t>& indices, const GifOptions& options);
// The LZW code stream alone (before sub-blocking) for the same encoder.
std::vector<uint8_t> GifCodeStream(const std::vector<uint8_t>& indices, int minCodeSize, bool clearWhenFull);
// Packs a code stream into sub-blocks after the header of a width × height
// image; for hand-made streams.
std::string GifWithStream(int width, int height, int colourTableBits, int minCodeSize,
                          const std::vector<uint8_t>& stream);
