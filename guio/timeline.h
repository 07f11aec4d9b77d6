// GUIO timeline runtime: the registry of public functions and the timeline of
// base sequences, layer sequences and actions that GUIO_Run plays against the
// tick count, calling each due public function with the elapsed fraction of
// its entry and presenting every frame.
// Depends on: runtime (log, list, globals, cpu), platform (clock, names).
#pragma once
#include "runtime/list.h"

#include <cstdint>

constexpr int GUIO_NAME_SIZE = 256;  // 255 characters and the terminator

// A public function's routine: takes the elapsed fraction of its entry.
using GUIO_Callback = void (*)(float fraction);

// A registry record: a name matched ignoring case, and its routine.
struct PublicFunction {
  char name[GUIO_NAME_SIZE];
  GUIO_Callback callback;
};

// One timeline entry (base sequence, layer sequence or action); milliseconds.
struct GUIO_Entry {
  int32_t start, end, scale, duration, delay;
  GUIO_Callback callback;
};

// What the timeline needs from subsystems that live above it; the shell fills
// these in. Any slot left null does nothing.
struct GUIO_Hooks {
  void (*presentFrame)();                           // FRAME_Present, once per frame
  void (*startMusic)();                             // MUSIC_Play from position 0, at the run's start
  bool (*currentFrame)(uint32_t** bits, int32_t* pixels);  // GBL_Bits and GBL_Pixels of the current view
};

// Seconds of real time elapsed while timelines ran, summed over the program's life.
extern float GUIO_Seconds;

// Installs the hooks (null clears them). Called by the shell before GUIO_Run; tests too.
void GUIO_SetHooks(const GUIO_Hooks* hooks);
// Sets the module up, registers "NOTHING" and measures the CPU speed (once).
void GUIO_Init();
// Registers a public function (names of more than 255 characters are cut).
void GUIO_AddPublicFunction(GUIO_Callback callback, const char* name);
// The first registered function of that name after "NOTHING", else "NOTHING".
const PublicFunction* GUIO_FindPublicFunction(const char* name);
// True when two names are equal ignoring the case of ASCII letters.
bool GUIO_SameName(const char* a, const char* b);
// Plays the timeline until its end or until GBL_Quit is set.
void GUIO_Run();
// One frame of the timeline without presenting it: the time moves on by
// `delta` ms (GUIO_Seconds too), then the due actions and the running base and
// layer sequences are called. GUIO_Run's frames; the edit mode steps with it.
void GUIO_PlayFrame(uint32_t delta);
// Empties the timelines (entries, time, end, last base start, start offset) so
// that a script can be parsed afresh; the registry stays. Used by the edit mode.
void GUIO_ClearTimeline();
// Sets the timeline's time and whether it counts as running (the edit mode's
// own loop plays in place of GUIO_Run).
void GUIO_SetNow(int32_t milliseconds, bool playing);
// Called around every call of an entry's routine: with false before, with true
// after (null removes it). The per-entry profile listens here.
using GUIO_CallObserver = void (*)(const GUIO_Entry* entry, bool done);
void GUIO_SetCallObserver(GUIO_CallObserver observer);
// Frees the registry, the timelines and the script text (once).
void GUIO_Close();

// Timeline building, called by the script parser (times in milliseconds).
// Base sequence after the previous ones: scale a, duration b (a when b is 0), delay c.
GUIO_Entry GUIO_AppendBase(GUIO_Callback callback, int32_t a, int32_t b, int32_t c);
// Layer sequence `layer`, t after the last base start; a, b, c as for a base sequence.
GUIO_Entry GUIO_InsertLayerEntry(GUIO_Callback callback, uint32_t layer, int32_t t, int32_t a, int32_t b,
                                 int32_t c);
// Action t after the last base start.
GUIO_Entry GUIO_InsertActionEntry(GUIO_Callback callback, int32_t t);
// Time at which the next run begins.
void GUIO_SetStartOffset(int32_t milliseconds);

// A read-only view of the module's state, for the script tool and the tests.
struct GUIO_State {
  bool initialised;
  const List* registry;   // PublicFunction records
  const List* bases;      // GUIO_Entry records
  const List* layers;     // sorted: key slot, then GUIO_Entry
  const List* actions;    // GUIO_Entry records
  int32_t now, timelineEnd, lastBaseStart, startOffset;
  double cpuSpeed;
  bool running;           // GUIO_Run is playing the timeline
};
GUIO_State GUIO_GetState();
