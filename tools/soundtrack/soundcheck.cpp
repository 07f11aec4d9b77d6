// soundcheck: prints the measurements of a module that the soundtrack is tuned
// by: duration, integrated loudness, peak, level and band balance per section,
// onsets against the grid of sixteenths, the song's figures (drops, loudness
// and width per section, kick, snare, drum bars, pad and lead, the fade, what
// develops), and with --channels the level of each channel alone.
#include "tools/soundtrack/analysis.h"
#include "tools/soundtrack/figures.h"
#include "tools/soundtrack/song.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Takes each onset's distance from the grid of sixteenths and prints the share within 5 ms, the
// mean and the worst. The grid step is 1.92 / 16 = 0.12 s, the length of one row; times stay in
// seconds until the output turns them into milliseconds.
void PrintOnsets(const char* what, const SC_Audio& audio) {
  const double grid = SONG_BarSeconds / 16;
  std::vector<double> onsets = SC_Onsets(audio);
  int near = 0;
  double total = 0, worst = 0;
  for (double t : onsets) {
    double d = SC_GridDistance(t, grid);
    // The comparison adds 1 or 0 to the count; an onset exactly 5 ms off still counts as near.
    near += d <= 0.005, total += d, worst = std::max(worst, d);
  }
  // With no onsets the share and the mean print as 0 instead of dividing by zero. The factor 100.0
  // keeps the share out of integer division.
  std::printf("onsets %-12s %5zu, %5.1f %% within 5 ms of a sixteenth, mean %.1f ms, worst %.1f ms\n", what,
              onsets.size(), onsets.empty() ? 0.0 : 100.0 * near / onsets.size(),
              onsets.empty() ? 0.0 : 1000 * total / onsets.size(), 1000 * worst);
}

// Formats figures that SONG_Measure has already filled in; the only arithmetic left here is
// differences between two levels and fractions turned into percent.
void PrintFigures(const SONG_Figures& f) {
  std::printf("true peak %.2f dBTP, stereo width (side against middle) %.1f dB\n", f.truePeak, f.width);
  // A positive last number means that the music gets louder across the bar line: from -20 to -12
  // LUFS prints +8.0 LU.
  for (const SONG_Drop& d : f.drops)
    std::printf("drop into bar %2d: last beat %6.1f LUFS, first beat %6.1f LUFS (400 ms), %+5.1f LU\n", d.bar,
                d.lastBeat, d.firstBeat, d.firstBeat - d.lastBeat);
  // Loudness and width are matched to the sections by index alone, so both need an entry for every
  // section, in the order of SONG_Sections().
  for (size_t i = 0; i < SONG_Sections().size(); ++i)
    std::printf("section %-13s %6.1f LUFS, width %6.1f dB\n", SONG_Sections()[i].name, f.sectionLoudness[i],
                f.sectionWidth[i]);
  std::printf("crash alone over its first 250 ms at bar 17: %.1f dB against the mix\n", f.crashDb);
  std::printf("kick: 20 dB down after %.0f ms, click 1-4 kHz %.1f dB against the theme's mix, alone %.1f LUFS\n",
              f.kickDecayMs, f.kickClickDb, f.kickLoudness);
  std::printf("snare alone %.1f LUFS (%+.1f dB against the kick)\n", f.snareLoudness,
              f.snareLoudness - f.kickLoudness);
  std::printf("groove drum bars: %d different, hats %d, one kick bar at most %d times, one snare bar %d times\n",
              f.drumBarKinds, f.hatBarKinds, f.kickBarRepeats, f.snareBarRepeats);
  std::printf("drum volumes %d, ghost notes %d, fills %d of %d different\n", f.drumVolumes, f.ghostNotes,
              f.fillKinds, f.fills);
  std::printf("bass turned down on %.0f %% of the groove's kick rows\n", 100 * f.bassDucked);
  std::printf("pad %.1f LUFS, lead %.1f LUFS (bars 17-76): pad %+.1f dB against the lead\n", f.padLoudness,
              f.leadLoudness, f.padLoudness - f.leadLoudness);
  std::printf("the module's own fade: last half second %.1f dB against bars 83-84\n", f.fadeDb);
  std::printf("climax lead rows not the theme a tone up %.0f %%, bass notes beyond the root %.0f %%\n",
              100 * f.climaxChanged, 100 * f.bassBeyondRoot);
  std::printf("filter sweep: %d rows, %d cutoffs, the break's acid line %+.1f dB at 1-4 kHz from bar 45 to 48\n",
              f.filterRows, f.filterValues, f.filterMoveDb);
  std::printf("channels playing only in the finale: %d\n", f.finaleOnlyChannels);
}

}  // namespace

// Returns 2 for a missing argument, 1 when the module cannot be rendered or measured, and 0
// otherwise.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: soundcheck MODULE [--channels]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration. A file that could not be opened gives empty bytes, which go on to SC_Render.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  SC_Audio audio;
  std::string error;
  if (!SC_Render(bytes, 44100, {}, &audio, &error)) {
    std::fprintf(stderr, "soundcheck: %s\n", error.c_str());
    return 1;
  }
  std::printf("duration %.2f s, integrated %.1f LUFS, peak %.2f dBFS\n", audio.Seconds(),
              SC_IntegratedLoudness(audio), SC_PeakDb(audio, 0, audio.Seconds()));
  std::printf("%-14s %7s %7s %6s", "section", "rms", "peak", "");
  // Names are cut to nine characters, so that each heading stays as wide as the %9.1f values below
  // it.
  for (const char* band : SC_BandNames) std::printf(" %9.9s", band);
  std::printf("\n");
  for (const SONG_Section& s : SONG_Sections()) {
    // Bars count from 1, so a section of 8 bars from bar 17 runs from 16 * 1.92 = 30.72 s to 46.08
    // s.
    double from = (s.firstBar - 1) * SONG_BarSeconds, to = from + s.bars * SONG_BarSeconds;
    std::printf("%-14s %7.1f %7.1f %6s", s.name, SC_RmsDb(audio, from, to), SC_PeakDb(audio, from, to), "");
    for (double db : SC_Bands(audio, from, to)) std::printf(" %9.1f", db);
    std::printf("\n");
  }
  PrintOnsets("mix", audio);
  // Kick, snare, hats and arp by their 0-based numbers; the labels print them from 1, so the arp
  // appears as channel 8.
  for (int ch : {0, 1, 2, 7}) {
    SC_Audio solo;
    SC_Render(bytes, 44100, {ch}, &solo, &error);
    char name[32];
    std::snprintf(name, sizeof name, "channel %d", ch + 1);
    PrintOnsets(name, solo);
  }
  SONG_Figures figures;
  // Works from the module's bytes, not from the audio rendered above. On failure the tables before
  // this point have already been printed.
  if (!SONG_Measure(bytes, &figures, &error)) {
    std::fprintf(stderr, "soundcheck: %s\n", error.c_str());
    return 1;
  }
  PrintFigures(figures);
  // The option is recognized only as the second argument, after the module.
  if (argc > 2 && std::strcmp(argv[2], "--channels") == 0) {
    // Renders the whole song once more for each of the 14 channels.
    for (int ch = 0; ch < SONG_ChannelCount; ++ch) {
      SC_Audio solo;
      SC_Render(bytes, 44100, {ch}, &solo, &error);
      std::printf("channel %2d alone: rms %6.1f dBFS, peak %6.1f dBFS, loudness %6.1f LUFS\n", ch + 1,
                  SC_RmsDb(solo, 0, solo.Seconds()), SC_PeakDb(solo, 0, solo.Seconds()), SC_IntegratedLoudness(solo));
    }
  }
  return 0;
}
