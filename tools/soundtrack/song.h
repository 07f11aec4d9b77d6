// The production's song, "Dunor 3": composed section by section on the score,
// with the synthesized instruments, written as an Impulse Tracker module.
// 125 BPM at speed 6 / tempo 125: a row is 120 ms, a bar of 16 rows 1.92 s.
// Depends on: tools/itwriter, tools/soundtrack (score, synth).
#pragma once
#include "tools/itwriter/itwriter.h"

#include <string>
#include <vector>

constexpr int SONG_Bars = 88;
constexpr double SONG_BarSeconds = 1.92;

// The module's channels (0-based).
enum SONG_Channel {
  SONG_Kick,
  SONG_Snare,
  SONG_Hats,
  SONG_Bass,
  SONG_Pad,  // three voices: SONG_Pad, SONG_Pad + 1, SONG_Pad + 2
  SONG_Arp = SONG_Pad + 3,
  SONG_Lead,
  SONG_Echo,
  SONG_Fx,
  SONG_Bell,
  SONG_Hook,     // the acid line and its filter sweeps
  SONG_Harmony,  // the finale's second voice
  SONG_ChannelCount
};

// One section of the song: its name and its bars (counted from 1).
struct SONG_Section {
  const char* name;
  int firstBar;
  int bars;
};

// The sections in order; they cover bars 1 … SONG_Bars without gaps.
const std::vector<SONG_Section>& SONG_Sections();

// Fills `module` with the whole song. False with a description in `error` when
// the score has a mistake.
bool SONG_Build(ITW_Module* module, std::string* error);
