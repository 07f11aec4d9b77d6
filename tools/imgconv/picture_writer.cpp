// PPM and PNG writers for 32-bit pictures.
// Depends on: image.h, libpng.
#include "tools/imgconv/picture_writer.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace {

// One row of 0x00RRGGBB words as red, green, blue bytes.
void RowToRgb(const TImage& image, int y, std::vector<uint8_t>* rgb) {
  // The caller's buffer is reused from row to row, so it reaches its size on the first call and
  // later calls only overwrite it.
  rgb->resize(static_cast<size_t>(image.width) * 3);
  // Rows are found by bytesPerRow, not width * 4, so any padding at a row's end is skipped.
  const uint8_t* in = image.bits + static_cast<size_t>(y) * static_cast<size_t>(image.bytesPerRow);
  // The words lie in memory low byte first: 0x00112233 is stored as 33 22 11 00, so red comes from
  // byte 2 and the row gets 11 22 33.
  for (int x = 0; x < image.width; ++x) {
    (*rgb)[x * 3 + 0] = in[x * 4 + 2];
    (*rgb)[x * 3 + 1] = in[x * 4 + 1];
    (*rgb)[x * 3 + 2] = in[x * 4 + 0];
  }
}

// Both writers call this before they open the output, so a refused picture leaves an existing file
// untouched. RowToRgb relies on it for four bytes per pixel and non-null bits.
bool Usable(const TImage& image, std::string* problem) {
  if (image.bitsPerPixel == 32 && image.bits && image.width > 0 && image.height > 0) return true;
  *problem = "only 32-bit pictures can be written";
  return false;
}

// Writes the PNG's parts; libpng reports errors by a long jump back here.
bool WritePngStream(const TImage& image, FILE* file, std::string* problem) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A null info covers both failures, since it is only requested once png exists.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    *problem = "out of memory";
    return false;
  }
  // Constructed before setjmp, so a jump back finds it alive and the return destroys it normally.
  std::vector<uint8_t> rgb;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    *problem = "libpng failed to write the file";
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    RowToRgb(image, y, &rgb);
    png_write_row(png, rgb.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool PICTURE_WritePpm(const TImage& image, const char* path, std::string* problem) {
  if (!Usable(image, problem)) return false;
  FILE* file = std::fopen(path, "wb");
  if (!file) {
    *problem = std::string("cannot create ") + path;
    return false;
  }
  std::fprintf(file, "P6\n%d %d\n255\n", image.width, image.height);
  std::vector<uint8_t> rgb;
  for (int y = 0; y < image.height; ++y) {
    RowToRgb(image, y, &rgb);
    std::fwrite(rgb.data(), 1, rgb.size(), file);
  }
  bool ok = std::ferror(file) == 0;
  // fclose stands first so the file is closed even after a failed write; it also flushes the
  // buffer, which can fail by itself.
  ok = std::fclose(file) == 0 && ok;
  if (!ok) *problem = std::string("cannot write ") + path;
  return ok;
}

bool PICTURE_WritePng(const TImage& image, const char* path, std::string* problem) {
  if (!Usable(image, problem)) return false;
  FILE* file = std::fopen(path, "wb");
  if (!file) {
    *problem = std::string("cannot create ") + path;
    return false;
  }
  bool ok = WritePngStream(image, file, problem);
  // The file is closed whatever the stream's result, but libpng's reason is kept if there already
  // is one.
  if (std::fclose(file) != 0 && ok) {
    *problem = std::string("cannot write ") + path;
    ok = false;
  }
  return ok;
}
