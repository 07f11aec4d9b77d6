// Audio output on SDL2: a callback on SDL's audio thread mixes every playing
// channel into float frames, applies the volume and writes the device format.
// An offline output runs the same mixer when AUDIO_Render asks for frames.
#include "platform/audio.h"
#include "platform/files.h"

#include <SDL.h>
#include <libopenmpt/libopenmpt.h>
#include <sndfile.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr int kMaxChannels = 16;              // open streams and modules at once
constexpr int kChunkFrames = 1024;            // frames mixed, decoded or rendered per step
constexpr int kMaxOutputChannels = 2;
constexpr int kMaxFileChannels = 64;          // streams with more channels are refused
constexpr long kMaxModuleBytes = 256L << 20;  // larger module files are refused
constexpr uint32_t kMinRate = 8000, kMaxRate = 192000;  // output rates libopenmpt renders well
constexpr int kMinFileRate = 1000, kMaxFileRate = 384000;  // streams outside are refused
constexpr int kMinDecodeFrames = 64;
constexpr Uint16 kDeviceBufferFrames = 1024;

struct Channel {
  AUDIO_Handle handle = 0;  // 0: the slot is free
  bool playing = false;
  uint32_t flags = 0;
  openmpt_module* module = nullptr;  // module channel
  SNDFILE* file = nullptr;           // stream channel
  int fileChannels = 0;
  SDL_AudioStream* resampler = nullptr;  // file rate to output rate, output channel count
  float* decoded = nullptr;              // kChunkFrames frames of fileChannels samples
  int decodeFrames = 0;                  // frames decoded per step: about kChunkFrames after resampling
  int fileRate = 0;                      // stream frames per second
  bool atStart = true;                   // nothing decoded since the last rewind
  bool drained = false;                  // the decoder reached the end and was flushed
  // A module is rendered in whole blocks of kChunkFrames from its play position,
  // so that its samples do not depend on how the output asks for them.
  float block[kChunkFrames * kMaxOutputChannels];
  int blockFrames = 0;                   // frames rendered into block
  int blockRead = 0;                     // frames of block already mixed
};

struct Output {
  bool open = false;         // between AUDIO_Init and AUDIO_Free
  bool offline = false;      // mixed by AUDIO_Render instead of SDL's device
  bool started = false;      // AUDIO_Start was called (an offline output renders silence before)
  SDL_AudioDeviceID id = 0;  // SDL's device; 0 while closed and for an offline output
  int rate = 0;
  int channels = 0;
  bool eightBits = false;
  int volume = AUDIO_MAX_VOLUME;
  AUDIO_Handle nextHandle = 1;
  Channel slots[kMaxChannels];
  // Scratch buffers of the mixer (audio thread only).
  float mix[kChunkFrames * kMaxOutputChannels];
  float part[kChunkFrames * kMaxOutputChannels];
  float converted[kChunkFrames * kMaxOutputChannels];
};

std::mutex apiMutex;  // serialises the AUDIO_* calls of all threads
struct State {
  Output output;        // changes under apiMutex; what the mixer reads also under SDL's device lock
  bool offlineWanted = false;  // AUDIO_SetOffline: the next AUDIO_Init opens an offline output
  std::string lastLoadError;  // why the last module load failed
};
State g;
std::atomic<uint32_t> callCount{0};

// Keeps SDL's audio thread out of the mixer's state (an offline output mixes
// only under apiMutex, which the caller holds).
void LockMixer() {
  if (!g.output.offline) SDL_LockAudioDevice(g.output.id);
}
void UnlockMixer() {
  if (!g.output.offline) SDL_UnlockAudioDevice(g.output.id);
}

// ---- Channels ---------------------------------------------------------------

// The channel with this handle, or null.
Channel* FindChannel(AUDIO_Handle handle) {
  if (handle == 0) return nullptr;
  for (Channel& channel : g.output.slots)
    if (channel.handle == handle) return &channel;
  return nullptr;
}

// An unused channel slot, or null when all are taken.
Channel* FreeSlot() {
  for (Channel& channel : g.output.slots)
    if (channel.handle == 0) return &channel;
  return nullptr;
}

// Next handle; never 0, and not reused while the program runs (short of 2^32).
AUDIO_Handle NewHandle() {
  AUDIO_Handle handle = g.output.nextHandle++;
  if (g.output.nextHandle == 0) g.output.nextHandle = 1;
  return handle;
}

// Frees what a channel holds and marks its slot unused.
void ReleaseChannel(Channel& channel) {
  if (channel.module) openmpt_module_destroy(channel.module);
  if (channel.file) sf_close(channel.file);
  if (channel.resampler) SDL_FreeAudioStream(channel.resampler);
  std::free(channel.decoded);
  channel = Channel{};
}

// Puts a finished channel into its slot where the mixer sees it.
AUDIO_Handle PublishChannel(Channel* slot, Channel& channel) {
  channel.handle = NewHandle();
  LockMixer();
  *slot = channel;
  UnlockMixer();
  return channel.handle;
}

// Loop and ramping of a module channel from its flags.
void ApplyModuleFlags(Channel& channel) {
  openmpt_module_set_repeat_count(channel.module, (channel.flags & AUDIO_SAMPLE_LOOP) ? -1 : 0);
  openmpt_module_set_render_param(channel.module, OPENMPT_MODULE_RENDER_VOLUMERAMPING_STRENGTH,
                                  (channel.flags & AUDIO_MUSIC_RAMP) ? -1 : 0);
}

// Whole file in a malloc'd buffer (the caller frees it); null when missing, empty,
// unreadable or larger than kMaxModuleBytes.
void* ReadModuleFile(const char* fileName, size_t* size) {
  std::string reason;
  size_t length = 0;
  int file = FILES_OpenToRead(fileName, &reason, &length);
  if (file < 0) {
    g.lastLoadError = std::string(fileName) + ": " + reason;
    return nullptr;
  }
  void* data = nullptr;
  if (length > 0 && length <= static_cast<size_t>(kMaxModuleBytes)) {
    data = std::malloc(length);
    size_t done = 0;
    while (data && done < length) {
      ssize_t got = read(file, static_cast<char*>(data) + done, length - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    if (data && done != length) {
      std::free(data);
      data = nullptr;
    }
  }
  close(file);
  if (!data) g.lastLoadError = std::string(fileName) + (length == 0 ? " is empty" : " cannot be read whole");
  *size = data ? length : 0;
  return data;
}

uint32_t Le32(const uint8_t* at) {
  return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24);
}
uint32_t Le16(const uint8_t* at) { return at[0] | (at[1] << 8); }

// Frames of a stream at `fileRate` decoded per step: a low-rate file resampled
// to the output rate must not turn one step into a huge buffer.
int DecodeFrames(int fileRate) {
  long frames = static_cast<long>(kChunkFrames) * fileRate / g.output.rate;
  if (frames < kMinDecodeFrames) return kMinDecodeFrames;
  return frames > kChunkFrames ? kChunkFrames : static_cast<int>(frames);
}

// ---- Mixer (audio thread, under SDL's device lock) ---------------------------

// Back to the beginning of the file, dropping what the resampler holds.
void RewindStream(Channel& channel) {
  sf_seek(channel.file, 0, SEEK_SET);
  SDL_AudioStreamClear(channel.resampler);
  channel.atStart = true;
  channel.drained = false;
}

// Maps `frames` decoded frames to the output's channel count in output.converted.
void ConvertChannels(const Channel& channel, int frames) {
  const int in = channel.fileChannels;
  const float* source = channel.decoded;
  float* target = g.output.converted;
  for (int i = 0; i < frames; ++i, source += in) {
    if (g.output.channels == 1) {
      float sum = 0;
      for (int c = 0; c < in; ++c) sum += source[c];
      *target++ = sum / static_cast<float>(in);
    } else {
      *target++ = source[0];
      *target++ = in > 1 ? source[1] : source[0];
    }
  }
}

// Decodes one chunk into the resampler; at the end rewinds (loop) or flushes.
void DecodeChunk(Channel& channel) {
  sf_count_t frames = sf_readf_float(channel.file, channel.decoded, channel.decodeFrames);
  if (frames > 0) {
    ConvertChannels(channel, static_cast<int>(frames));
    // A resampler that takes nothing more (out of memory) ends the stream.
    channel.drained = SDL_AudioStreamPut(channel.resampler, g.output.converted,
                                         static_cast<int>(frames) * g.output.channels * static_cast<int>(sizeof(float))) != 0;
    channel.atStart = false;
    return;
  }
  if ((channel.flags & AUDIO_SAMPLE_LOOP) && !channel.atStart) {
    sf_seek(channel.file, 0, SEEK_SET);
    channel.atStart = true;
    return;
  }
  SDL_AudioStreamFlush(channel.resampler);
  channel.drained = true;
}

// Resampled stream frames into `target`; fewer than asked once it has ended.
int RenderStream(Channel& channel, float* target, int frames) {
  const int frameBytes = g.output.channels * static_cast<int>(sizeof(float));
  const int wanted = frames * frameBytes;
  while (!channel.drained && SDL_AudioStreamAvailable(channel.resampler) < wanted) DecodeChunk(channel);
  int got = SDL_AudioStreamGet(channel.resampler, target, wanted);
  return got > 0 ? got / frameBytes : 0;
}

// Renders the module's next block; 0 frames once the song has ended.
void RenderBlock(Channel& channel) {
  size_t count = kChunkFrames;
  size_t got = g.output.channels == 1
                   ? openmpt_module_read_float_mono(channel.module, g.output.rate, count, channel.block)
                   : openmpt_module_read_interleaved_float_stereo(channel.module, g.output.rate, count, channel.block);
  channel.blockFrames = static_cast<int>(got);
  channel.blockRead = 0;
}

// Drops what the module rendered ahead (after a change of position).
void DropBlock(Channel& channel) { channel.blockFrames = channel.blockRead = 0; }

// Module frames into `target`, taken from its blocks; fewer than asked once the
// song has ended.
int RenderModule(Channel& channel, float* target, int frames) {
  const int width = g.output.channels;
  int done = 0;
  while (done < frames) {
    if (channel.blockRead == channel.blockFrames) {
      RenderBlock(channel);
      if (channel.blockFrames == 0) break;
    }
    int take = std::min(frames - done, channel.blockFrames - channel.blockRead);
    std::memcpy(target + done * width, channel.block + channel.blockRead * width,
                sizeof(float) * static_cast<size_t>(take * width));
    channel.blockRead += take;
    done += take;
  }
  return done;
}

// Adds every playing channel into output.mix; a channel that ends stops playing.
void MixChannels(int frames) {
  const int samples = frames * g.output.channels;
  std::memset(g.output.mix, 0, sizeof(float) * static_cast<size_t>(samples));
  for (Channel& channel : g.output.slots) {
    if (channel.handle == 0 || !channel.playing) continue;
    int got = channel.module ? RenderModule(channel, g.output.part, frames)
                             : RenderStream(channel, g.output.part, frames);
    for (int i = 0; i < got * g.output.channels; ++i) g.output.mix[i] += g.output.part[i];
    if (got < frames) channel.playing = false;
  }
}

// Writes output.mix at the current volume in the device's sample format.
void WriteSamples(Uint8* target, int frames) {
  const float gain = static_cast<float>(g.output.volume) / static_cast<float>(AUDIO_MAX_VOLUME);
  const int samples = frames * g.output.channels;
  for (int i = 0; i < samples; ++i) {
    float value = g.output.mix[i] * gain;
    value = value > 1.0f ? 1.0f : (value < -1.0f ? -1.0f : value);
    if (g.output.eightBits) {
      target[i] = static_cast<Uint8>(128 + std::lrint(value * 127.0f));
    } else {
      Sint16 sample = static_cast<Sint16>(std::lrint(value * 32767.0f));
      std::memcpy(target + 2 * i, &sample, sizeof(sample));
    }
  }
}

// Bytes of one output frame.
int FrameBytes() { return g.output.channels * (g.output.eightBits ? 1 : 2); }

// Mixes `frames` frames of device samples into `stream`.
void MixFrames(Uint8* stream, uint64_t frames) {
  const int frameBytes = FrameBytes();
  while (frames > 0) {
    int step = frames < kChunkFrames ? static_cast<int>(frames) : kChunkFrames;
    MixChannels(step);
    WriteSamples(stream, step);
    stream += step * frameBytes;
    frames -= static_cast<uint64_t>(step);
  }
}

// SDL's audio callback: fills `length` bytes of device samples.
void SDLCALL MixCallback(void*, Uint8* stream, int length) { MixFrames(stream, static_cast<uint64_t>(length / FrameBytes())); }

// ---- Device -------------------------------------------------------------------

// Name of output device `device` for SDL (null: the default); false when unknown.
bool DeviceName(int device, const char** name) {
  *name = nullptr;
  if (device == AUDIO_DEFAULT_DEVICE) return true;
  if (device < 1 || device > SDL_GetNumAudioDevices(0)) return false;
  *name = SDL_GetAudioDeviceName(device - 1, 0);
  return *name != nullptr;
}

// The output's format from the flags.
void SetFormat(uint32_t rate, uint32_t flags) {
  g.output.rate = static_cast<int>(rate);
  g.output.channels = (flags & AUDIO_DEVICE_MONO) ? 1 : 2;
  g.output.eightBits = (flags & AUDIO_DEVICE_8BITS) != 0;
  g.output.volume = AUDIO_MAX_VOLUME;
}

// Opens the SDL device, paused, in the format the flags ask for.
bool OpenOutput(int device, uint32_t rate, uint32_t flags) {
  const char* name = nullptr;
  if (!DeviceName(device, &name)) return false;
  SetFormat(rate, flags);
  SDL_AudioSpec wanted{};
  wanted.freq = g.output.rate;
  wanted.format = g.output.eightBits ? AUDIO_U8 : AUDIO_S16SYS;
  wanted.channels = static_cast<Uint8>(g.output.channels);
  wanted.samples = kDeviceBufferFrames;
  wanted.callback = MixCallback;
  // No allowed changes: SDL converts to whatever the hardware takes.
  g.output.id = SDL_OpenAudioDevice(name, 0, &wanted, nullptr, 0);
  return g.output.id != 0;
}

}  // namespace

bool AUDIO_Init(int device, uint32_t rate, uint32_t flags) {
  std::lock_guard<std::mutex> lock(apiMutex);
  ++callCount;
  if (g.output.open || rate < kMinRate || rate > kMaxRate) return false;
  g.output.started = false;
  if (g.offlineWanted) {
    SetFormat(rate, flags);
    g.output.offline = g.output.open = true;
    return true;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  if (OpenOutput(device, rate, flags)) {
    g.output.open = true;
    return true;
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return false;
}

bool AUDIO_Start() {
  std::lock_guard<std::mutex> lock(apiMutex);
  ++callCount;
  if (!g.output.open) return false;
  g.output.started = true;
  if (!g.output.offline) SDL_PauseAudioDevice(g.output.id, 0);
  return true;
}

AUDIO_Handle AUDIO_StreamCreateFile(const char* fileName, uint32_t flags) {
  std::lock_guard<std::mutex> lock(apiMutex);
  ++callCount;
  Channel* slot = g.output.open && fileName ? FreeSlot() : nullptr;
  if (!slot) return 0;
  Channel channel;
  channel.flags = flags;
  SF_INFO info{};
  // A FIFO or a device would block the reader: only regular files.
  if (FILES_CheckReadable(fileName).empty()) channel.file = sf_open(fileName, SFM_READ, &info);
  if (channel.file && info.channels >= 1 && info.channels <= kMaxFileChannels && info.samplerate >= kMinFileRate &&
      info.samplerate <= kMaxFileRate) {
    channel.fileChannels = info.channels;
    channel.fileRate = info.samplerate;
    channel.decodeFrames = DecodeFrames(info.samplerate);
    channel.resampler = SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(g.output.channels), info.samplerate,
                                           AUDIO_F32SYS, static_cast<Uint8>(g.output.channels), g.output.rate);
    channel.decoded = static_cast<float*>(std::malloc(sizeof(float) * kChunkFrames * static_cast<size_t>(info.channels)));
  }
  if (!channel.resampler || !channel.decoded) {
    ReleaseChannel(channel);
    return 0;
  }
  return PublishChannel(slot, channel);
}

std::string AUDIO_ModuleCutShort(const uint8_t* data, size_t size) {
  if (size < 0xC0 || std::memcmp(data, "IMPM", 4) != 0) return "";
  uint64_t orders = Le16(data + 0x20), instruments = Le16(data + 0x22), samples = Le16(data + 0x24),
           patterns = Le16(data + 0x26);
  uint64_t table = 0xC0 + orders;
  auto ends = [&](uint64_t end) { return "the file ends at byte " + std::to_string(size) + ", " + std::to_string(end); };
  if (table + (instruments + samples + patterns) * 4 > size)
    return ends(table + (instruments + samples + patterns) * 4) + " are needed for its tables";
  for (uint64_t i = 0; i < samples; ++i) {
    uint64_t header = Le32(data + table + (instruments + i) * 4);
    if (header == 0) continue;
    if (header + 0x50 > size) return ends(header + 0x50) + " are needed for sample " + std::to_string(i + 1);
    const uint8_t* h = data + header;
    uint32_t sampleFlags = h[0x12];
    if (!(sampleFlags & 1) || (sampleFlags & 8)) continue;  // no data, or compressed (length unknown)
    uint64_t bytes = uint64_t{Le32(h + 0x30)} * ((sampleFlags & 2) ? 2 : 1) * ((sampleFlags & 4) ? 2 : 1);
    uint64_t end = Le32(h + 0x48) + bytes;
    if (end > size) return ends(end) + " are needed for sample " + std::to_string(i + 1);
  }
  for (uint64_t i = 0; i < patterns; ++i) {
    uint64_t at = Le32(data + table + (instruments + samples + i) * 4);
    if (at == 0) continue;
    uint64_t end = at + 8 + (at + 2 <= size ? Le16(data + at) : 0);
    if (end > size) return ends(end) + " are needed for pattern " + std::to_string(i);
  }
  return "";
}

std::string AUDIO_LastLoadError() {
  std::lock_guard<std::mutex> lock(apiMutex);
  return g.lastLoadError;
}

AUDIO_Handle AUDIO_MusicLoad(const char* fileName, uint32_t flags) {
  std::lock_guard<std::mutex> lock(apiMutex);
  ++callCount;
  g.lastLoadError.clear();
  Channel* slot = g.output.open && fileName ? FreeSlot() : nullptr;
  if (!slot) {
    g.lastLoadError = "the sound output is not open";
    return 0;
  }
  size_t size = 0;
  void* data = ReadModuleFile(fileName, &size);
  if (!data) return 0;
  std::string cut = AUDIO_ModuleCutShort(static_cast<const uint8_t*>(data), size);
  if (!cut.empty()) {
    g.lastLoadError = std::string(fileName) + " is cut short: " + cut;
    std::free(data);
    return 0;
  }
  Channel channel;
  channel.flags = flags;
  // libopenmpt would otherwise play every subsong through once at load to
  // learn their lengths (5 of the production module's 6 ms); a seek then
  // finds its place on its own, a fraction of a millisecond later.
  const openmpt_module_initial_ctl loadControls[] = {{"load.skip_subsongs_init", "1"}, {nullptr, nullptr}};
  channel.module = openmpt_module_create_from_memory2(data, size, openmpt_log_func_silent, nullptr,
                                                      openmpt_error_func_ignore, nullptr, nullptr, nullptr,
                                                      loadControls);
  std::free(data);
  if (!channel.module) {
    g.lastLoadError = std::string(fileName) + " is no module that libopenmpt can read";
    return 0;
  }
  ApplyModuleFlags(channel);
  return PublishChannel(slot, channel);
}

bool AUDIO_StreamPlay(AUDIO_Handle stream, bool flush, uint32_t flags) {
  std::lock_guard<std::mutex> lock(apiMutex);
  ++callCount;
  Channel* channel = FindChannel(stream);
  if (!channel || !channel->file) return false;
  LockMixer();
  if (flush || channel->drained) RewindStream(*channel);
  channel->flags = flags;
  channel->playing = true;
  UnlockMixer();
  return true;
}

bool AUDIO_MusicPlay(AUDIO_Handle music, uint32_t position, int32_t flags) {
  std::lock_guard<std::mutex> lock(apiMutex);
  ++callCount;
  Channel* channel = FindChannel(music);
  if (!channel || !channel->module) return false;
  LockMixer();
  if (flags != AUDIO_KEEP_FLAGS) {
    channel->flags = static_cast<uint32_t>(flags);
    ApplyModuleFlags(*channel);
  }
  if (position != AUDIO_KEEP_POSITION) {
    openmpt_module_set_position_order_row(channel->module, static_cast<int32_t>(position & 0xFFFF),
                                          static_cast<int32_t>(position >> 16));
    DropBlock(*channel);
  }
  channel->playing = true;
  UnlockMixer();
  return true;
}

bool AUDIO_ChannelSeek(AUDIO_Handle handle, double seconds) {
  std::lock_guard<std::mutex> lock(apiMutex);
  ++callCount;
  Channel* channel = FindChannel(handle);
  if (!channel || !(seconds >= 0.0) || seconds > 1e7) return false;
  LockMixer();
  if (channel->module) {
    openmpt_module_set_position_seconds(channel->module, seconds);
    DropBlock(*channel);
  } else {
    auto frame = static_cast<sf_count_t>(seconds * channel->fileRate);
    if (sf_seek(channel->file, frame, SEEK_SET) < 0) sf_seek(channel->file, 0, SEEK_END);
    SDL_AudioStreamClear(channel->resampler);
    channel->atStart = frame == 0;
    channel->drained = false;
  }
  UnlockMixer();
  return true;
}

bool AUDIO_ChannelSeekExact(AUDIO_Handle handle, double seconds) {
  if (!AUDIO_ChannelSeek(handle, seconds)) return false;
  std::lock_guard<std::mutex> lock(apiMutex);
  Channel* channel = FindChannel(handle);
  if (!channel || !channel->module) return false;
  LockMixer();
  // The module stands at the start of a row: the one that holds the time, or,
  // when the time lies on a row's start, sometimes the next one; then it goes
  // back a little further until the row starts at or before the time. What
  // lies between is rendered and dropped, a block at a time.
  double rowStart = openmpt_module_get_position_seconds(channel->module);
  for (double back = 0.001; rowStart > seconds && back < 60.0; back *= 4.0)
    rowStart = openmpt_module_set_position_seconds(channel->module, std::max(0.0, seconds - back));
  auto skip = static_cast<int64_t>(std::llround((seconds - rowStart) * g.output.rate));
  while (skip > 0) {
    size_t count = static_cast<size_t>(std::min<int64_t>(skip, kChunkFrames));
    size_t got = g.output.channels == 1
                     ? openmpt_module_read_float_mono(channel->module, g.output.rate, count, channel->block)
                     : openmpt_module_read_interleaved_float_stereo(channel->module, g.output.rate, count, channel->block);
    if (got == 0) break;
    skip -= static_cast<int64_t>(got);
  }
  DropBlock(*channel);
  UnlockMixer();
  return true;
}

bool AUDIO_ChannelPause(AUDIO_Handle handle) {
  std::lock_guard<std::mutex> lock(apiMutex);
  ++callCount;
  Channel* channel = FindChannel(handle);
  if (!channel) return false;
  LockMixer();
  channel->playing = false;
  UnlockMixer();
  return true;
}

bool AUDIO_ChannelPosition(AUDIO_Handle handle, double* seconds, int32_t* order, int32_t* row) {
  std::lock_guard<std::mutex> lock(apiMutex);
  Channel* channel = FindChannel(handle);
  if (!channel || !channel->module) return false;
  LockMixer();
  // The module has rendered its block ahead; the frames not yet mixed come off.
  double ahead = g.output.rate > 0 ? static_cast<double>(channel->blockFrames - channel->blockRead) / g.output.rate : 0.0;
  *seconds = openmpt_module_get_position_seconds(channel->module) - ahead;
  *order = openmpt_module_get_current_order(channel->module);
  *row = openmpt_module_get_current_row(channel->module);
  UnlockMixer();
  return true;
}

int AUDIO_GetVolume() {
  std::lock_guard<std::mutex> lock(apiMutex);
  ++callCount;
  if (!g.output.open) return -1;
  LockMixer();
  int volume = g.output.volume;
  UnlockMixer();
  return volume;
}

bool AUDIO_SetVolume(int volume) {
  std::lock_guard<std::mutex> lock(apiMutex);
  ++callCount;
  if (!g.output.open || volume < 0 || volume > AUDIO_MAX_VOLUME) return false;
  LockMixer();
  g.output.volume = volume;
  UnlockMixer();
  return true;
}

bool AUDIO_Free() {
  std::lock_guard<std::mutex> lock(apiMutex);
  ++callCount;
  if (!g.output.open) return false;
  if (!g.output.offline) {
    SDL_CloseAudioDevice(g.output.id);  // the mixer has stopped when this returns
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  g.output.id = 0;
  g.output.open = g.output.offline = g.output.started = false;
  for (Channel& channel : g.output.slots)
    if (channel.handle != 0) ReleaseChannel(channel);
  return true;
}

void AUDIO_SetOffline(bool offline) {
  std::lock_guard<std::mutex> lock(apiMutex);
  g.offlineWanted = offline;
}

bool AUDIO_Render(void* target, uint64_t frames) {
  std::lock_guard<std::mutex> lock(apiMutex);
  if (!g.output.open || !g.output.offline || (!target && frames > 0)) return false;
  auto* bytes = static_cast<Uint8*>(target);
  if (g.output.started) MixFrames(bytes, frames);
  else std::memset(bytes, g.output.eightBits ? 128 : 0, frames * static_cast<uint64_t>(FrameBytes()));
  return true;
}

bool AUDIO_GetFormat(uint32_t* rate, int* channels, int* bits) {
  std::lock_guard<std::mutex> lock(apiMutex);
  if (!g.output.open) return false;
  *rate = static_cast<uint32_t>(g.output.rate);
  *channels = g.output.channels;
  *bits = g.output.eightBits ? 8 : 16;
  return true;
}

uint32_t AUDIO_CallCount() { return callCount.load(); }
