/*
 * Compares a frame of 32-bit pixels with a stored PNG, both brought to packed RGB rows without
 * padding. GOLDEN_Check either writes the stored picture, when updating, or reads it, converts the
 * frame and counts unequal bytes. A mismatch also saves the frame, and the returned text says
 * where.
 */
#include "tests/support/golden.h"

#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

// The pitch counts pixels, not bytes, and may exceed the width; the padding is dropped. The top
// byte of a pixel is ignored: 0x00FF8040 gives the bytes FF, 80, 40.
std::vector<uint8_t> ToRgb(const uint32_t* pixels, int width, int height, int pitch) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint32_t p = pixels[static_cast<size_t>(y) * pitch + x];
      uint8_t* out = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      out[0] = static_cast<uint8_t>(p >> 16);
      out[1] = static_cast<uint8_t>(p >> 8);
      out[2] = static_cast<uint8_t>(p);
    }
  return rgb;
}

}  // namespace

std::vector<uint8_t> GOLDEN_ReadRgbPng(const std::string& path, int* width, int* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // On failure width and height stay unwritten, so callers set them beforehand.
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  // The format is chosen after the header is read and before the size is computed: PNG_IMAGE_SIZE
  // depends on it, and libpng converts the file's own format to it.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return rgb;
}

bool GOLDEN_Updating() { return std::getenv("TAVOLEN_UPDATE_GOLDEN") != nullptr; }

bool GOLDEN_WritePng(const std::string& path, const uint32_t* pixels, int width, int height, int pitch) {
  std::vector<uint8_t> rgb = ToRgb(pixels, width, height, pitch);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare file name has an empty parent and needs no folder.
  if (!parent.empty()) std::filesystem::create_directories(parent);
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

std::string GOLDEN_Check(const std::string& name, const uint32_t* pixels, int width, int height, int pitch) {
  std::string golden = std::string(TAVOLEN_SOURCE_DIR) + "/tests/golden/" + name + ".png";
  if (GOLDEN_Updating()) return GOLDEN_WritePng(golden, pixels, width, height, pitch) ? "" : "cannot write " + golden;
  int goldenWidth = 0, goldenHeight = 0;
  std::vector<uint8_t> want = GOLDEN_ReadRgbPng(golden, &goldenWidth, &goldenHeight);
  if (want.empty()) return "missing " + golden + " (TAVOLEN_UPDATE_GOLDEN=1 writes it)";
  std::vector<uint8_t> got = ToRgb(pixels, width, height, pitch);
  size_t differing = 0;
  // Bytes are compared only when the sizes agree, since otherwise the index could run past the
  // stored picture. A picture of another size therefore reports 0 bytes, and the two sizes in the
  // text explain the failure.
  if (goldenWidth == width && goldenHeight == height)
    for (size_t i = 0; i < got.size(); ++i) differing += got[i] != want[i];
  if (goldenWidth == width && goldenHeight == height && differing == 0) return "";
  std::string actual = std::string(TAVOLEN_BIN_DIR) + "/golden-actual/" + name + ".png";
  GOLDEN_WritePng(actual, pixels, width, height, pitch);
  return golden + " differs (" + std::to_string(differing) + " bytes, size " + std::to_string(goldenWidth) + "x" +
         std::to_string(goldenHeight) + " vs " + std::to_string(width) + "x" + std::to_string(height) +
         "); the frame is in " + actual;
}
