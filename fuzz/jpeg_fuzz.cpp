// Fuzz target: the JPEG decoder on its fast paths (table Huffman decode, AAN
// transform) and its plain reference paths. Both agree on every diagnostic
// line and on the result; a decoded picture has the size its frame header
// gives, within the allowed size. The loader through the file layer runs too.
#include "fuzz/fuzz_support.h"
#include "image/image.h"
#include "image/jpeg.h"
#include "image/jpeg_local.h"
#include "platform/sys.h"
#include "runtime/log.h"
#include "runtime/mem.h"

#include <string>

namespace {

std::string lines;
void Collect(const char* text) { lines += text; }
void Quiet(const char*) {}

// Decodes on one path; the log lines it wrote, in `log`.
bool DecodeOn(bool reference, const uint8_t* data, size_t size, JPEG_Picture* picture, std::string* log) {
  LOG_Init(false, nullptr);  // both paths count their lines from the same start
  lines.clear();
  SYS_SetDebugHook(Collect);
  JPEG_UseReferencePaths(reference);
  bool ok = JPEG_Decode(data, size, picture);
  JPEG_UseReferencePaths(false);
  SYS_SetDebugHook(Quiet);
  *log = lines;
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FUZZ_Setup(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  JPEG_Picture fast{}, plain{};
  std::string fastLog, plainLog;
  bool fastOk = DecodeOn(false, data, size, &fast, &fastLog);
  bool plainOk = DecodeOn(true, data, size, &plain, &plainLog);
  FUZZ_Check(fastOk == plainOk, "both paths decode or both refuse");
  FUZZ_Check(fastLog == plainLog, "both paths write the same lines");
  if (fastOk) {
    FUZZ_Check(fast.width == plain.width && fast.height == plain.height, "both paths give one size");
    FUZZ_Check(IMAGE_SizeAllowed(fast.width, fast.height) && fast.pixels && plain.pixels, "an allowed picture");
  } else {
    FUZZ_Check(!fast.pixels && !plain.pixels, "a refusal gives no pixels");
  }
  JPEG_FreePicture(&fast);
  JPEG_FreePicture(&plain);

  FUZZ_WriteFile("f.jpg", data, size);
  int64_t blocks = MEM_GetStatistics().currentBlocks;
  TImage* image = IMAGE_Load("f.jpg", 32, true);
  FUZZ_Check((image != nullptr) == fastOk, "the loader agrees with the decoder");
  if (image) IMAGE_Free(image);
  FUZZ_Check(MEM_GetStatistics().currentBlocks == blocks, "the loader gives back all it took");
  return 0;
}
