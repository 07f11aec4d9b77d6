// The song's figures from its renders and its patterns.
#include "tools/soundtrack/figures.h"

#include "tools/soundtrack/analysis.h"
#include "tools/soundtrack/song.h"

#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <exception>
#include <map>
#include <set>

namespace {

constexpr int kRowsPerBar = 16;

// Bars count from 1, so bar 17 starts after 16 bar lengths. The start of the bar after a stretch
// serves as its exclusive end.
double BarStart(int bar) { return (bar - 1) * SONG_BarSeconds; }

// Compares the text, not the pointers, and returns null when no section has the name; SONG_Measure
// handles that case for the finale.
const SONG_Section* SectionNamed(const char* name) {
  for (const SONG_Section& s : SONG_Sections())
    if (std::string(s.name) == name) return &s;
  return nullptr;
}

// Bars (1-based) in which the drums play the groove: the theme to the finale,
// without the break and the build.
bool GrooveBar(int bar) { return (bar >= 17 && bar <= 40) || (bar >= 53 && bar <= 76); }

// Notes of one channel per bar and row: note numbers 1-120 (0 none, 254/255 cut and off).
struct ChannelNotes {
  std::vector<int> notes;    // by song row
  std::vector<int> volumes;  // the volume column by song row, -1 where it sets none
  int At(int bar, int row) const {
    // Bar 18, row 4 is entry 17 * 16 + 4 = 276. Rows past the end of the song read as empty, so
    // callers may ask for bars that a shorter module lacks.
    size_t i = static_cast<size_t>((bar - 1) * kRowsPerBar + row);
    return i < notes.size() ? notes[i] : 0;
  }
};

// Walks the orders as SC_Bars does, so both number the rows alike. It lets libopenmpt's exceptions
// through, and the caller has to catch them.
void ReadPatterns(const std::vector<uint8_t>& bytes, std::vector<ChannelNotes>* channels, int* filterRows,
                  int* filterValues) {
  openmpt::module module(bytes);
  int count = module.get_num_channels();
  channels->assign(count, ChannelNotes{});
  std::set<int> values;
  *filterRows = 0;
  for (int order = 0; order < module.get_num_orders(); ++order) {
    int pattern = module.get_order_pattern(order);
    if (pattern < 0 || pattern >= module.get_num_patterns()) continue;
    for (int r = 0; r < module.get_pattern_num_rows(pattern); ++r) {
      // One flag per row, so a row with filter effects on several channels adds one to filterRows,
      // while the set keeps the distinct parameters.
      bool filter = false;
      for (int ch = 0; ch < count; ++ch) {
        (*channels)[ch].notes.push_back(
            module.get_pattern_row_channel_command(pattern, r, ch, openmpt::module::command_note));
        bool volume = module.get_pattern_row_channel_command(pattern, r, ch, openmpt::module::command_volumeffect) == 1;
        (*channels)[ch].volumes.push_back(
            volume ? module.get_pattern_row_channel_command(pattern, r, ch, openmpt::module::command_volume) : -1);
        if (module.format_pattern_row_channel_command(pattern, r, ch, openmpt::module::command_effect) == "Z") {
          filter = true;
          values.insert(module.get_pattern_row_channel_command(pattern, r, ch, openmpt::module::command_parameter));
        }
      }
      *filterRows += filter;
    }
  }
  *filterValues = static_cast<int>(values.size());
}

bool Solo(const std::vector<uint8_t>& bytes, const std::vector<int>& channels, SC_Audio* audio, std::string* error) {
  return SC_Render(bytes, 44100, channels, audio, error);
}

}  // namespace

bool SONG_Measure(const std::vector<uint8_t>& bytes, SONG_Figures* f, std::string* error) {
  SC_Audio mix, kick, snare, pad, lead, crash, hook;
  // All renders come before the figures are reset, so a render that fails leaves *f as it was. A
  // failure later, while reading patterns, returns false with the figures partly filled.
  if (!SC_Render(bytes, 44100, {}, &mix, error) || !Solo(bytes, {SONG_Kick}, &kick, error) ||
      !Solo(bytes, {SONG_Fx}, &crash, error) || !Solo(bytes, {SONG_Hook}, &hook, error) ||
      !Solo(bytes, {SONG_Snare}, &snare, error) || !Solo(bytes, {SONG_Pad, SONG_Pad + 1, SONG_Pad + 2}, &pad, error) ||
      !Solo(bytes, {SONG_Lead}, &lead, error))
    return false;
  *f = SONG_Figures{};
  f->seconds = mix.Seconds();
  f->integrated = SC_IntegratedLoudness(mix);
  f->truePeak = SC_TruePeakDb(mix);
  f->samplePeak = SC_PeakDb(mix, 0, mix.Seconds());
  f->width = SC_WidthDb(mix, 0, mix.Seconds());
  for (const SONG_Section& s : SONG_Sections()) {
    f->sectionLoudness.push_back(SC_StretchLoudness(mix, BarStart(s.firstBar), BarStart(s.firstBar + s.bars)));
    f->sectionWidth.push_back(SC_WidthDb(mix, BarStart(s.firstBar), BarStart(s.firstBar + s.bars)));
  }
  const SONG_Section* finale = SectionNamed("Finale");
  // Each drop pairs the loudness one beat before the downbeat with that from the downbeat on, so a
  // drop that lands shows a higher second number. Bar 69 stands in if no section is called Finale.
  for (int bar : {17, 53, finale ? finale->firstBar : 69}) {
    double downbeat = BarStart(bar), beat = SONG_BarSeconds / 4;
    f->drops.push_back({bar, SC_MomentaryLoudness(mix, downbeat - beat), SC_MomentaryLoudness(mix, downbeat)});
  }
  // Differences of decibels are ratios: 0 would mean that the crash channel alone is as strong as
  // the whole mix in that quarter second.
  f->crashDb = SC_RmsDb(crash, BarStart(17), BarStart(17) + 0.25) - SC_RmsDb(mix, BarStart(17), BarStart(17) + 0.25);
  // Compares the same band of the hook in bars 48 and 45; a positive figure means that it has
  // grown brighter between them.
  f->filterMoveDb = SC_BandLevelDb(hook, BarStart(48), BarStart(49), 1000, 4000) -
                    SC_BandLevelDb(hook, BarStart(45), BarStart(46), 1000, 4000);
  // The kick on the downbeat of bar 18: how fast it dies, how much beater it has.
  double hit = BarStart(18);
  f->kickDecayMs = SC_DecayMs(kick, hit, 20, 0.4);
  f->kickClickDb = SC_BandLevelDb(kick, hit, hit + 0.02, 1000, 4000) - SC_RmsDb(mix, BarStart(17), BarStart(33));
  f->kickLoudness = SC_IntegratedLoudness(kick);
  f->snareLoudness = SC_IntegratedLoudness(snare);
  f->padLoudness = SC_StretchLoudness(pad, BarStart(17), BarStart(77));
  f->leadLoudness = SC_StretchLoudness(lead, BarStart(17), BarStart(77));
  // The last half second against two whole bars shortly before the end; a fade makes this
  // negative.
  f->fadeDb = SC_RmsDb(mix, BarStart(SONG_Bars + 1) - 0.5, BarStart(SONG_Bars + 1)) -
              SC_RmsDb(mix, BarStart(SONG_Bars - 5), BarStart(SONG_Bars - 3));

  // The drum bars.
  std::vector<std::vector<SC_Hit>> drums, kicks, snares, hats;
  if (!SC_Bars(bytes, {SONG_Kick, SONG_Snare, SONG_Hats}, kRowsPerBar, &drums, error) ||
      !SC_Bars(bytes, {SONG_Kick}, kRowsPerBar, &kicks, error) ||
      !SC_Bars(bytes, {SONG_Snare}, kRowsPerBar, &snares, error) ||
      !SC_Bars(bytes, {SONG_Hats}, kRowsPerBar, &hats, error))
    return false;
  // Counts distinct bars by comparing channel, row, instrument and volume of the hits in order, so
  // one changed volume makes a new kind. Empty bars are not a kind.
  auto kinds = [](const std::vector<std::vector<SC_Hit>>& bars) {
    std::vector<std::vector<SC_Hit>> seen;
    for (const auto& bar : bars)
      if (!bar.empty() && std::find(seen.begin(), seen.end(), bar) == seen.end()) seen.push_back(bar);
    return static_cast<int>(seen.size());
  };
  // Finds how often the commonest bar occurs, itself included: bars A, B, A, A give 3. Empty bars
  // are left out, or long rests would win.
  auto repeats = [](const std::vector<std::vector<SC_Hit>>& bars) {
    int most = 0;
    for (const auto& bar : bars)
      if (!bar.empty()) most = std::max(most, static_cast<int>(std::count(bars.begin(), bars.end(), bar)));
    return most;
  };
  std::vector<std::vector<SC_Hit>> groove;
  for (size_t b = 0; b < drums.size(); ++b)
    if (GrooveBar(static_cast<int>(b) + 1)) groove.push_back(drums[b]);
  f->drumBarKinds = kinds(groove);
  f->hatBarKinds = kinds(hats);
  f->kickBarRepeats = repeats(kicks);
  f->snareBarRepeats = repeats(snares);
  std::set<int> volumes;
  int loudestSnare = 0;
  for (const auto& bar : drums)
    for (const SC_Hit& h : bar) {
      volumes.insert(h.volume);
      if (h.channel == SONG_Snare) loudestSnare = std::max(loudestSnare, h.volume);
    }
  f->drumVolumes = static_cast<int>(volumes.size());
  // The loudest snare must be known first, hence a second pass. The test is 30 percent in whole
  // numbers: with a loudest volume of 64, 19 counts as a ghost note (190 <= 192) and 20 does not.
  for (size_t b = 0; b < drums.size(); ++b)
    for (const SC_Hit& h : drums[b])
      f->ghostNotes += GrooveBar(static_cast<int>(b) + 1) && h.channel == SONG_Snare && h.volume * 10 <= loudestSnare * 3;
  std::vector<std::vector<SC_Hit>> fillBars;
  // Picks the last bar of each group of eight, counted from where its groove part begins: bars 24,
  // 32 and 40, then 60, 68 and 76.
  for (int bar = 1; bar <= static_cast<int>(drums.size()); ++bar)
    if (GrooveBar(bar) && (bar - (bar < 41 ? 16 : 52)) % 8 == 0) fillBars.push_back(drums[bar - 1]);
  f->fills = static_cast<int>(fillBars.size());
  f->fillKinds = kinds(fillBars);

  // What develops, from the notes.
  std::vector<ChannelNotes> notes;
  try {
    ReadPatterns(bytes, &notes, &f->filterRows, &f->filterValues);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
  const ChannelNotes& leadNotes = notes[SONG_Lead];
  int rows = 0, changed = 0;
  for (int bar = 0; bar < 16; ++bar)
    for (int r = 0; r < kRowsPerBar; ++r) {
      int theme = leadNotes.At(17 + bar, r), climax = leadNotes.At(53 + bar, r);
      if (theme == 0 && climax == 0) continue;
      ++rows;
      // The climax is expected to repeat the theme two semitones higher, so note 49 answered by 51
      // is unchanged. Cuts and note-offs have no pitch and must match exactly; a note against an
      // empty row counts as changed.
      bool sameNote = theme >= 1 && theme <= 120 ? climax == theme + 2 : climax == theme;
      changed += !sameNote;
    }
  f->climaxChanged = rows ? static_cast<double>(changed) / rows : 0;
  int bassNotes = 0, beyond = 0;
  for (int bar = 1; bar <= SONG_Bars; ++bar) {
    if (!GrooveBar(bar)) continue;
    int first = -1;
    for (int r = 0; r < kRowsPerBar; ++r) {
      int n = notes[SONG_Bass].At(bar, r);
      if (n < 1 || n > 120) continue;
      // The bar's first bass note is taken as its root, and the remainder by 12 ignores octaves:
      // after note 25, note 37 is still the root, while 32 lies beyond it.
      if (first < 0) first = n % 12;
      ++bassNotes, beyond += n % 12 != first;
    }
  }
  f->bassBeyondRoot = bassNotes ? static_cast<double>(beyond) / bassNotes : 0;
  // Ducking: on a kick row the bass's volume is set under the one it returns to on the next row.
  int kickRows = 0, ducked = 0;
  const ChannelNotes& bass = notes[SONG_Bass];
  for (int bar = 1; bar <= SONG_Bars; ++bar) {
    if (!GrooveBar(bar)) continue;
    for (int r = 0; r < kRowsPerBar; ++r) {
      int n = notes[SONG_Kick].At(bar, r);
      if (n < 1 || n > 120) continue;
      size_t i = static_cast<size_t>((bar - 1) * kRowsPerBar + r);
      ++kickRows;
      // Both rows must set a volume: -1 on the kick row fails the first test, and -1 on the next
      // row cannot exceed a set volume. 20 followed by 40 counts as ducked. The bounds test covers
      // a kick on the song's last row.
      ducked += i + 1 < bass.volumes.size() && bass.volumes[i] >= 0 && bass.volumes[i + 1] > bass.volumes[i];
    }
  }
  f->bassDucked = kickRows ? static_cast<double>(ducked) / kickRows : 0;
  if (finale) {
    for (const ChannelNotes& channel : notes) {
      // A channel counts as the finale's own if it has at least eight notes there and none
      // elsewhere, so a stray note or two does not qualify.
      int inside = 0, outside = 0;
      for (int bar = 1; bar <= SONG_Bars; ++bar)
        for (int r = 0; r < kRowsPerBar; ++r) {
          int n = channel.At(bar, r);
          if (n < 1 || n > 120) continue;
          (bar >= finale->firstBar && bar < finale->firstBar + finale->bars ? inside : outside)++;
        }
      f->finaleOnlyChannels += inside >= 8 && outside == 0;
    }
  }
  return true;
}
