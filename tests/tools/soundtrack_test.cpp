// The production's soundtrack: the module reads back as written, its loops are
// seamless, its render has the loudness, peak, section dynamics and band balance
// it was tuned to, its drums sit on the grid, the figures soundcheck prints hold
// their limits (drops, drums, development, mix, fade, stereo), and the section
// map in data/soundtrack.md matches the song.
#include "tools/itwriter/itwriter.h"
#include "tools/soundtrack/analysis.h"
#include "tools/soundtrack/figures.h"
#include "tools/soundtrack/song.h"
#include "tools/soundtrack/synth.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

const double kSongSeconds = SONG_Bars * SONG_BarSeconds;

class Soundtrack : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    song_ = new ITW_Module;
    std::string error;
    ASSERT_TRUE(SONG_Build(song_, &error)) << error;
    bytes_ = new std::vector<uint8_t>;
    ASSERT_TRUE(ITW_Build(*song_, bytes_, &error)) << error;
    audio_ = new SC_Audio;
    ASSERT_TRUE(SC_Render(*bytes_, 44100, {}, audio_, &error)) << error;
  }
  static void TearDownTestSuite() {
    delete song_, delete bytes_, delete audio_;
    song_ = nullptr, bytes_ = nullptr, audio_ = nullptr;
  }
  static double SectionRms(const char* name) {
    for (const SONG_Section& s : SONG_Sections())
      if (std::string(s.name) == name)
        return SC_RmsDb(*audio_, (s.firstBar - 1) * SONG_BarSeconds, (s.firstBar - 1 + s.bars) * SONG_BarSeconds);
    ADD_FAILURE() << "no section " << name;
    return 0;
  }
  static ITW_Module* song_;
  static std::vector<uint8_t>* bytes_;
  static SC_Audio* audio_;
};
ITW_Module* Soundtrack::song_ = nullptr;
std::vector<uint8_t>* Soundtrack::bytes_ = nullptr;
SC_Audio* Soundtrack::audio_ = nullptr;

TEST_F(Soundtrack, ReadsAsImpulseTrackerWithTheSongsShape) {
  openmpt::module mod(*bytes_);
  EXPECT_EQ(mod.get_metadata("type"), "it");
  EXPECT_EQ(mod.get_metadata("warnings"), "");
  EXPECT_GE(mod.get_num_channels(), 8);
  EXPECT_EQ(mod.get_num_orders(), SONG_Bars / 4);
  EXPECT_EQ(mod.get_num_instruments(), SYNTH_InstrumentCount);
  EXPECT_EQ(mod.get_num_samples(), static_cast<int>(song_->samples.size()));
  EXPECT_NEAR(mod.get_duration_seconds(), kSongSeconds, 0.01);
  EXPECT_GE(kSongSeconds, 150.0);
  EXPECT_LE(kSongSeconds, 180.0);
  // Every cell of every pattern reads back as the score wrote it.
  for (int p = 0; p < static_cast<int>(song_->patterns.size()); ++p) {
    const ITW_Pattern& pattern = song_->patterns[p];
    for (int row = 0; row < pattern.rows; ++row)
      for (int ch = 0; ch < pattern.channels; ++ch) {
        const ITW_Cell& c = pattern.At(row, ch);
        int note = mod.get_pattern_row_channel_command(p, row, ch, openmpt::module::command_note);
        ASSERT_EQ(note, c.note < 0 ? 0 : c.note < 120 ? c.note + 1 : c.note) << p << " " << row << " " << ch;
        ASSERT_EQ(mod.get_pattern_row_channel_command(p, row, ch, openmpt::module::command_instrument), c.instrument);
        if (c.volume >= 0 && c.volume <= 64) {
          ASSERT_EQ(mod.get_pattern_row_channel_command(p, row, ch, openmpt::module::command_volume), c.volume);
        }
      }
  }
}

TEST_F(Soundtrack, SameSongSameBytes) {
  ITW_Module again;
  std::string error;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(SONG_Build(&again, &error) && ITW_Build(again, &bytes, &error)) << error;
  EXPECT_EQ(bytes, *bytes_);
}

// A loop is seamless when the step from its last sample back to its first bends
// no more than the waveform bends on either side of the seam.
TEST_F(Soundtrack, LoopsJoinWithoutAClickAndOneShotsStartAndEndAtRest) {
  int loops = 0;
  for (const ITW_Sample& s : song_->samples) {
    SCOPED_TRACE(s.name);
    const std::vector<int16_t>& x = s.data;
    ASSERT_GT(x.size(), 16u);
    if (!s.loop) {
      EXPECT_LT(std::abs(x.front()), 330);  // 1 % of full scale
      EXPECT_LT(std::abs(x.back()), 330);
      continue;
    }
    ++loops;
    size_t b = s.loopBegin, e = s.loopEnd;
    ASSERT_GE(e - b, 4u);
    auto at = [&](long i) { return static_cast<long>(x[i < static_cast<long>(e) ? i : i - (e - b)]); };
    auto bend = [&](long i) { return std::labs(at(i + 1) - 2 * at(i) + at(i - 1)); };
    long seam = bend(static_cast<long>(e) - 1) + bend(static_cast<long>(e));  // across the wrap
    long around = 0;
    for (long i = static_cast<long>(e) - 6; i < static_cast<long>(e) - 2; ++i) around = std::max(around, bend(i));
    for (long i = static_cast<long>(b) + 1; i < static_cast<long>(b) + 5; ++i)
      around = std::max(around, std::labs(x[i + 1] - 2 * x[i] + x[i - 1]));
    EXPECT_LE(seam, 4 * around + 40) << "seam bend " << seam << ", around " << around;
  }
  EXPECT_GE(loops, 3);  // bass, pad, lead
}

TEST_F(Soundtrack, LoudnessAndPeakAsTuned) {
  double lufs = SC_IntegratedLoudness(*audio_);
  EXPECT_GE(lufs, -16.0);
  EXPECT_LE(lufs, -12.0);
  EXPECT_LT(SC_PeakDb(*audio_, 0, audio_->Seconds()), -1.0);
}

TEST_F(Soundtrack, SectionsFollowTheProduction) {
  double theme = SectionRms("Theme");
  EXPECT_LT(SectionRms("Opening"), theme - 3);  // quiet over the loading and the letters
  EXPECT_LT(SectionRms("Opening"), SectionRms("Rise"));
  EXPECT_LT(SectionRms("Rise"), theme);
  EXPECT_LT(SectionRms("Break"), theme - 1);
  EXPECT_GT(SectionRms("Climax"), theme);
  EXPECT_GT(SectionRms("Finale"), theme);
  EXPECT_LT(SectionRms("Outro"), SectionRms("Finale") - 2);
  // No silent second anywhere in the song before its own fade over the last four bars.
  const double fade = (SONG_Bars - 4) * SONG_BarSeconds;
  for (double t = 0; t + 1 <= fade; t += 1) EXPECT_GT(SC_RmsDb(*audio_, t, t + 1), -45) << "at " << t << " s";
}

TEST_F(Soundtrack, BandsBalancedWhereEverythingPlays) {
  for (const char* name : {"Theme", "Climax", "Finale"}) {
    for (const SONG_Section& s : SONG_Sections()) {
      if (std::string(s.name) != name) continue;
      std::vector<double> bands =
          SC_Bands(*audio_, (s.firstBar - 1) * SONG_BarSeconds, (s.firstBar - 1 + s.bars) * SONG_BarSeconds);
      SCOPED_TRACE(name);
      for (int i = 0; i < SC_BandCount; ++i) EXPECT_LT(bands[i], -3) << SC_BandNames[i] << " dominates";
      EXPECT_LT(bands[0], -6) << "too much sub";
      EXPECT_GT(bands[3], -14) << "mids missing";
      EXPECT_GT(bands[4], -22) << "dull: presence missing";
      EXPECT_GT(bands[5], -24) << "dull: no air";
      EXPECT_LT(bands[5], -10) << "hiss";
    }
  }
}

TEST_F(Soundtrack, DrumsOnTheGridOfSixteenths) {
  SC_Audio drums;
  std::string error;
  ASSERT_TRUE(SC_Render(*bytes_, 44100, {0, 1, 2}, &drums, &error)) << error;
  std::vector<double> onsets = SC_Onsets(drums);
  EXPECT_GT(onsets.size(), 250u);
  int off = 0;
  for (double t : onsets) off += SC_GridDistance(t, SONG_BarSeconds / 16) > 0.003;
  EXPECT_EQ(off, 0);
  // The first drum is the kick of bar 9.
  ASSERT_FALSE(onsets.empty());
  EXPECT_NEAR(onsets[0], 8 * SONG_BarSeconds, 0.003);
}

// The song's figures, measured once for the tests below.
class SoundtrackFigures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ITW_Module song;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(SONG_Build(&song, &error) && ITW_Build(song, &bytes, &error)) << error;
    figures_ = new SONG_Figures;
    ASSERT_TRUE(SONG_Measure(bytes, figures_, &error)) << error;
  }
  static void TearDownTestSuite() { delete figures_, figures_ = nullptr; }
  static double Section(const char* name) {
    for (size_t i = 0; i < SONG_Sections().size(); ++i)
      if (std::string(SONG_Sections()[i].name) == name) return figures_->sectionLoudness[i];
    ADD_FAILURE() << "no section " << name;
    return 0;
  }
  static SONG_Figures* figures_;
};
SONG_Figures* SoundtrackFigures::figures_ = nullptr;

// Each drop lands: its first beat at least 4 LU over the emptied beat before
// it, the crash standing out; the finale is the loudest section with a layer of
// its own; the break empties.
TEST_F(SoundtrackFigures, DropsLandAndTheSongHasAnArc) {
  const SONG_Figures& f = *figures_;
  ASSERT_EQ(f.drops.size(), 3u);
  for (const SONG_Drop& d : f.drops) EXPECT_GE(d.firstBeat - d.lastBeat, 4.0) << "into bar " << d.bar;
  EXPECT_GE(f.crashDb, -8.0) << "the crash drowns in the mix";
  for (const SONG_Section& s : SONG_Sections()) {
    if (std::string(s.name) != "Finale") {
      EXPECT_GE(Section("Finale"), Section(s.name) + 0.5) << s.name;
    }
  }
  EXPECT_GE(f.finaleOnlyChannels, 1);
  EXPECT_LE(Section("Break"), Section("Theme") - 3.0);
}

// A short kick with a beater click, a snare as loud as the kick, the bass out of
// the kick's way, and drum bars that vary: accents, ghost notes, a new fill
// closing every eight bars.
TEST_F(SoundtrackFigures, DrumsGroove) {
  const SONG_Figures& f = *figures_;
  EXPECT_LE(f.kickDecayMs, 90.0);
  EXPECT_GE(f.kickClickDb, -20.0);
  EXPECT_NEAR(f.snareLoudness, f.kickLoudness, 3.0);
  EXPECT_GE(f.bassDucked, 0.8);
  EXPECT_GE(f.drumBarKinds, 8);
  EXPECT_GE(f.hatBarKinds, 8);
  EXPECT_LE(f.kickBarRepeats, 24);  // of the groove's 48 bars
  EXPECT_LE(f.snareBarRepeats, 16);
  EXPECT_GE(f.drumVolumes, 8);
  EXPECT_GE(f.ghostNotes, 32);
  EXPECT_EQ(f.fills, 6);
  EXPECT_EQ(f.fillKinds, f.fills);
}

// The climax develops the theme, the bass moves, the acid line's filter sweeps.
TEST_F(SoundtrackFigures, MusicDevelops) {
  const SONG_Figures& f = *figures_;
  EXPECT_GE(f.climaxChanged, 1.0 / 3);
  EXPECT_GE(f.bassBeyondRoot, 0.15);
  EXPECT_GE(f.filterRows, 64);
  EXPECT_GE(f.filterValues, 32);
  EXPECT_GE(f.filterMoveDb, 12.0);
}

// The pad under the lead, loudness and true peak in range, a module that fades
// itself out, and a stereo picture.
TEST_F(SoundtrackFigures, MixSitsEndsWellAndIsStereo) {
  const SONG_Figures& f = *figures_;
  EXPECT_LE(f.padLoudness, f.leadLoudness - 3.0);
  EXPECT_GE(f.integrated, -16.0);
  EXPECT_LE(f.integrated, -12.0);
  EXPECT_LE(f.truePeak, -1.0);
  EXPECT_GE(f.truePeak, f.samplePeak - 0.01);
  EXPECT_GE(f.seconds, 150.0);
  EXPECT_LE(f.seconds, 181.0);
  EXPECT_LE(f.fadeDb, -30.0);
  EXPECT_GE(f.width, -16.0) << "nearly mono";
  for (double width : f.sectionWidth) EXPECT_GE(width, -20.0);
}

// Reads "| Name | a-b | start | end |" rows.
TEST(SoundtrackMap, SectionTableMatchesTheSong) {
  std::ifstream in(TAVOLEN_SOURCE_DIR "/data/soundtrack.md");
  ASSERT_TRUE(in) << "data/soundtrack.md missing";
  std::regex row(R"(^\| ([A-Za-z ]+) \| (\d+)-(\d+) \| (\d+\.\d\d) \| (\d+\.\d\d) \|)");
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_search(line, m, row)) rows.push_back({m[1], m[2], m[3], m[4], m[5]});
  }
  const std::vector<SONG_Section>& sections = SONG_Sections();
  ASSERT_EQ(rows.size(), sections.size());
  int next = 1;
  for (size_t i = 0; i < rows.size(); ++i) {
    const SONG_Section& s = sections[i];
    EXPECT_EQ(s.firstBar, next) << "sections leave a gap";
    next = s.firstBar + s.bars;
    char start[32], end[32];
    std::snprintf(start, sizeof start, "%d.%02d", (s.firstBar - 1) * 192 / 100, (s.firstBar - 1) * 192 % 100);
    std::snprintf(end, sizeof end, "%d.%02d", (next - 1) * 192 / 100, (next - 1) * 192 % 100);
    EXPECT_EQ(rows[i], (std::vector<std::string>{s.name, std::to_string(s.firstBar), std::to_string(next - 1), start,
                                                 end}));
  }
  EXPECT_EQ(next - 1, SONG_Bars);
}

// Our loudness meter against ffmpeg's, on openmpt123's render of the module.
TEST_F(Soundtrack, LoudnessMeterAgreesWithFfmpegOnTheReferenceRender) {
  TempDir dir;
  {
    std::ofstream out(dir.file("song.it"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes_->data()), static_cast<std::streamsize>(bytes_->size()));
  }
  ProgramRun render = RunShell("openmpt123 --quiet --render --samplerate 44100 --force song.it");
  ASSERT_EQ(render.exitCode, 0) << render.stdErr;
  ProgramRun measure = RunShell("ffmpeg -hide_banner -nostats -i song.it.wav -af ebur128=peak=true -f null -");
  ASSERT_EQ(measure.exitCode, 0) << measure.stdErr;
  const std::string& report = measure.stdErr;
  std::smatch m;
  std::string summary = report.substr(report.rfind("Summary:"));
  ASSERT_TRUE(std::regex_search(summary, m, std::regex(R"(I:\s+(-?\d+\.\d) LUFS)"))) << summary;
  double ffmpegLufs = std::stod(m[1]);
  ASSERT_TRUE(std::regex_search(summary, m, std::regex(R"(Peak:\s+(-?\d+\.\d) dBFS)"))) << summary;
  double truePeak = std::stod(m[1]);
  EXPECT_NEAR(SC_IntegratedLoudness(*audio_), ffmpegLufs, 0.3);
  EXPECT_GE(ffmpegLufs, -16.0);
  EXPECT_LE(ffmpegLufs, -12.0);
  EXPECT_LT(truePeak, -1.0);
}

}  // namespace
