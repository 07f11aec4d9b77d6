// The score: one grid of tracker cells per channel over the whole song, and the
// helpers a composer writes with: chords per bar, melodies in note names,
// drum steps, bass and arpeggio figures that follow the chords, pad voicings
// that move as little as possible, and echoes. Bars count from 1; a bar has 16
// rows (sixteenth notes). Notes are MIDI numbers (60 = middle C = "C4").
// Depends on: tools/itwriter.
#pragma once
#include "tools/itwriter/itwriter.h"

#include <string>
#include <vector>

constexpr int SCORE_RowsPerBar = 16;

// A chord: root and bass pitch classes (0 = C) and its tones as intervals above
// the root, in ascending order, the root first.
struct SCORE_Chord {
  int root = 0;
  int bass = 0;
  std::vector<int> tones;
};

// Reads a chord symbol: root (A-G with # or b), quality ("", m, 7, m7, maj7, 9,
// m9, add9, madd9, sus2, sus4, 7sus4) and an optional "/bass". False when it is none.
bool SCORE_ParseChord(const std::string& symbol, SCORE_Chord* chord);
// Reads a note name such as "C4", "F#3" or "Bb5" (C4 = 60). -1 when it is none.
int SCORE_ParseNote(const std::string& name);

// One drum voice of a step pattern: the character that triggers it, the
// instrument and its volume.
struct SCORE_Hit {
  char symbol;
  int instrument;
  int volume;
};

class Score {
 public:
  Score(int channels, int bars);

  int Bars() const { return bars_; }
  int Channels() const { return channels_; }
  static int Row(int bar, int step) { return (bar - 1) * SCORE_RowsPerBar + step; }
  ITW_Cell& At(int channel, int row);

  // Cells: a note with its instrument and volume, a note off, an effect.
  void Note(int channel, int row, int note, int instrument, int volume);
  void Off(int channel, int row);
  void Effect(int channel, int row, int command, int parameter);
  // A volume change without a note (the volume column alone).
  void Volume(int channel, int row, int volume);
  // Empties the cells of the rows [firstRow, firstRow + rows).
  void Clear(int channel, int firstRow, int rows);

  // One chord symbol per bar from `firstBar` on.
  void Chords(int firstBar, const std::vector<std::string>& symbols);
  const SCORE_Chord& ChordAt(int bar) const;

  // A melody: tokens "NOTE/steps" or "r/steps" (a rest: note off), with "|" at
  // bar lines (checked). Each note is held until the next token; `transpose`
  // shifts every note by semitones.
  void Melody(int channel, int firstBar, const std::string& line, int instrument, int volume, int transpose = 0);
  // Drum steps: 16 characters per bar (repeated over `bars`), "." for nothing.
  void Drums(int channel, int firstBar, int bars, const std::string& steps, const std::vector<SCORE_Hit>& hits);
  // Bass figure per bar: "R" root, "r" soft root, "O" root an octave up, "F"
  // fifth, "L" the fifth below, "T" the chord's third (its second tone), "A" a
  // semitone under the next bar's root (the approach), "=" note off, "."
  // nothing. Roots sit between A1 and G#2.
  void Bass(int channel, int firstBar, int bars, const std::string& steps, int instrument, int volume);
  // Arpeggio per bar: digits index the chord tones upwards from the root placed
  // at or above `lowest` (0 root, n = tone count an octave up, ...), "." nothing.
  void Arp(int channel, int firstBar, int bars, const std::string& steps, int instrument, int volume, int lowest);
  // Pad: a chord on `voices` channels from `firstChannel` whenever the chord
  // changes (and at `firstBar`), voiced close to the previous voicing; note offs
  // on the bar after the last.
  void Pad(int firstChannel, int voices, int firstBar, int bars, int instrument, int volume);
  // Ducks `channel` under the hits of `trigger` over the given bars: on each
  // row where `trigger` has a note, the channel's volume drops to `percent` of
  // its last note's volume (that note itself when it starts there) and comes
  // back on the next row, unless a note starts there.
  void Duck(int channel, int trigger, int firstBar, int bars, int percent);
  // The filter command (Zxx, cutoff 0-127) on every row of [firstRow,
  // firstRow + rows), moving in a straight line from `from` to `to`.
  void Sweep(int channel, int firstRow, int rows, int from, int to);
  // Copies the notes and note offs of `from` into `to`, `delay` rows later, at
  // `percent` of their volume, over the given bars.
  void Echo(int from, int to, int firstBar, int bars, int delay, int percent);

  // The first error of the score ("" when there is none).
  const std::string& Error() const { return error_; }
  // The module's patterns (64 rows, identical ones shared) and order list.
  void ToPatterns(ITW_Module* module) const;

 private:
  void Fail(const std::string& what);
  std::vector<int> Voicing(const SCORE_Chord& chord, int voices);

  int channels_, bars_;
  std::vector<std::vector<ITW_Cell>> grid_;  // [channel][row]
  std::vector<SCORE_Chord> chords_;          // [bar - 1]
  std::vector<int> lastVoicing_;
  std::string error_;
};
