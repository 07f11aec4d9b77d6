// Fuzz target: the configuration file through the INI reader. Any bytes load;
// saving what was loaded and loading it again gives the same settings (the
// screen list up to its end, and its count, as the save writes them), and
// from then on saving and loading is a fixed point of the file's bytes.
#include "fuzz/fuzz_support.h"
#include "runtime/globals.h"
#include "runtime/settings.h"
#include "shell/config.h"
#include "platform/ini.h"

#include <cstring>
#include <string>

namespace {

TConfig LoadFresh() {
  std::memset(&GBL_Config, 0x5A, sizeof(GBL_Config));
  CFG_Load();
  return GBL_Config;
}

// Entries before the one of width 0.
int ListLength(const TConfig& c) {
  int n = 0;
  while (n < CFG_SCREEN_LIST_SIZE && c.Screens[n].width != 0) ++n;
  return n;
}

// The settings every table row holds; the screen list and its count only
// when `withList` (a save rewrites the count as the entries it wrote).
bool SameSettings(const TConfig& a, const TConfig& b, bool withList) {
  for (int row = 0; row < CFG_KEY_COUNT; ++row) {
    const CFG_Key& key = CFG_KEYS[row];
    const char* fa = reinterpret_cast<const char*>(&a) + key.offset;
    const char* fb = reinterpret_cast<const char*>(&b) + key.offset;
    switch (key.kind) {
      case CFG_BOOL:
      case CFG_INT:
        if (std::memcmp(fa, fb, sizeof(int32_t)) != 0) return false;
        break;
      case CFG_BYTE:
        if (*fa != *fb) return false;
        break;
      case CFG_TEXT:
        if (std::strcmp(fa, fb) != 0) return false;
        break;
      case CFG_SCREEN_COUNT:
        if (withList && a.DefaultScreenCount != b.DefaultScreenCount) return false;
        break;
      case CFG_SCREEN_LIST:
        break;
    }
  }
  int n = ListLength(a);
  if (n != ListLength(b)) return false;
  if (withList && n != a.DefaultScreenCount) return false;
  return std::memcmp(a.Screens, b.Screens, sizeof(TScreenEntry) * static_cast<size_t>(n)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FUZZ_Setup(argc, argv);
  GBL_MMXDetected = true;
  // The saves need not reach the disk: fsync would cap the target at a few
  // dozen inputs a second.
  SYS_SetProfileWritesDurable(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FUZZ_WriteFile("tavolen.cfg", data, size);
  TConfig first = LoadFresh();
  CFG_Save();
  TConfig second = LoadFresh();
  FUZZ_Check(SameSettings(first, second, false), "a saved configuration reads back as it was loaded");
  CFG_Save();
  std::string saved = FUZZ_ReadFile("tavolen.cfg");
  TConfig third = LoadFresh();
  FUZZ_Check(SameSettings(second, third, true), "a second save reads back the same");
  CFG_Save();
  FUZZ_Check(FUZZ_ReadFile("tavolen.cfg") == saved, "saving what a save wrote changes nothing");
  return 0;
}
