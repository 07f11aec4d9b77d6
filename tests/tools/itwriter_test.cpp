// The Impulse Tracker writer, read back through libopenmpt: header counts,
// orders, every decoded pattern cell, samples played at the right pitch and
// loop, instruments with their volume envelope and resonant filter, the
// duration, the range checks, and identical bytes on every build.
#include "tools/itwriter/itwriter.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.hpp>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds modules in memory with ITW_Build and hands the bytes to libopenmpt, an independent
// reader, so the writer is judged by what a player makes of its output. Structural tests compare
// counts, names and pattern cells; sound tests render to mono floats at this rate and measure
// level or pitch inside time windows. Most start from SmallModule and change a few fields. Their
// time windows rest on its default timing of 0.12 s a row, or 0.02 s a tick. The last group spoils
// one value at a time and expects the build to refuse.
constexpr int kRate = 44100;

// The libopenmpt constructor throws on data it can't read, so a malformed file ends the test here
// instead of giving an empty module.
std::unique_ptr<openmpt::module> Load(const std::vector<uint8_t>& bytes) {
  return std::make_unique<openmpt::module>(bytes);
}

std::vector<uint8_t> Build(const ITW_Module& module) {
  std::vector<uint8_t> bytes;
  std::string error;
  // An EXPECT, because a gtest ASSERT can't be used in a function that returns a value; after a
  // failure the caller still goes on with the bytes.
  EXPECT_TRUE(ITW_Build(module, &bytes, &error)) << error;
  return bytes;
}

// One period-exact sine: `cycles` periods in `length` samples.
std::vector<int16_t> Sine(int length, int cycles, double amplitude) {
  std::vector<int16_t> data(length);
  // A whole number of cycles makes the last sample lead smoothly into the first, so the loop adds
  // no click. The amplitude must stay within 1 for the result to fit 16 bits: 0.8 peaks at about
  // 26214.
  for (int i = 0; i < length; ++i)
    data[i] = static_cast<int16_t>(std::lround(amplitude * 32767 * std::sin(2 * M_PI * cycles * i / length)));
  return data;
}

// A module of `channels` channels with one sample (a looped sine) and one pattern.
ITW_Module SmallModule(int channels, int rows) {
  ITW_Module m;
  m.title = "test";
  m.channels = channels;
  ITW_Sample s;
  s.name = "sine";
  s.data = Sine(100, 1, 0.8);  // 441 Hz at 44100 Hz
  // The loop end is exclusive: 100 covers all the samples 0 to 99, and 101 is among the rejected
  // cases below.
  s.loop = true, s.loopBegin = 0, s.loopEnd = 100;
  m.samples.push_back(s);
  m.patterns.push_back(ITW_NewPattern(rows, channels));
  m.orders = {0};
  return m;
}

// Mono render of the whole module (at most `seconds`).
std::vector<float> Render(const std::vector<uint8_t>& bytes, double seconds) {
  auto module = Load(bytes);
  std::vector<float> out(static_cast<size_t>(seconds * kRate));
  size_t done = 0;
  while (done < out.size()) {
    // Reads at most 4096 frames at a time, and fewer for the last block so that the read never
    // runs past the buffer.
    size_t n = module->read(kRate, std::min<size_t>(4096, out.size() - done), out.data() + done);
    // Zero frames means the song has ended; the buffer is then cut to what was played, so the
    // result can be shorter than the time asked for.
    if (n == 0) break;
    done += n;
  }
  out.resize(done);
  return out;
}

double Rms(const std::vector<float>& v, double from, double to) {
  // The window is given in seconds and its end is clamped to the data. One that lies wholly past
  // the end gives 0, the same as silence.
  size_t a = static_cast<size_t>(from * kRate), b = std::min(v.size(), static_cast<size_t>(to * kRate));
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += v[i] * v[i];
  return b > a ? std::sqrt(sum / (b - a)) : 0;
}

int RisingCrossings(const std::vector<float>& v, double from, double to) {
  size_t a = static_cast<size_t>(from * kRate), b = std::min(v.size(), static_cast<size_t>(to * kRate));
  int n = 0;
  // A sine passes from negative to non-negative once per period, so the count over a one-second
  // window is the frequency in Hz.
  for (size_t i = a + 1; i < b; ++i) n += v[i - 1] < 0 && v[i] >= 0;
  return n;
}

// What libopenmpt shows for a volume-column byte, per the format's ranges.
std::pair<std::string, int> VolumeColumn(int v) {
  struct Range { int first, last; const char* letter; };
  static const Range ranges[] = {{0, 64, "v"},     {65, 74, "a"},    {75, 84, "b"},    {85, 94, "c"},
                                 {95, 104, "d"},   {105, 114, "e"},  {115, 124, "f"},  {128, 192, "p"},
                                 {193, 202, "g"},  {203, 212, "h"}};
  for (const Range& r : ranges)
    if (v >= r.first && v <= r.last) return {r.letter, v - r.first};
  // Reached for values in no range, such as 125 to 127 or anything from 213 up.
  return {"", 0};
}

// Effects whose parameter the player keeps as written.
const int kEffects[] = {'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'U', 'W', 'X', 'Y'};

// Draws a cell within the ranges the writer accepts. The sequence follows from the seed, though
// standard libraries may turn the same random bits into different numbers; the tests compare
// against the module they built, so that doesn't matter.
ITW_Cell RandomCell(std::mt19937& rng, int sounds) {
  ITW_Cell c;
  std::uniform_int_distribution<int> pct(0, 99);
  // About half the cells stay empty, which gives the packed pattern data gaps as well as content.
  if (pct(rng) < 50) return c;
  int kind = pct(rng);
  // Of the filled cells about 60 % get a note, 10 % a note-off and 5 % a note cut; the rest keep
  // no note but may still carry other columns.
  if (kind < 60) c.note = std::uniform_int_distribution<int>(0, 119)(rng);
  else if (kind < 70) c.note = ITW_NoteOff;
  else if (kind < 75) c.note = ITW_NoteCut;
  if (pct(rng) < 60) c.instrument = std::uniform_int_distribution<int>(1, sounds)(rng);
  if (pct(rng) < 40) {
    // Chosen around the edges of the volume-column ranges, where an off-by-one would change the
    // letter: 64 is still v, 65 is a; 192 is p, 193 is g.
    static const int volumes[] = {0, 1, 32, 63, 64, 65, 74, 80, 90, 100, 110, 120, 128, 160, 192, 193, 202, 205, 212};
    c.volume = volumes[std::uniform_int_distribution<int>(0, std::size(volumes) - 1)(rng)];
  }
  if (pct(rng) < 40) {
    // Commands count from 1 for A, so D becomes 4, and 0 is left to mean no command.
    c.command = kEffects[std::uniform_int_distribution<int>(0, std::size(kEffects) - 1)(rng)] - 'A' + 1;
    c.parameter = std::uniform_int_distribution<int>(1, 255)(rng);
  }
  // Runs of equal values in a channel exercise the reuse of the last value.
  return c;
}

void ExpectCellsEqual(openmpt::module& mod, int pattern, const ITW_Pattern& p) {
  // The ASSERT leaves only this function, before the loop could ask the reader for rows it doesn't
  // have.
  ASSERT_EQ(mod.get_pattern_num_rows(pattern), p.rows);
  for (int row = 0; row < p.rows; ++row) {
    for (int ch = 0; ch < p.channels; ++ch) {
      const ITW_Cell& c = p.At(row, ch);
      SCOPED_TRACE("pattern " + std::to_string(pattern) + " row " + std::to_string(row) + " channel " +
                   std::to_string(ch));
      int note = mod.get_pattern_row_channel_command(pattern, row, ch, openmpt::module::command_note);
      // libopenmpt keeps 0 for an empty note and counts real notes from 1, so an unset note reads
      // as 0 and 60 as 61. The note-off and note-cut codes lie above 119 and come back unchanged.
      EXPECT_EQ(note, c.note < 0 ? 0 : c.note < 120 ? c.note + 1 : c.note);
      EXPECT_EQ(mod.get_pattern_row_channel_command(pattern, row, ch, openmpt::module::command_instrument),
                c.instrument);
      std::string volLetter =
          mod.format_pattern_row_channel_command(pattern, row, ch, openmpt::module::command_volumeffect);
      int vol = mod.get_pattern_row_channel_command(pattern, row, ch, openmpt::module::command_volume);
      if (c.volume < 0) {
        // An empty column may be shown as nothing, a space or a dot; its number is not compared.
        EXPECT_TRUE(volLetter == "" || volLetter == " " || volLetter == ".") << volLetter;
      } else {
        EXPECT_EQ(volLetter, VolumeColumn(c.volume).first);
        EXPECT_EQ(vol, VolumeColumn(c.volume).second);
      }
      std::string effect = mod.format_pattern_row_channel_command(pattern, row, ch, openmpt::module::command_effect);
      int parameter = mod.get_pattern_row_channel_command(pattern, row, ch, openmpt::module::command_parameter);
      if (c.command == 0) {
        EXPECT_TRUE(effect == "" || effect == " " || effect == ".") << effect;
      } else {
        EXPECT_EQ(effect, std::string(1, static_cast<char>('A' + c.command - 1)));
        EXPECT_EQ(parameter, c.parameter);
      }
    }
  }
}

TEST(ItWriter, EveryCellOfEveryPatternReadsBackAsWritten) {
  std::mt19937 rng(1234);
  ITW_Module m = SmallModule(13, 64);
  // Three samples, all copies of the first, match the limit of 3 passed to RandomCell below; a
  // higher instrument number in a cell would be refused by the writer.
  m.samples.push_back(m.samples[0]);
  m.samples.push_back(m.samples[0]);
  m.patterns.clear();
  // Different row counts show that each pattern carries its own length; the two of 64 rows are the
  // ones that share cells below.
  for (int rows : {64, 32, 200, 64}) {
    ITW_Pattern p = ITW_NewPattern(rows, m.channels);
    for (ITW_Cell& c : p.cells) c = RandomCell(rng, 3);
    m.patterns.push_back(p);
  }
  // Pattern 3 starts with the cells that end pattern 0, so a writer that carried
  // its mask or value memory over would leave out bytes the reader needs.
  for (int ch = 0; ch < m.channels; ++ch)
    for (int row = 0; row < 8; ++row) m.patterns[3].At(row, ch) = m.patterns[0].At(56 + row, ch);
  // A channel that repeats one full cell row after row, and one with long runs.
  for (int row = 0; row < 64; ++row) {
    m.patterns[0].At(row, 11) = ITW_Cell{48, 2, 40, 'H' - 'A' + 1, 0x44};
    // The columns change at different paces: the note every 8 rows, the instrument every 16 and
    // the volume every 4. Row 20 holds note 42, instrument 2, volume 5, so some fields repeat
    // while others change.
    m.patterns[0].At(row, 12) = ITW_Cell{row / 8 + 40, 1 + row / 16 % 3, row / 4, 0, 0};
  }
  // Pattern 1 is played twice, so the order count (5) and the pattern count (4) differ and can't
  // be mixed up unnoticed.
  m.orders = {0, 1, 2, 3, 1};
  auto mod = Load(Build(m));
  EXPECT_EQ(mod->get_metadata("type"), "it");
  EXPECT_EQ(mod->get_metadata("warnings"), "");
  EXPECT_EQ(mod->get_num_channels(), 13);
  ASSERT_EQ(mod->get_num_orders(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(mod->get_order_pattern(i), m.orders[i]);
  ASSERT_EQ(mod->get_num_patterns(), 4);
  for (int p = 0; p < 4; ++p) ExpectCellsEqual(*mod, p, m.patterns[p]);
  EXPECT_EQ(mod->get_num_samples(), 3);
  // With no instruments in the module, the instrument column of the cells picks samples directly.
  EXPECT_EQ(mod->get_num_instruments(), 0);
}

TEST(ItWriter, InstrumentsNamesAndTitleReadBack) {
  ITW_Module m = SmallModule(4, 64);
  m.title = "tavolen writer title";
  m.samples[0].name = "a sine";
  for (const char* name : {"first", "second"}) {
    ITW_Instrument ins;
    ins.name = name;
    ins.volume.nodes = {{0, 64}, {10, 32}, {20, 0}};
    m.instruments.push_back(ins);
  }
  // Number 2 is valid although there is only one sample: once instruments exist, the column refers
  // to them. The -1 leaves the volume column empty.
  m.patterns[0].At(0, 0) = ITW_Cell{60, 2, -1, 0, 0};
  auto mod = Load(Build(m));
  EXPECT_EQ(mod->get_metadata("title"), "tavolen writer title");
  EXPECT_EQ(mod->get_metadata("warnings"), "");
  ASSERT_EQ(mod->get_num_instruments(), 2);
  EXPECT_EQ(mod->get_instrument_names()[1], "second");
  EXPECT_EQ(mod->get_sample_names()[0], "a sine");
}

struct DurationCase {
  const char* name;
  int speed, tempo;
  std::vector<int> rows;  // one pattern each, played once in order
  // Summed over the rows: a row lasts speed × 2.5 / tempo seconds, so speed 3 at tempo 150 gives
  // 0.05 s, and 232 rows give 11.6 s.
  double seconds;         // ticks × 2.5 / tempo
};

class ItWriterDuration : public ::testing::TestWithParam<DurationCase> {};

TEST_P(ItWriterDuration, MatchesSpeedAndTempo) {
  const DurationCase& d = GetParam();
  ITW_Module m = SmallModule(2, 64);
  m.speed = d.speed, m.tempo = d.tempo;
  m.patterns.clear(), m.orders.clear();
  for (int rows : d.rows) {
    // The order must be added before its pattern: the current size is the index the next pattern
    // will get.
    m.orders.push_back(static_cast<int>(m.patterns.size()));
    m.patterns.push_back(ITW_NewPattern(rows, 2));
  }
  m.patterns[0].At(0, 0) = ITW_Cell{60, 1, -1, 0, 0};
  auto mod = Load(Build(m));
  // The tolerance is well below the shortest row used, 0.04 s, so one row lost or added fails.
  EXPECT_NEAR(mod->get_duration_seconds(), d.seconds, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Songs, ItWriterDuration,
                         ::testing::Values(DurationCase{"Speed6Tempo125", 6, 125, {64, 64, 64}, 192 * 0.12},
                                           DurationCase{"Speed3Tempo150", 3, 150, {32, 200}, 232 * 0.05},
                                           DurationCase{"Speed4Tempo250", 4, 250, {128}, 128 * 0.04}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ItWriter, SixteenBitSamplePlaysAtItsPitchAndLoops) {
  ITW_Module m = SmallModule(1, 64);
  m.patterns[0].At(0, 0) = ITW_Cell{60, 1, 64, 0, 0};  // C-5: 441 Hz
  // Copied before the change, so the two modules differ only in the loop flag.
  ITW_Module once = m;
  once.samples[0].loop = false;
  std::vector<float> looped = Render(Build(m), 3), single = Render(Build(once), 3);
  int crossings = RisingCrossings(looped, 1, 2);
  EXPECT_NEAR(crossings, 441, 3);
  EXPECT_GT(Rms(looped, 2, 3), 0.05);
  // The sample lasts 100 / 44100 s, about 2.3 ms. Without the loop it must be heard inside the
  // first 2 ms and be gone by 0.1 s, while the looped one still sounds after 2 s.
  EXPECT_GT(Rms(single, 0, 0.002), 0.02);
  EXPECT_LT(Rms(single, 0.1, 1), 1e-4);
  // An octave up doubles the frequency.
  m.patterns[0].At(0, 0).note = 72;
  EXPECT_NEAR(RisingCrossings(Render(Build(m), 2), 1, 2), 882, 4);
}

TEST(ItWriter, VolumeEnvelopeShapesTheNote) {
  ITW_Module m = SmallModule(1, 64);
  ITW_Instrument ins;
  ins.name = "short";
  ins.volume.nodes = {{0, 64}, {12, 64}, {24, 0}};  // silent after 24 ticks (0.48 s)
  m.instruments.push_back(ins);
  m.patterns[0].At(0, 0) = ITW_Cell{60, 1, 64, 0, 0};
  ITW_Module plain = m;
  // An empty node list means no envelope and is accepted, unlike a list with a single node. This
  // copy shows that the later silence comes from the envelope and not from the sample.
  plain.instruments[0].volume.nodes.clear();
  std::vector<float> shaped = Render(Build(m), 2), flat = Render(Build(plain), 2);
  // Taken inside the first 12 ticks (0.24 s), where the envelope is still at its full 64.
  EXPECT_GT(Rms(shaped, 0.05, 0.2), 0.1);
  EXPECT_LT(Rms(shaped, 0.6, 1.5), 1e-4);
  EXPECT_GT(Rms(flat, 0.6, 1.5), 0.1);
}

TEST(ItWriter, SustainLoopHoldsUntilNoteOff) {
  ITW_Module m = SmallModule(1, 64);
  ITW_Instrument ins;
  ins.name = "held";
  ins.volume.nodes = {{0, 0}, {6, 64}, {12, 0}};
  // Node indexes count from 0, so both ends name the peak at tick 6 and the envelope waits there.
  // Without the hold it would reach zero at tick 12, 0.24 s in, and the first level check would
  // fail.
  ins.volume.sustainBegin = ins.volume.sustainEnd = 1;
  m.instruments.push_back(ins);
  m.patterns[0].At(0, 0) = ITW_Cell{60, 1, 64, 0, 0};
  m.patterns[0].At(16, 0) = ITW_Cell{ITW_NoteOff, 0, -1, 0, 0};  // at 1.92 s
  std::vector<float> out = Render(Build(m), 4);
  EXPECT_GT(Rms(out, 0.5, 1.8), 0.1);
  // After the note-off the envelope needs 6 more ticks, 0.12 s, to fall to zero, so silence is due
  // at about 2.04 s; the window starts later to leave a margin.
  EXPECT_LT(Rms(out, 2.3, 3.5), 1e-4);
}

// The instrument's resonant low-pass, nearly closed, takes a 441 Hz tone down;
// the filter command on a later row opens it again (to Z70: a filter, once on,
// is not switched off in the middle of a note).
TEST(ItWriter, InstrumentFilterAndTheFilterCommandShapeTheTone) {
  ITW_Module m = SmallModule(1, 64);
  ITW_Instrument ins;
  ins.name = "filtered";
  // Zero is a real setting that turns the filter on at its lowest cutoff; -1, used for the plain
  // copy below, means no filter.
  ins.filterCutoff = 0, ins.filterResonance = 0;
  m.instruments.push_back(ins);
  m.patterns[0].At(0, 0) = ITW_Cell{60, 1, 64, 0, 0};
  // There is no note in this cell, so the command acts on the one already sounding instead of
  // starting another.
  m.patterns[0].At(16, 0) = ITW_Cell{-1, 0, -1, 'Z' - 'A' + 1, 0x70};  // at 1.92 s
  ITW_Module plain = m;
  plain.instruments[0].filterCutoff = plain.instruments[0].filterResonance = -1;
  plain.patterns[0].At(16, 0) = ITW_Cell{};
  std::vector<float> filtered = Render(Build(m), 3.5), open = Render(Build(plain), 3.5);
  // The checks below are relative to this level, so it must be clearly audible first; against near
  // silence they would say little.
  ASSERT_GT(Rms(open, 0.5, 1.8), 0.1);
  // A quarter of the level is a drop of about 12 dB. The windows stop at 1.8 s and resume at 2.2 s
  // to keep clear of the change at 1.92 s.
  EXPECT_LT(Rms(filtered, 0.5, 1.8), Rms(open, 0.5, 1.8) / 4);
  EXPECT_GT(Rms(filtered, 2.2, 3.4), Rms(open, 2.2, 3.4) / 2);
}

TEST(ItWriter, SameModuleSameBytes) {
  std::mt19937 rng(99);
  ITW_Module m = SmallModule(8, 64);
  for (ITW_Cell& c : m.patterns[0].cells) c = RandomCell(rng, 1);
  std::vector<uint8_t> a = Build(m), b = Build(m);
  EXPECT_EQ(a, b);
  // The four-character signature that opens an Impulse Tracker module.
  EXPECT_EQ(std::string(a.begin(), a.begin() + 4), "IMPM");
}

struct BadModuleCase {
  const char* name;
  // A plain function pointer is enough because the lambdas in the case list capture nothing.
  void (*spoil)(ITW_Module&);
};

class ItWriterRejects : public ::testing::TestWithParam<BadModuleCase> {};

TEST_P(ItWriterRejects, OutOfRangeValues) {
  ITW_Module m = SmallModule(4, 64);
  ITW_Instrument ins;
  ins.name = "i";
  // Gives the cases that spoil instruments[0] something to change, and makes 1 the only valid
  // number in the instrument column.
  m.instruments.push_back(ins);
  std::vector<uint8_t> bytes;
  std::string error;
  // The untouched module must build first, so that the refusal below can only come from the one
  // spoiled value.
  ASSERT_TRUE(ITW_Build(m, &bytes, &error)) << error;
  GetParam().spoil(m);
  EXPECT_FALSE(ITW_Build(m, &bytes, &error));
  EXPECT_FALSE(error.empty());
  // The vector still held the file from the successful build, so this shows that a failed build
  // clears its output and leaves no stale bytes behind.
  EXPECT_TRUE(bytes.empty());
}

// Many cases sit just outside a limit: a loop end of 101 for 100 samples, a loop from 100 to 100
// that holds nothing, an order 1 when only pattern 0 exists, command 27 after Z at 26. The
// repeated tick 5 shows that envelope ticks must strictly increase. A new case needs a name of
// letters, digits or underscores, since gtest builds the test name from it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ItWriterRejects,
    ::testing::Values(
        BadModuleCase{"NoChannels", [](ITW_Module& m) { m.channels = 0; }},
        BadModuleCase{"TooManyChannels", [](ITW_Module& m) { m.channels = 65; }},
        BadModuleCase{"NoOrders", [](ITW_Module& m) { m.orders.clear(); }},
        BadModuleCase{"OrderPastPatterns", [](ITW_Module& m) { m.orders = {0, 1}; }},
        BadModuleCase{"FewRows", [](ITW_Module& m) { m.patterns[0] = ITW_NewPattern(16, 4); }},
        BadModuleCase{"PatternOfOtherWidth", [](ITW_Module& m) { m.patterns[0] = ITW_NewPattern(64, 3); }},
        BadModuleCase{"NoteTooHigh", [](ITW_Module& m) { m.patterns[0].At(3, 1).note = 120; }},
        BadModuleCase{"InstrumentMissing", [](ITW_Module& m) { m.patterns[0].At(3, 1).instrument = 2; }},
        BadModuleCase{"VolumeColumnPastRange", [](ITW_Module& m) { m.patterns[0].At(3, 1).volume = 213; }},
        BadModuleCase{"CommandPastZ", [](ITW_Module& m) { m.patterns[0].At(3, 1).command = 27; }},
        BadModuleCase{"ParameterWithoutCommand", [](ITW_Module& m) { m.patterns[0].At(3, 1).parameter = 5; }},
        BadModuleCase{"LoopPastData", [](ITW_Module& m) { m.samples[0].loopEnd = 101; }},
        BadModuleCase{"EmptyLoop", [](ITW_Module& m) { m.samples[0].loopBegin = 100; }},
        BadModuleCase{"InstrumentWithoutSample", [](ITW_Module& m) { m.instruments[0].sample = 2; }},
        BadModuleCase{"EnvelopeOneNode", [](ITW_Module& m) { m.instruments[0].volume.nodes = {{0, 64}}; }},
        BadModuleCase{"EnvelopeNotFromZero", [](ITW_Module& m) { m.instruments[0].volume.nodes = {{1, 64}, {5, 0}}; }},
        BadModuleCase{"EnvelopeTicksBackwards",
                [](ITW_Module& m) { m.instruments[0].volume.nodes = {{0, 64}, {5, 0}, {5, 10}}; }},
        BadModuleCase{"EnvelopeValueTooHigh", [](ITW_Module& m) { m.instruments[0].volume.nodes = {{0, 65}, {5, 0}}; }},
        BadModuleCase{"SustainPastNodes",
                [](ITW_Module& m) {
                  m.instruments[0].volume.nodes = {{0, 64}, {5, 0}};
                  // Two nodes have indexes 0 and 1, so an end of 2 is one past the last; the begin
                  // is valid, which leaves the end as the only fault.
                  m.instruments[0].volume.sustainBegin = 0, m.instruments[0].volume.sustainEnd = 2;
                }},
        BadModuleCase{"TempoTooLow", [](ITW_Module& m) { m.tempo = 31; }},
        BadModuleCase{"FilterCutoffPastRange", [](ITW_Module& m) { m.instruments[0].filterCutoff = 128; }},
        BadModuleCase{"FilterResonanceBelowNone", [](ITW_Module& m) { m.instruments[0].filterResonance = -2; }},
        BadModuleCase{"ChannelPanTooHigh", [](ITW_Module& m) { m.channelPan = {65}; }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
