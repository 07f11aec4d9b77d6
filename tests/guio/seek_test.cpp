// What the edit mode reads of a timeline: the outline of every entry, the
// tempo from the script's header, bar and beat, typed times, and where a
// script error stands.
#include "tests/guio/guio_fixture.h"
#include "guio/script.h"
#include "guio/seek.h"

#include <algorithm>
#include <cstring>

namespace {

// Feeds scripts, header comments and typed times to the parser and the seek helpers, then compares
// the results with values worked out by hand. The tempo tests need no fixture, since they pass the
// tempo in as an argument. The outline and error tests use the fixture because parsing fills a
// shared timeline: recorders are registered first, the script is parsed, and only then is the
// outline or the error position read.
bool Parse(const char* text) { return GUIO_ParseScript(text, static_cast<int>(std::strlen(text))); }

GUIO_Tempo Tempo(const char* text) {
  GUIO_Tempo tempo;
  GUIO_ReadTempo(text, std::strlen(text), &tempo);
  return tempo;
}

}  // namespace

TEST(GuioTempo, TheHeaderGivesTheTempoAndTheMetre) {
  // A metre counts only beside a valid tempo, so 3/4 alone leaves 4 beats. A line whose tempo is
  // no number is passed over for the next, a tempo of 0 falls back to 120, and "Metempo" does not
  // match as the word.
  struct Case {
    const char* text;
    double bpm;
    int32_t beats;
  } cases[] = {
      {"Version 2.0;\n// Tempo 125 BPM: one row = 0.12 s\n", 125.0, 4},
      {"// tempo 90 bpm in 3/4\nVersion 2.0;", 90.0, 3},
      {"// Tempo 140.5 BPM, 7/8\n", 140.5, 7},
      {"// no tempo here; 3/4 alone counts for nothing\n", 120.0, 4},
      {"// Tempo fast BPM\n// Tempo 100 BPM\n", 100.0, 4},
      {"// Tempo 0 BPM\n", 120.0, 4},
      {"// Metempo 99 BPM\n", 120.0, 4},
  };
  for (const Case& c : cases) {
    GUIO_Tempo tempo = Tempo(c.text);
    EXPECT_DOUBLE_EQ(tempo.bpm, c.bpm) << c.text;
    EXPECT_EQ(tempo.beatsPerBar, c.beats) << c.text;
  }
}

TEST(GuioTempo, BarAndBeatAreCountedFromOne) {
  // At 125 BPM a beat lasts 60000 / 125 = 480 ms and a bar of four 1920 ms. So 479 is still beat
  // 1, and 61440 = 32 * 1920 opens bar 33. A time before zero is held at bar 1, beat 1.
  GUIO_Tempo tempo{125.0, 4};
  struct Case {
    int32_t ms, bar, beat;
  } cases[] = {{0, 1, 1}, {479, 1, 1}, {480, 1, 2}, {1919, 1, 4}, {1920, 2, 1}, {61440, 33, 1}, {61920, 33, 2},
               {168960, 89, 1}, {-5, 1, 1}};
  for (const Case& c : cases) {
    int32_t bar = 0, beat = 0;
    GUIO_BarBeat(c.ms, tempo, &bar, &beat);
    EXPECT_EQ(bar, c.bar) << c.ms;
    EXPECT_EQ(beat, c.beat) << c.ms;
  }
  EXPECT_EQ(GUIO_BeatMilliseconds(tempo), 480);
  int32_t bar = 0, beat = 0;
  // At 60 BPM a beat lasts 1000 ms, so 2000 ms is the third and last beat of a 3/4 bar.
  GUIO_BarBeat(2000, GUIO_Tempo{60.0, 3}, &bar, &beat);
  EXPECT_EQ(bar, 1);
  EXPECT_EQ(beat, 3);
}

TEST(GuioTempo, TypedTimesAreSecondsOrBarAndBeat) {
  GUIO_Tempo tempo{125.0, 4};
  struct Good {
    const char* text;
    int32_t ms;
  } good[] = {{"61.44", 61440}, {"0", 0}, {"33:1", 61440}, {"1:1", 0}, {"33:2", 61920}, {"2.5", 2500}, {"89:1", 168960}};
  for (const Good& g : good) {
    // Starts at -1 so that the inputs meaning 0 ms prove that the result was written.
    int32_t ms = -1;
    std::string error;
    EXPECT_TRUE(GUIO_ParseTime(g.text, tempo, &ms, &error)) << g.text << ": " << error;
    EXPECT_EQ(ms, g.ms) << g.text;
  }
  // Bars and beats start at 1, and beat 5 does not exist in a bar of four. Exponents, hex, leading
  // blanks, "nan" and "inf" are refused although strtod would take them. A refusal must give a
  // message and leave the caller's time untouched.
  for (const char* bad : {"", "-1", "12abc", "0:1", "33:0", "33:5", "x:1", "1:", ":1", "1e3", " 5", "nan", "33:1:1", "0x10", "1..2", ".", "inf"}) {
    int32_t ms = 7;
    std::string error;
    EXPECT_FALSE(GUIO_ParseTime(bad, tempo, &ms, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
    EXPECT_EQ(ms, 7) << bad;
  }
}

TEST_F(GuioTest, TheOutlineKeepsEveryEntryWithItsLayerAndName) {
  RegisterRecorders();
  ASSERT_TRUE(Parse("Version 2.0;\n"
                    "GUIO_AppendBaseSequence(A,2.0,0,0);\n"
                    "GUIO_InsertLayerSequence(B,3,0.5,1.0,0,0.25);\n"
                    "GUIO_InsertLayerSequence(C,1,0,2.0,0,0);\n"
                    "GUIO_InsertAction(D,1.5);\n"
                    "GUIO_AppendBaseSequence(Unknown,1.0,0,0);\n"
                    "GUIO_End();\n"));
  GUIO_Outline outline = GUIO_TakeOutline();
  // A fills 0 to 2000 ms and the unknown name still takes its 1000 ms after it, which makes 3000.
  EXPECT_EQ(outline.timelineEnd, 3000);
  ASSERT_EQ(outline.entries.size(), 5u);
  const GUIO_OutlineEntry& base = outline.entries[0];
  EXPECT_EQ(base.kind, GUIO_Kind::Base);
  EXPECT_EQ(base.name, "A");
  EXPECT_EQ(outline.entries[1].name, "NOTHING");  // a name not registered plays NOTHING
  // Layers in playing order (ascending layer), then actions.
  EXPECT_EQ(outline.entries[2].name, "C");
  EXPECT_EQ(outline.entries[2].layer, 1u);
  const GUIO_OutlineEntry& b = outline.entries[3];
  EXPECT_EQ(b.name, "B");
  EXPECT_EQ(b.layer, 3u);
  EXPECT_EQ(outline.entries[4].kind, GUIO_Kind::Action);
  // Running from start + delay to end; the fraction counts from the start.
  EXPECT_FALSE(GUIO_EntryRunning(b, 600));
  EXPECT_TRUE(GUIO_EntryRunning(b, 750));
  EXPECT_FLOAT_EQ(GUIO_EntryFraction(b, 750), 0.25f);
  EXPECT_FALSE(GUIO_EntryRunning(b, 1500));
  EXPECT_FALSE(GUIO_EntryRunning(outline.entries[4], 1500)) << "actions are called, not running";
  // Playing consumes the timeline's lists, not the outline taken before.
  GUIO_ClearTimeline();
  EXPECT_EQ(GUIO_TakeOutline().entries.size(), 0u);
  EXPECT_EQ(outline.entries.size(), 5u);
}

TEST_F(GuioTest, AScriptErrorSaysWhereItStopped) {
  RegisterRecorders();
  const char* script =
      "Version 2.0;\n"
      "GUIO_AppendBaseSequence(A,2.0,0,0);\n"
      "GUIO_InsertLayerSequence(B,3 0.5,1.0,0,0);\n";
  EXPECT_FALSE(Parse(script));
  int position = GUIO_LastErrorPosition();
  // Must stop the test here on failure: a position of -1 cast to size_t would ask for an enormous
  // string.
  ASSERT_GT(position, 0);
  std::string before(script, static_cast<size_t>(position));
  EXPECT_EQ(std::count(before.begin(), before.end(), '\n'), 2) << "on the third line";
  // A script that parses resets the position to -1, so an old error does not linger.
  EXPECT_TRUE(Parse("Version 2.0;\nGUIO_End();\n"));
  EXPECT_EQ(GUIO_LastErrorPosition(), -1);
  EXPECT_FALSE(Parse("Versoin 2.0;\n"));
  EXPECT_GT(GUIO_LastErrorPosition(), 0);
}
