// Fuzz target: the music wrapper. Any file is loaded as a stream, then as a
// module, or refused with an error box; what loads plays and takes volume
// changes, and the output closes cleanly. The decoders behind the audio layer
// are Debian's (libsndfile, libopenmpt); what is fuzzed is our path to them.
// The output is the offline mixer (no sound device is opened per input), and
// each input that loads is mixed for a block or two.
#include "fuzz/fuzz_support.h"
#include "music/music.h"
#include "platform/sys.h"
#include "platform/audio.h"

#include <cstdlib>

namespace {

int boxes = 0;
void Box(const char*, const char*) { ++boxes; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FUZZ_Setup(argc, argv);
  SYS_SetMessageBoxHook(Box);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FUZZ_WriteFile("f.it", data, size);
  boxes = 0;
  AUDIO_SetOffline(true);
  FUZZ_Check(MUSIC_Init(44100, 0), "the offline output opens");
  bool loaded = MUSIC_Load("f.it");
  FUZZ_Check(loaded == (boxes == 0), "a refusal is one error box");
  if (loaded) {
    MUSIC_Play(0);
    MUSIC_SetVolume(100);
    FUZZ_Check(MUSIC_GetVolume() == 100, "the volume set is the volume read");
    MUSIC_Play(size & 0xFF);
    // Three requests of 64 to 1024 frames, sized by the input: parts of the
    // mixer's 1024-frame blocks, and the next block once one is used up.
    static int16_t block[2 * 1024];
    for (size_t i = 1; i <= 3; ++i) AUDIO_Render(block, 64 + (size * i * 97) % 961);
  }
  MUSIC_Free();
  FUZZ_Check(!MUSIC_On, "the music is off after MUSIC_Free");
  return 0;
}
