// What the edit mode needs to know of a timeline besides playing it: an
// outline of every entry as the script placed it (the playing lists lose
// entries as they finish), the names of their public functions, the musical
// time (bar and beat from the tempo in the script's header), and the reading
// of a time typed by an author ("61.44" or "33:1").
// Depends on: guio/timeline.h, runtime (list).
#pragma once
#include "guio/timeline.h"

#include <cstdint>
#include <string>
#include <vector>

enum class GUIO_Kind : char { Base = 'b', Layer = 'l', Action = 'a' };

// One entry of the outline; times in milliseconds.
struct GUIO_OutlineEntry {
  GUIO_Kind kind;
  uint32_t layer;  // layer key; 0 for base sequences and actions
  int32_t start, end, scale, delay;
  GUIO_Callback callback;
  std::string name;  // the public function's registered name
};

// The timeline as loaded: bases in script order, then layers in playing order,
// then actions in script order.
struct GUIO_Outline {
  std::vector<GUIO_OutlineEntry> entries;
  int32_t timelineEnd = 0;
};

// The tempo of a script: beats per minute and beats per bar.
struct GUIO_Tempo {
  double bpm = 120.0;
  int32_t beatsPerBar = 4;
};

// Copies the loaded timeline (call it after GUIO_LoadScript, before it plays).
GUIO_Outline GUIO_TakeOutline();
// The registered name of a routine ("NOTHING" for one not registered).
const char* GUIO_NameOf(GUIO_Callback callback);
// True while the entry's routine is called at `now` (actions: never; they are
// called once when their time has come).
bool GUIO_EntryRunning(const GUIO_OutlineEntry& entry, int32_t now);
// The fraction an entry's routine receives at `now` (0 without a scale).
float GUIO_EntryFraction(const GUIO_OutlineEntry& entry, int32_t now);

// Reads the tempo from the script's text: the first "Tempo N BPM" (in a comment
// or not; case ignored), and the first "N/M" after it on the same line as the
// bar (as in 3/4). False, with the defaults kept (120 BPM, 4/4), when there is none.
bool GUIO_ReadTempo(const char* text, size_t length, GUIO_Tempo* tempo);
// Bar and beat counted from 1 (as musicians count) of a time in milliseconds.
void GUIO_BarBeat(int32_t milliseconds, const GUIO_Tempo& tempo, int32_t* bar, int32_t* beat);
// Milliseconds of one beat (rounded to the nearest).
int32_t GUIO_BeatMilliseconds(const GUIO_Tempo& tempo);
// Reads "SECONDS" (0 or more, decimals allowed) or "BAR:BEAT" (both from 1) into
// milliseconds. False, with *error set, for anything else.
bool GUIO_ParseTime(const char* text, const GUIO_Tempo& tempo, int32_t* milliseconds, std::string* error);
