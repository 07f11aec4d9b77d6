// Music playback over the audio layer of platform/.
#include "music/music.h"
#include "platform/audio.h"
#include "runtime/log.h"

#include <string>

std::atomic<bool> MUSIC_On{false};

namespace {

// Channel flags the production asks for: streams load plain and play looped;
// modules load with volume ramping and looped; a module keeps its flags at play.
constexpr uint32_t kStreamLoadFlags = 0;
constexpr uint32_t kStreamPlayFlags = AUDIO_SAMPLE_LOOP;
constexpr uint32_t kModuleLoadFlags = AUDIO_MUSIC_RAMP | AUDIO_SAMPLE_LOOP;

struct State {
  AUDIO_Handle streamHandle = 0;  // non-zero when the file was loaded as a stream
  AUDIO_Handle moduleHandle = 0;  // non-zero when the file was loaded as a module
};
State g;

}  // namespace

bool MUSIC_Init(int rate, int flags) {
  LOG_Begin("Initializing MUSIC System");
  if (!AUDIO_Init(AUDIO_DEFAULT_DEVICE, static_cast<uint32_t>(rate), static_cast<uint32_t>(flags))) {
    LOG_Error("Could not initialize sound device");
    return false;
  }
  AUDIO_Start();
  MUSIC_On = true;
  LOG_End();
  return true;
}

bool MUSIC_Load(const char* fileName) {
  if (!MUSIC_On) return true;
  LOG_Begin("Loading module %s", fileName);
  g.moduleHandle = 0;
  g.streamHandle = AUDIO_StreamCreateFile(fileName, kStreamLoadFlags);
  if (g.streamHandle == 0) {
    g.moduleHandle = AUDIO_MusicLoad(fileName, kModuleLoadFlags);
    if (g.moduleHandle == 0) {
      std::string reason = AUDIO_LastLoadError();
      if (!reason.empty()) LOG_Reason("%s", reason.c_str());
      LOG_Error("Could not load module %s", fileName);
      return false;
    }
  }
  LOG_Message("Module %s loaded OK!", fileName);
  LOG_End();
  return true;
}

void MUSIC_Play(uint32_t position) {
  if (!MUSIC_On) return;
  if (g.streamHandle != 0) AUDIO_StreamPlay(g.streamHandle, false, kStreamPlayFlags);
  // After a stream the module handle is 0 and the audio layer refuses the call.
  AUDIO_MusicPlay(g.moduleHandle, position, AUDIO_KEEP_FLAGS);
}

void MUSIC_PlayFrom(double seconds) {
  if (!MUSIC_On) return;
  if (!(seconds > 0.0)) {
    MUSIC_Play(0);
    return;
  }
  // Placed before it plays, so that not one block sounds from the beginning.
  if (g.streamHandle != 0 && AUDIO_ChannelSeek(g.streamHandle, seconds))
    AUDIO_StreamPlay(g.streamHandle, false, kStreamPlayFlags);
  if (g.moduleHandle != 0 && AUDIO_ChannelSeek(g.moduleHandle, seconds))
    AUDIO_MusicPlay(g.moduleHandle, AUDIO_KEEP_POSITION, AUDIO_KEEP_FLAGS);
}

void MUSIC_Seek(double seconds) {
  if (!MUSIC_On) return;
  if (g.streamHandle != 0) AUDIO_ChannelSeek(g.streamHandle, seconds < 0.0 ? 0.0 : seconds);
  if (g.moduleHandle != 0) AUDIO_ChannelSeekExact(g.moduleHandle, seconds < 0.0 ? 0.0 : seconds);
}

void MUSIC_Pause() {
  if (!MUSIC_On) return;
  if (g.streamHandle != 0) AUDIO_ChannelPause(g.streamHandle);
  if (g.moduleHandle != 0) AUDIO_ChannelPause(g.moduleHandle);
}

void MUSIC_Resume() {
  if (!MUSIC_On) return;
  if (g.streamHandle != 0) AUDIO_StreamPlay(g.streamHandle, false, kStreamPlayFlags);
  if (g.moduleHandle != 0) AUDIO_MusicPlay(g.moduleHandle, AUDIO_KEEP_POSITION, AUDIO_KEEP_FLAGS);
}

bool MUSIC_Position(double* seconds, int32_t* order, int32_t* row) {
  return MUSIC_On && g.moduleHandle != 0 && AUDIO_ChannelPosition(g.moduleHandle, seconds, order, row);
}

int MUSIC_GetVolume() {
  if (!MUSIC_On) return 0;
  int volume = AUDIO_GetVolume();
  return volume < 0 ? 0 : volume;
}

void MUSIC_SetVolume(int volume) {
  if (MUSIC_On) AUDIO_SetVolume(volume);
}

void MUSIC_Free() {
  if (!MUSIC_On) return;
  MUSIC_On = false;
  AUDIO_Free();
  g.streamHandle = 0;
  g.moduleHandle = 0;
}
