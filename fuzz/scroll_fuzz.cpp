// Fuzz target: the scroll text and its bitmap font. Input: two bytes giving
// the text's length n, n bytes of text ("texte.txt"), and the font picture
// ("font\avant.gif") in the rest. The text splits into at most 400 counted
// lines of at most 32 characters each; with a font that loads, the scene
// scrolls the whole text on a small view at any pace, and gives back all it took.
#include "fuzz/fuzz_support.h"
#include "guio/timeline.h"
#include "runtime/mem.h"
#include "runtime/settings.h"
#include "scenes/scroll.h"
#include "video/view.h"

#include <filesystem>
#include <vector>

namespace {

constexpr int kWidth = 200, kHeight = 150;
std::vector<uint32_t> pixels(kWidth * kHeight);
View* view = nullptr;

void CheckLines(const uint8_t* text, int32_t size) {
  static char lines[SCROLL_MAX_LINES + 1][SCROLL_LINE_CHARS + 1];
  int32_t count = SCROLL_ParseText(reinterpret_cast<const char*>(text), size, lines);
  FUZZ_Check(count >= 0 && count <= SCROLL_MAX_LINES, "at most 400 lines are counted");
  int32_t feeds = 0;
  for (int32_t i = 0; i < size && text[i] != '^'; ++i) feeds += text[i] == '\n';
  FUZZ_Check(count == (feeds < SCROLL_MAX_LINES ? feeds : SCROLL_MAX_LINES), "a line for each line feed");
  for (const auto& line : lines) FUZZ_Check(line[SCROLL_LINE_CHARS] == 0, "every line ends in its entry");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FUZZ_Setup(argc, argv);
  std::filesystem::create_directories("font");
  view = VIEW_Create(kWidth, kHeight, kWidth / 2, kHeight / 2, kWidth, pixels.data());
  VIEW_SetCurrent(view);
  GBL_AltScrollText = false;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t textSize = data[0] | data[1] << 8;
  if (textSize > size - 2) textSize = size - 2;
  const uint8_t* text = data + 2;
  CheckLines(text, static_cast<int32_t>(textSize));
  FUZZ_WriteFile("texte.txt", text, textSize);
  FUZZ_WriteFile("font/avant.gif", text + textSize, size - 2 - textSize);
  int64_t blocks = MEM_GetStatistics().currentBlocks;
  if (SCROLL_Init()) {
    // Through the whole text and past it, in big and small steps.
    for (float seconds : {0.0f, 0.05f, 0.1f, 0.85f, 3.0f, 17.5f, 99.0f, 400.0f, 1e6f}) {
      GUIO_Seconds = seconds;
      SCROLL_Scene1(0.0f);
    }
    SCROLL_Restart();
    SCROLL_Scene1(0.0f);
    SCROLL_Close();
  }
  FUZZ_Check(MEM_GetStatistics().currentBlocks == blocks, "the scene gives back all it took");
  GUIO_Seconds = 0.0f;
  return 0;
}
