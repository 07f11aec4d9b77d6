// Fuzz target for one picture reader, chosen by FUZZ_IMAGE_EXTENSION ("gif",
// "tga", "bmp"): the file loads through IMAGE_Load as 32 bits flipped and at
// the reader's own depth, or is refused; a picture has an allowed size, the
// depth asked for and whole rows, and nothing stays allocated after it. A GIF
// is also read by the classic decoder, which must give the same pixels.
#include "fuzz/fuzz_support.h"
#include "image/gif.h"
#include "image/image.h"
#include "runtime/mem.h"

#include <cstring>
#include <string>

namespace {

const std::string kName = std::string("f.") + FUZZ_IMAGE_EXTENSION;

void LoadAs(int32_t wanted, bool flip) {
  int64_t blocks = MEM_GetStatistics().currentBlocks;
  TImage* image = IMAGE_Load(kName.c_str(), wanted, flip);
  if (image) {
    FUZZ_Check(IMAGE_SizeAllowed(image->width, image->height), "an allowed size");
    FUZZ_Check(image->bitsPerPixel == wanted, "the depth asked for");
    FUZZ_Check(image->bytesPerRow == image->width * ((wanted + 1) / 8), "whole rows");
    FUZZ_Check(image->bits != nullptr && (wanted != 8 || image->palette != nullptr), "pixels and palette");
    // Touch the first and last byte: the rows must all be there.
    volatile uint8_t edge = image->bits[0];
    edge = image->bits[static_cast<size_t>(image->bytesPerRow) * static_cast<size_t>(image->height) - 1];
    (void)edge;
    IMAGE_Free(image);
  }
  FUZZ_Check(MEM_GetStatistics().currentBlocks == blocks, "the reader gives back all it took");
}

// The fast GIF decoder and the classic one agree on every file.
void CompareGifDecoders() {
  TImage* fast = IMAGE_Load(kName.c_str(), 8, false);
  GIF_UseReferenceDecoder(true);
  TImage* classic = IMAGE_Load(kName.c_str(), 8, false);
  GIF_UseReferenceDecoder(false);
  FUZZ_Check((fast == nullptr) == (classic == nullptr), "both decoders load or both refuse");
  if (fast && classic)
    FUZZ_Check(std::memcmp(fast->bits, classic->bits, static_cast<size_t>(fast->width) * fast->height) == 0,
               "both decoders give the same pixels");
  IMAGE_Free(fast);
  IMAGE_Free(classic);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FUZZ_Setup(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FUZZ_WriteFile(kName.c_str(), data, size);
  LoadAs(32, true);
  LoadAs(std::strcmp(FUZZ_IMAGE_EXTENSION, "gif") == 0 ? 8 : 24, false);
  if (std::strcmp(FUZZ_IMAGE_EXTENSION, "gif") == 0) CompareGifDecoders();
  return 0;
}
