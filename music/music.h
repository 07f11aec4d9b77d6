// Music playback: one music file (a tracker module or a sampled stream) read from
// the disk, started with the timeline, with a linear 0-255 volume. Every
// operation does nothing while the music system is off (sound switched off, or a
// failed start).
// Depends on: runtime (log), platform/audio.h.
#pragma once
#include <atomic>
#include <cstdint>

// True between a successful MUSIC_Init and MUSIC_Free. Written by the demo thread,
// read by the main thread for the F9 key.
extern std::atomic<bool> MUSIC_On;

// Starts the audio output at `rate` Hz with the device flags `flags` (the
// SoundQuality and SoundFlags settings). Called by the engine start-up when sound
// is on. False, after an error box, when the sound device cannot be opened.
bool MUSIC_Init(int rate, int flags);
// Loads the music file: first as a stream, then as a module. False, after an
// error box, when it is neither; true without doing anything while music is off.
bool MUSIC_Load(const char* fileName);
// Starts playback; a module starts at `position` (order in the low 16 bits, row
// in the high 16 bits). Called with 0 at the start of the timeline.
void MUSIC_Play(uint32_t position);
// Starts playback `seconds` into the music (as MUSIC_Play(0) for 0). The
// engine's music start calls it when TAVOLEN_START asks for a later start.
void MUSIC_PlayFrom(double seconds);
// The edit mode's transport. MUSIC_Seek places the module `seconds` into the
// song to the sample (playing or paused as it was); MUSIC_Pause stops it where
// it is and MUSIC_Resume plays on from there. Nothing while the music is off.
void MUSIC_Seek(double seconds);
void MUSIC_Pause();
void MUSIC_Resume();
// Where the module is: seconds of the next sample mixed, order and row. False
// while the music is off or plays a stream.
bool MUSIC_Position(double* seconds, int32_t* order, int32_t* row);
// Current output volume 0-255; 0 while the music system is off. F9 and
// "GetVolumen" call this (F9 from the main thread).
int MUSIC_GetVolume();
// Sets the output volume 0-255 (nothing while the music system is off). F9 and
// "VolumenDown" call this (F9 from the main thread).
void MUSIC_SetVolume(int volume);
// Stops the music and closes the audio output. Called by the engine teardown.
void MUSIC_Free();
