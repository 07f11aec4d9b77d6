// The soundtrack's instruments, synthesized from nothing but arithmetic: drums
// from falling sines and shaped noise, a filtered-saw bass, a detuned-saw pad, a
// plucked string, a two-oscillator lead, an FM bell and a resonant acid line. Every sample is made at
// 44100 Hz from fixed seeds, so the same build gives the same bytes.
// Depends on: tools/itwriter.
#pragma once
#include "tools/itwriter/itwriter.h"

#include <vector>

// Instrument numbers as the score uses them (1-based, as in pattern cells).
enum SYNTH_Instrument {
  SYNTH_Kick = 1,
  SYNTH_Snare,
  SYNTH_ClosedHat,
  SYNTH_OpenHat,
  SYNTH_Crash,
  SYNTH_Riser,
  SYNTH_Bass,      // short notes: the envelope closes after about a third of a second
  SYNTH_BassHeld,  // the same sound held until a note off
  SYNTH_Pad,
  SYNTH_Pluck,
  SYNTH_Lead,
  SYNTH_Bell,
  SYNTH_Acid,     // saws through the instrument's resonant filter, swept by the score
  SYNTH_Harmony,  // the lead's sound, softer attack: the finale's second voice
  SYNTH_InstrumentCount = SYNTH_Harmony
};

// Appends the samples and instruments to `module` (which must have none yet), in
// the order of SYNTH_Instrument. Pattern notes are MIDI note numbers: 60 is
// middle C (261.63 Hz) on every pitched instrument; drums sound as made at 60.
void SYNTH_AddInstruments(ITW_Module* module);
