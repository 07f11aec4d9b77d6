// Audio output standing in for the BASS library: one output device, a few
// channels (decoded streams and tracker modules) mixed into it, and one linear
// 0-255 output volume. Streams (WAV, FLAC, Ogg Vorbis, MP3 and the other formats
// libsndfile reads) are decoded and resampled while they play; modules (IT, XM,
// S3M, MOD and the other formats libopenmpt reads) are rendered by libopenmpt.
// Every call may come from any thread: calls are serialised, and the state that
// the mixer reads on SDL's audio thread only changes under SDL_LockAudioDevice.
// Depends on: SDL2 (audio output), libsndfile, libopenmpt.
#pragma once
#include <string>
#include <cstdint>

// A stream or module channel; 0 is never a valid handle.
using AUDIO_Handle = uint32_t;

// Device flags of AUDIO_Init.
enum : uint32_t {
  AUDIO_DEVICE_8BITS = 1,  // 8-bit output samples instead of 16-bit
  AUDIO_DEVICE_MONO = 2,   // one output channel instead of two
  AUDIO_DEVICE_3D = 4,     // accepted for compatibility; changes nothing
};

// Channel flags of AUDIO_MusicLoad, AUDIO_StreamPlay and AUDIO_MusicPlay.
enum : uint32_t {
  AUDIO_MUSIC_RAMP = 1,   // module: ramp volume changes (fewer clicks)
  AUDIO_SAMPLE_LOOP = 4,  // start again from the beginning at the end
};

constexpr int AUDIO_DEFAULT_DEVICE = -1;  // the system's default output
constexpr int AUDIO_MAX_VOLUME = 255;
constexpr int32_t AUDIO_KEEP_FLAGS = -1;  // AUDIO_MusicPlay: keep the flags given at load
constexpr uint32_t AUDIO_KEEP_POSITION = 0xFFFFFFFFu;  // AUDIO_MusicPlay: play on from where it stands

// Opens output device `device` (AUDIO_DEFAULT_DEVICE, or 1 for the first listed
// output, 2 for the second, ...) at `rate` Hz with the AUDIO_DEVICE_* flags; the
// output stays paused until AUDIO_Start. False when already open, when the rate
// is outside 8000-192000 or when SDL cannot open the device. SDL_AUDIODRIVER
// chooses SDL's driver ("dummy" in headless runs, "disk" to record the output).
bool AUDIO_Init(int device, uint32_t rate, uint32_t flags);
// Starts (or resumes) the output. False when not initialised.
bool AUDIO_Start();
// Opens a sampled sound file as a stream channel (flags: AUDIO_SAMPLE_LOOP).
// 0 when not initialised, when the file cannot be opened or decoded, or when its
// rate is outside 1000-384000 Hz or it has more than 64 channels.
AUDIO_Handle AUDIO_StreamCreateFile(const char* fileName, uint32_t flags);
// Loads a tracker module file as a module channel (flags: AUDIO_MUSIC_RAMP,
// AUDIO_SAMPLE_LOOP). 0 when not initialised or when the file is no module.
AUDIO_Handle AUDIO_MusicLoad(const char* fileName, uint32_t flags);
// Why the last AUDIO_MusicLoad gave 0 ("dunor3.it: No such file or
// directory", "dunor3.it is cut short: ..."); empty after a load that worked.
std::string AUDIO_LastLoadError();
// For an Impulse Tracker module (the file starts with "IMPM"): the first
// pattern or sample that the file's bytes cannot hold, which libopenmpt would
// play as silence without a word; "" when every one fits (and for other formats).
std::string AUDIO_ModuleCutShort(const uint8_t* data, size_t size);
// Plays a stream channel; `flush` starts it again from its beginning; flags as
// for AUDIO_StreamCreateFile replace the channel's. False for a handle that is
// not a stream.
bool AUDIO_StreamPlay(AUDIO_Handle stream, bool flush, uint32_t flags);
// Plays a module channel from `position` (order in the low 16 bits, row in the
// high 16 bits, or AUDIO_KEEP_POSITION) with new flags or AUDIO_KEEP_FLAGS. False for a handle that is not
// a module (0 included).
bool AUDIO_MusicPlay(AUDIO_Handle music, uint32_t position, int32_t flags);
// Moves a playing or paused channel to `seconds` from its beginning (a module
// by its song's timing). False for an unknown handle or a negative time.
bool AUDIO_ChannelSeek(AUDIO_Handle channel, double seconds);
// Moves a module channel to `seconds` to the sample: to the row that holds the
// time, then on by rendering what lies between. False where AUDIO_ChannelSeek
// is false and for a stream channel. The edit mode's jumps call it.
bool AUDIO_ChannelSeekExact(AUDIO_Handle channel, double seconds);
// Stops a channel where it is (AUDIO_MusicPlay or AUDIO_StreamPlay without
// flush resume it). False for an unknown handle.
bool AUDIO_ChannelPause(AUDIO_Handle channel);
// Where a module channel is: the seconds of the next sample to be mixed, and the
// order and row being rendered. False for an unknown handle or a stream.
bool AUDIO_ChannelPosition(AUDIO_Handle channel, double* seconds, int32_t* order, int32_t* row);
// Output volume 0-255 (255 after AUDIO_Init); -1 when not initialised.
int AUDIO_GetVolume();
// Sets the output volume; false when not initialised or outside 0-255.
bool AUDIO_SetVolume(int volume);
// Stops the output, frees every channel and closes the device. False when not
// initialised.
bool AUDIO_Free();

// Number of AUDIO_* calls above made since the program started (tests check that
// nothing calls the audio layer when sound is off).
uint32_t AUDIO_CallCount();

// With true, the following AUDIO_Init opens an offline output: no device, and
// nothing is mixed until AUDIO_Render asks. The capture program sets it first.
void AUDIO_SetOffline(bool offline);
// Offline output: mixes the next `frames` frames of every playing channel at
// the current volume into `target`, in the output's format (AUDIO_GetFormat;
// interleaved, 16-bit signed native order or 8-bit unsigned); silence until
// AUDIO_Start. False when no offline output is open.
bool AUDIO_Render(void* target, uint64_t frames);
// Rate, channel count (1 or 2) and bits per sample (8 or 16) of the open
// output; false when none is open.
bool AUDIO_GetFormat(uint32_t* rate, int* channels, int* bits);
