// Score helpers: parsing of note names and chord symbols, figures that follow
// the chords, voice leading for the pad, and the cut into patterns.
#include "tools/soundtrack/score.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sstream>

namespace {

// Four bars of 16 rows, so a pattern starts on a bar line.
constexpr int kPatternRows = 64;

// Reads a letter and an optional accidental from the front of `s` and reports in `used` how many
// characters they took, so callers can parse the rest. On failure it returns -1 and leaves `used`
// as it was.
int PitchClass(const std::string& s, size_t* used) {
  static const int kLetters[7] = {9, 11, 0, 2, 4, 5, 7};  // A-G
  if (s.empty() || s[0] < 'A' || s[0] > 'G') return -1;
  int pc = kLetters[s[0] - 'A'];
  *used = 1;
  if (s.size() > 1 && (s[1] == '#' || s[1] == 'b')) pc += s[1] == '#' ? 1 : -1, *used = 2;
  // Adding 12 keeps the remainder positive: Cb is 0 - 1 + 12 = 11, a B.
  return (pc + 12) % 12;
}

}  // namespace

int SCORE_ParseNote(const std::string& name) {
  size_t used = 0;
  // Exactly one octave digit must follow the name. The lowest name accepted, Cb0, gives 11, so -1
  // cannot be mistaken for a note.
  if (PitchClass(name, &used) < 0 || used + 1 != name.size() || name[used] < '0' || name[used] > '8') return -1;
  // The octave goes with the letter: Cb4 is B3 and B#3 is C4.
  size_t letterOnly = 0;
  int letter = PitchClass(name.substr(0, 1), &letterOnly);
  // The accidental is added after the octave instead of wrapped within it: Cb4 is 12 * 5 + 0 - 1 =
  // 59.
  int shift = used == 2 ? (name[1] == '#' ? 1 : -1) : 0;
  return 12 * (name.back() - '0' + 1) + letter + shift;
}

bool SCORE_ParseChord(const std::string& symbol, SCORE_Chord* chord) {
  std::string s = symbol, bass;
  size_t slash = s.find('/');
  // The bass is cut off first, because the second assignment shortens the string it is taken from.
  if (slash != std::string::npos) bass = s.substr(slash + 1), s = s.substr(0, slash);
  size_t used = 0;
  int root = PitchClass(s, &used);
  if (root < 0) return false;
  struct Quality { const char* name; std::vector<int> tones; };
  static const Quality kQualities[] = {
      {"", {0, 4, 7}},           {"m", {0, 3, 7}},          {"7", {0, 4, 7, 10}},   {"m7", {0, 3, 7, 10}},
      {"maj7", {0, 4, 7, 11}},   {"9", {0, 4, 7, 10, 14}},  {"m9", {0, 3, 7, 10, 14}}, {"add9", {0, 4, 7, 14}},
      {"madd9", {0, 3, 7, 14}},  {"sus2", {0, 2, 7}},       {"sus4", {0, 5, 7}},    {"7sus4", {0, 5, 7, 10}}};
  std::string quality = s.substr(used);
  for (const Quality& q : kQualities) {
    // The whole rest of the symbol has to match, so "m7" is not taken for "m" and the order of the
    // table does not matter.
    if (quality != q.name) continue;
    chord->root = root;
    chord->tones = q.tones;
    chord->bass = root;
    if (!bass.empty()) {
      size_t bassUsed = 0;
      int pc = PitchClass(bass, &bassUsed);
      if (pc < 0 || bassUsed != bass.size()) return false;
      chord->bass = pc;
    }
    return true;
  }
  return false;
}

// Bars start out as C major, so ChordAt has tones to offer even where no chord was written. This
// needs at least one bar.
Score::Score(int channels, int bars)
    : channels_(channels), bars_(bars), grid_(channels, std::vector<ITW_Cell>(bars * SCORE_RowsPerBar)),
      chords_(bars) {
  SCORE_ParseChord("C", &chords_[0]);
  std::fill(chords_.begin(), chords_.end(), chords_[0]);
}

// Keeps the first error only. Writing goes on after it, and later errors may just follow from it;
// SONG_Build looks at the result once, before it cuts the patterns.
void Score::Fail(const std::string& what) {
  if (error_.empty()) error_ = what;
}

// A cell outside the grid records an error and yields a blank scratch cell, so callers can write
// through the reference without checking, and what they write never reaches the score.
ITW_Cell& Score::At(int channel, int row) {
  static ITW_Cell scratch;
  if (channel < 0 || channel >= channels_ || row < 0 || row >= bars_ * SCORE_RowsPerBar) {
    Fail("cell outside the score: channel " + std::to_string(channel) + " row " + std::to_string(row));
    return scratch = ITW_Cell{};
  }
  return grid_[channel][row];
}

// Replaces note, instrument and volume but leaves the command alone, so a sweep and the notes
// under it can be written in either order. Clear, in contrast, removes the command too.
void Score::Note(int channel, int row, int note, int instrument, int volume) {
  ITW_Cell& c = At(channel, row);
  c.note = note, c.instrument = instrument, c.volume = std::clamp(volume, 0, 64);
}

void Score::Off(int channel, int row) {
  ITW_Cell& c = At(channel, row);
  // -1 marks an empty volume column; Duck and Echo test for it with a comparison against 0.
  c.note = ITW_NoteOff, c.instrument = 0, c.volume = -1;
}

void Score::Effect(int channel, int row, int command, int parameter) {
  ITW_Cell& c = At(channel, row);
  c.command = command, c.parameter = parameter;
}

void Score::Volume(int channel, int row, int volume) { At(channel, row).volume = std::clamp(volume, 0, 64); }

void Score::Clear(int channel, int firstRow, int rows) {
  for (int row = firstRow; row < firstRow + rows; ++row) At(channel, row) = ITW_Cell{};
}

// Bass, Arp and Pad read the chords at the moment they are called, so a section sets its chords
// first. Changing a chord later does not move notes already placed.
void Score::Chords(int firstBar, const std::vector<std::string>& symbols) {
  for (size_t i = 0; i < symbols.size(); ++i) {
    int bar = firstBar + static_cast<int>(i);
    if (bar < 1 || bar > bars_) return Fail("chord outside the score at bar " + std::to_string(bar));
    if (!SCORE_ParseChord(symbols[i], &chords_[bar - 1])) return Fail("bad chord " + symbols[i]);
  }
}

// Clamps the bar, so Bass may ask for the bar after the last one and gets the last chord again.
const SCORE_Chord& Score::ChordAt(int bar) const { return chords_[std::clamp(bar, 1, bars_) - 1]; }

void Score::Melody(int channel, int firstBar, const std::string& line, int instrument, int volume, int transpose) {
  std::string spaced;  // bar lines need no blanks around them
  for (char c : line) c == '|' ? spaced += " | " : spaced += c;
  std::istringstream in(spaced);
  std::string token;
  int row = Row(firstBar, 0);
  while (in >> token) {
    if (token == "|") {
      // Catches a bar whose steps do not add up to 16. Parsing carries on, since the row itself is
      // still valid.
      if (row % SCORE_RowsPerBar != 0) Fail("bar line off the beat in melody at row " + std::to_string(row));
      continue;
    }
    size_t slash = token.find('/');
    // A token without a slash counts as 0 steps and is refused below, as is a length that is not a
    // number.
    int steps = slash == std::string::npos ? 0 : std::atoi(token.c_str() + slash + 1);
    std::string name = token.substr(0, slash);
    if (steps <= 0) return Fail("bad melody token " + token);
    // The note off goes on the rest's first row only; the remaining rows are skipped and keep what
    // they held.
    if (name == "r") {
      Off(channel, row);
    } else {
      int note = SCORE_ParseNote(name);
      if (note < 0) return Fail("bad note " + token);
      // Notes on the beat speak a little louder.
      Note(channel, row, note + transpose, instrument, volume + (row % 4 == 0 ? 2 : -2));
    }
    row += steps;
  }
  if (row % SCORE_RowsPerBar != 0) Fail("melody from bar " + std::to_string(firstBar) + " ends inside a bar");
}

void Score::Drums(int channel, int firstBar, int bars, const std::string& steps, const std::vector<SCORE_Hit>& hits) {
  if (steps.empty() || steps.size() % SCORE_RowsPerBar != 0) return Fail("drum steps not whole bars: " + steps);
  for (int i = 0; i < bars * SCORE_RowsPerBar; ++i) {
    // A figure of several bars runs through before it repeats. A "." leaves the cell untouched, so
    // drums written over older ones mix with them unless the bar is cleared first.
    char c = steps[i % steps.size()];
    if (c == '.') continue;
    auto hit = std::find_if(hits.begin(), hits.end(), [c](const SCORE_Hit& h) { return h.symbol == c; });
    if (hit == hits.end()) return Fail(std::string("unknown drum step ") + c);
    Note(channel, Row(firstBar, 0) + i, 60, hit->instrument, hit->volume);
  }
}

void Score::Bass(int channel, int firstBar, int bars, const std::string& steps, int instrument, int volume) {
  if (steps.size() != SCORE_RowsPerBar) return Fail("bass figure not one bar: " + steps);
  for (int bar = firstBar; bar < firstBar + bars; ++bar) {
    const SCORE_Chord& chord = ChordAt(bar);
    // Counts up from A1 (33) to the bass's pitch class: C is 33 + (0 - 9 + 12) % 12 = 36, G# is 33
    // + 11 = 44.
    int root = 33 + (chord.bass - 9 + 12) % 12;  // A1 … G#2
    int fifth = root + 7;
    // The second tone need not be a third: on A7sus4 it is the fourth, 33 + 5 = 38.
    int third = root + (chord.tones.size() > 1 ? chord.tones[1] : 7);
    int next = 33 + (ChordAt(bar + 1).bass - 9 + 12) % 12;
    for (int s = 0; s < SCORE_RowsPerBar; ++s) {
      int row = Row(bar, s);
      switch (steps[s]) {
        case 'R': Note(channel, row, root, instrument, volume); break;
        // Multiplying first matters in whole numbers, as 3 / 4 alone is 0. A volume of 52 gives 39
        // here and 45 for the 7 / 8 steps.
        case 'r': Note(channel, row, root, instrument, volume * 3 / 4); break;
        case 'O': Note(channel, row, root + 12, instrument, volume * 7 / 8); break;
        case 'F': Note(channel, row, fifth, instrument, volume * 7 / 8); break;
        case 'L': Note(channel, row, fifth - 12, instrument, volume * 7 / 8); break;
        case 'T': Note(channel, row, third, instrument, volume * 7 / 8); break;
        case 'A': Note(channel, row, next - 1, instrument, volume * 3 / 4); break;
        case '=': Off(channel, row); break;
        case '.': break;
        default: return Fail("bad bass step in " + steps);
      }
    }
  }
}

void Score::Arp(int channel, int firstBar, int bars, const std::string& steps, int instrument, int volume,
                int lowest) {
  if (steps.size() != SCORE_RowsPerBar) return Fail("arpeggio figure not one bar: " + steps);
  for (int bar = firstBar; bar < firstBar + bars; ++bar) {
    const SCORE_Chord& chord = ChordAt(bar);
    // The first root at or above `lowest`: for Dm with 57 it is 57 + (2 - 9 + 12) % 12 = 62. The
    // chord's slash bass plays no part.
    int root = lowest + (chord.root - lowest % 12 + 12) % 12;
    // Tones of one octave: extensions above the octave fold down into it.
    std::vector<int> tones;
    for (int t : chord.tones) tones.push_back(t % 12);
    // Sorting comes before removing duplicates, because unique only drops equal neighbours. Dm9
    // becomes 0 2 3 7 10.
    std::sort(tones.begin(), tones.end());
    tones.erase(std::unique(tones.begin(), tones.end()), tones.end());
    int n = static_cast<int>(tones.size());
    for (int s = 0; s < SCORE_RowsPerBar; ++s) {
      char c = steps[s];
      if (c == '.') continue;
      if (c < '0' || c > '9') return Fail("bad arpeggio step in " + steps);
      int i = c - '0';
      // Digits past the last tone climb by octaves: on Dm with root 62, "4" is tone 4 % 3 = 1, an
      // octave up, 62 + 3 + 12 = 77. With four tones "3" is the top tone, with three it is the
      // root's octave.
      Note(channel, Row(bar, s), root + tones[i % n] + 12 * (i / n), instrument, volume - (s % 4 == 0 ? 0 : 4));
    }
  }
}

// Voicing: the chord's tones (for five-tone chords the fifth is left out), each
// once, within G3 … A5, spread at most a tenth, closest to the previous voicing.
std::vector<int> Score::Voicing(const SCORE_Chord& chord, int voices) {
  std::vector<int> pcs;
  for (int t : chord.tones) pcs.push_back((chord.root + t) % 12);
  // The tones ascend, so index 2 is the fifth in the qualities of the table. Dm9 on three voices
  // loses A, then D, and keeps F C E.
  if (static_cast<int>(pcs.size()) > voices && pcs.size() >= 3) pcs.erase(pcs.begin() + 2);  // drop the fifth
  if (static_cast<int>(pcs.size()) > voices) pcs.erase(pcs.begin());                         // then the root
  std::vector<int> best;
  int bestCost = INT_MAX;
  std::vector<int> pick(voices);
  const int low = 55, high = 81;
  // Enumerate ascending combinations of `voices` notes in range.
  auto search = [&](auto&& self, int index, int from) -> void {
    if (index == voices) {
      if (pick.back() - pick.front() > 16) return;
      std::vector<int> seen;
      for (int n : pick) seen.push_back(n % 12);
      for (int pc : pcs)
        if (std::find(seen.begin(), seen.end(), pc) == seen.end()) return;
      // The cost is the total movement in semitones, voice by voice, so pads of one score must
      // keep the same number of voices. The first voicing is measured from 62, 66, 70 and so on:
      // Dm9 settles on 64 65 72, at 2 + 1 + 2 = 5.
      int cost = 0;
      for (int i = 0; i < voices; ++i)
        cost += lastVoicing_.empty() ? std::abs(pick[i] - (62 + 4 * i)) : std::abs(pick[i] - lastVoicing_[i]);
      // On a tie the voicing found first stays, which is the one with the lower notes from the
      // bottom up.
      if (cost < bestCost) bestCost = cost, best = pick;
      return;
    }
    for (int n = from; n <= high; ++n) {
      if (std::find(pcs.begin(), pcs.end(), n % 12) == pcs.end()) continue;
      pick[index] = n;
      self(self, index + 1, n + 1);
    }
  };
  search(search, 0, low);
  if (best.empty()) Fail("no voicing for a chord");
  // Kept between calls, so a new section's pad moves on from the last chord of the one written
  // before it.
  lastVoicing_ = best;
  return best;
}

void Score::Pad(int firstChannel, int voices, int firstBar, int bars, int instrument, int volume) {
  for (int bar = firstBar; bar < firstBar + bars; ++bar) {
    const SCORE_Chord& chord = ChordAt(bar);
    // The bass is not compared: a change from D to D/F# lets the pad ring on.
    bool changed = bar == firstBar || chord.root != ChordAt(bar - 1).root || chord.tones != ChordAt(bar - 1).tones;
    if (!changed) continue;
    std::vector<int> notes = Voicing(chord, voices);
    for (int v = 0; v < static_cast<int>(notes.size()); ++v)
      Note(firstChannel + v, Row(bar, 0), notes[v], instrument, volume);
  }
  // These note offs land on the next section's first row. Sections are written in song order so
  // that the next pad's notes replace them; the other way round they would silence its first
  // chord.
  if (firstBar + bars <= bars_)
    for (int v = 0; v < voices; ++v) Off(firstChannel + v, Row(firstBar + bars, 0));
}

// Reads finished parts, so it runs after the notes of both channels are written. A note held from
// before `firstBar` is not ducked, as its volume is unknown here.
void Score::Duck(int channel, int trigger, int firstBar, int bars, int percent) {
  int last = -1;  // volume of the channel's last note
  for (int row = Row(firstBar, 0); row < Row(firstBar + bars, 0); ++row) {
    ITW_Cell& c = At(channel, row);
    if (c.note >= 0 && c.note < 120 && c.volume >= 0) last = c.volume;
    if (c.note == ITW_NoteOff || c.note == ITW_NoteCut) last = -1;
    if (last < 0 || At(trigger, row).note < 0 || At(trigger, row).note >= 120) continue;
    // Taken from the note's own volume, not from the ducked cell, so hits on successive rows do
    // not add up: 52 at 50 percent is 26 each time, then 52 again on the first free row.
    c.volume = last * percent / 100;
    // The score's last row has nowhere to recover, and asking for the next cell would record an
    // error.
    if (row + 1 >= bars_ * SCORE_RowsPerBar) continue;
    ITW_Cell& after = At(channel, row + 1);
    if (after.note < 0 && after.volume < 0) after.volume = last;
  }
}

void Score::Sweep(int channel, int firstRow, int rows, int from, int to) {
  // Dividing by rows - 1 makes the last row reach `to`, and the max covers a sweep of one row.
  // From 24 to 84 over 64 rows, row 21 gets 24 + 60 * 21 / 63 = 44.
  for (int i = 0; i < rows; ++i)
    Effect(channel, firstRow + i, 26, std::clamp(from + (to - from) * i / std::max(1, rows - 1), 0, 127));
}

// Call it after the source melody is written. Notes from the last `delay` rows spill into the bar
// after the range, and those that would pass the end of the score are dropped.
void Score::Echo(int from, int to, int firstBar, int bars, int delay, int percent) {
  for (int row = Row(firstBar, 0); row < Row(firstBar + bars, 0); ++row) {
    const ITW_Cell src = At(from, row);
    if (src.note < 0 || row + delay >= bars_ * SCORE_RowsPerBar) continue;
    ITW_Cell& dst = At(to, row + delay);
    dst.note = src.note, dst.instrument = src.instrument;
    // A note off has no volume to scale and keeps its -1.
    dst.volume = src.volume < 0 ? -1 : src.volume * percent / 100;
  }
}

void Score::ToPatterns(ITW_Module* m) const {
  m->patterns.clear(), m->orders.clear();
  int rows = bars_ * SCORE_RowsPerBar;
  for (int first = 0; first < rows; first += kPatternRows) {
    ITW_Pattern p = ITW_NewPattern(kPatternRows, channels_);
    for (int r = 0; r < kPatternRows && first + r < rows; ++r)
      for (int ch = 0; ch < channels_; ++ch) p.At(r, ch) = grid_[ch][first + r];
    // A last pattern that is not full is shortened, though not below the format's minimum. Cutting
    // the cell list this way relies on cells being stored row by row.
    if (first + kPatternRows > rows) p.rows = std::max(ITW_MinRows, rows - first), p.cells.resize(p.rows * channels_);
    auto same = std::find_if(m->patterns.begin(), m->patterns.end(), [&p](const ITW_Pattern& q) {
      if (q.rows != p.rows) return false;
      for (size_t i = 0; i < p.cells.size(); ++i) {
        const ITW_Cell &a = p.cells[i], &b = q.cells[i];
        if (a.note != b.note || a.instrument != b.instrument || a.volume != b.volume || a.command != b.command ||
            a.parameter != b.parameter)
          return false;
      }
      return true;
    });
    // The order is noted before the pattern is added: for a new pattern the distance to the end is
    // the index it is about to get, and push_back may invalidate `same`.
    m->orders.push_back(static_cast<int>(same - m->patterns.begin()));
    if (same == m->patterns.end()) m->patterns.push_back(p);
  }
}
