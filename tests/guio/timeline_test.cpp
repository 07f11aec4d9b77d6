// GUIO timeline runtime under a scripted clock: which public functions are
// called in which frame, in which order and with which fraction.
#include "guio/timeline.h"
#include "runtime/globals.h"
#include "tests/guio/guio_fixture.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Plays short timelines to their end on the fixture's scripted clock and checks what was called,
// when and with which fraction. A test queues bases, layers and actions, lets GUIO_Run play them,
// then reads the recorded calls, the frame and music counters and the runtime state. Bases are
// appended before the layers because a layer's start counts from the last base. Unless a test
// changes frameStep, frames come 100 ms apart, and the expected times are multiples of that.
class TimelineTest : public GuioTest {
 protected:
  // Copies the matching calls in the order they were made. An id that was not called gives an
  // empty vector, on which front() and back() are undefined, so tests that expect no call ask
  // empty() instead.
  std::vector<GuioCall> CallsOf(int id) const {
    std::vector<GuioCall> some;
    for (const GuioCall& call : calls)
      if (call.id == id) some.push_back(call);
    return some;
  }
};

TEST_F(TimelineTest, InitRegistersNothingAndMeasuresTheCpu) {
  // Closing first is necessary, because an init on a running timeline returns without measuring or
  // logging.
  GUIO_Close();
  log.clear();
  uint32_t before = ticks;
  GUIO_Init();
  EXPECT_EQ(ticks - before, 2000u) << "the measurement sleeps 2 seconds";
  GUIO_State state = GUIO_GetState();
  EXPECT_TRUE(state.initialised);
  EXPECT_DOUBLE_EQ(state.cpuSpeed, 3000.0);  // counter ticks per millisecond
  ASSERT_EQ(state.registry->count, 1u);
  EXPECT_STREQ(static_cast<const PublicFunction*>(LIST_NodeData(state.registry->first))->name, "NOTHING");
  EXPECT_TRUE(log.contains("GUIOv2 Public Function[NOTHING] Added"));
  EXPECT_TRUE(log.contains("GUIOv20 initialized!"));
  GUIO_Init();
  EXPECT_EQ(GUIO_GetState().registry->count, 1u) << "a second init does nothing";
}

TEST_F(TimelineTest, RegistryLookupIgnoresCaseAndPrefersTheEarlierName) {
  RegisterRecorders();
  // Differs only in case from the recorder registered earlier as A, so the lookup below must still
  // return Recorder(0).
  GUIO_AddPublicFunction(Recorder(3), "a");
  EXPECT_EQ(GUIO_FindPublicFunction("a")->callback, Recorder(0));
  EXPECT_EQ(GUIO_FindPublicFunction("c")->callback, Recorder(2));
  const PublicFunction* nothing = GUIO_FindPublicFunction("unknown");
  EXPECT_STREQ(nothing->name, "NOTHING");
  EXPECT_EQ(GUIO_FindPublicFunction("nothing"), nothing) << "found as the fallback, the first entry";
  // A name of 300 characters must be found by its first 255.
  std::string longName(300, 'L');
  GUIO_AddPublicFunction(Recorder(1), longName.c_str());
  EXPECT_EQ(GUIO_FindPublicFunction(longName.substr(0, 255).c_str())->callback, Recorder(1));
  EXPECT_TRUE(log.contains("GUIOv2 Public Function[B] Added"));
}

TEST_F(TimelineTest, BaseSequenceFractionsGrowPastOneAndStopBeforeTheEnd) {
  GUIO_AppendBase(Recorder(0), 2000, 4000, 0);  // scale 2 s, duration 4 s
  GUIO_Run();
  std::vector<GuioCall> a = CallsOf(0);
  ASSERT_EQ(a.size(), 40u);  // frames at 0, 100, ..., 3900 ms
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].now, static_cast<int32_t>(i * 100));
    // The fraction is time over scale, not over duration: at 3900 ms it is 3900 / 2000 = 1.95.
    EXPECT_FLOAT_EQ(a[i].fraction, static_cast<float>(i * 100 / 2000.0));
  }
  EXPECT_EQ(GUIO_GetState().now, 4000);
  EXPECT_EQ(GUIO_GetState().bases->count, 0u) << "removed in the frame at its end";
  // Forty frames with a call, and one more at 4000 ms in which the base is removed.
  EXPECT_EQ(frames, 41);
  EXPECT_EQ(musicStarts, 1);
}

TEST_F(TimelineTest, DelayHoldsTheFirstCall) {
  // A duration of 0 lets the entry last as long as its scale, here until 2000 ms. The delay holds
  // back the call but not the fraction, which is already 1000 / 2000 = 0.5 at the first call.
  GUIO_AppendBase(Recorder(0), 2000, 0, 1000);
  GUIO_Run();
  std::vector<GuioCall> a = CallsOf(0);
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a.front().now, 1000);
  EXPECT_FLOAT_EQ(a.front().fraction, 0.5f);
  EXPECT_EQ(a.back().now, 1900);
}

TEST_F(TimelineTest, BaseSequencesFollowEachOther) {
  GUIO_AppendBase(Recorder(0), 1000, 0, 0);
  GUIO_AppendBase(Recorder(1), 500, 0, 0);
  EXPECT_EQ(GUIO_GetState().timelineEnd, 1500);
  EXPECT_EQ(GUIO_GetState().lastBaseStart, 1000);
  GUIO_Run();
  EXPECT_EQ(CallsOf(0).back().now, 900);
  // At 1000 ms the first base is over and the second begins, so the two do not overlap in that
  // frame.
  EXPECT_EQ(CallsOf(1).front().now, 1000);
  EXPECT_FLOAT_EQ(CallsOf(1).front().fraction, 0.0f);
  EXPECT_EQ(CallsOf(1).back().now, 1400);
}

TEST_F(TimelineTest, OrderWithinAFrame) {
  GUIO_AppendBase(Recorder(0), 1000, 0, 0);
  GUIO_InsertLayerEntry(Recorder(1), 3, 0, 1000, 0, 0);
  GUIO_InsertLayerEntry(Recorder(2), 1, 0, 1000, 0, 0);
  GUIO_InsertLayerEntry(Recorder(3), 1, 0, 1000, 0, 0);  // same layer, inserted later: called first
  // Recorder 1 serves both this action and layer 3, which is why id 1 stands at both ends of the
  // expected order.
  GUIO_InsertActionEntry(Recorder(1), 0);
  frameStep = 600;
  GUIO_Run();
  // Frame 0 (0 ms): the action, the base, then layer 1 (newest first), then layer 3.
  std::vector<int> first;
  for (const GuioCall& call : calls)
    if (call.frame == 0) first.push_back(call.id);
  EXPECT_EQ(first, (std::vector<int>{1, 0, 3, 2, 1}));
  EXPECT_FLOAT_EQ(calls[0].fraction, 0.0f);
}

TEST_F(TimelineTest, ActionsRunOnceInScriptOrder) {
  GUIO_AppendBase(Recorder(0), 1000, 0, 0);
  // Neither time falls on a frame, so both actions wait for the one at 300 ms. There the entry for
  // 250 runs before the one for 220, because it was inserted first.
  GUIO_InsertActionEntry(Recorder(2), 250);
  GUIO_InsertActionEntry(Recorder(1), 220);
  GUIO_InsertActionEntry(Recorder(3), 5000);  // after the end: never runs
  GUIO_Run();
  ASSERT_EQ(CallsOf(2).size(), 1u);
  ASSERT_EQ(CallsOf(1).size(), 1u);
  EXPECT_EQ(CallsOf(2)[0].now, 300);
  EXPECT_EQ(CallsOf(1)[0].now, 300);
  EXPECT_EQ(CallsOf(2)[0].fraction, 0.0f);
  // Both calls carry the same time, so only their positions in the recording show the order. Here
  // second is the call with id 1 and third the one with id 2, which is expected earlier.
  auto second = std::find_if(calls.begin(), calls.end(), [](const GuioCall& c) { return c.id == 1; });
  auto third = std::find_if(calls.begin(), calls.end(), [](const GuioCall& c) { return c.id == 2; });
  EXPECT_LT(third - calls.begin(), second - calls.begin()) << "script order within the frame";
  EXPECT_TRUE(CallsOf(3).empty());
  EXPECT_EQ(GUIO_GetState().actions->count, 1u) << "entries left stay until close";
}

TEST_F(TimelineTest, LayersRelativeToTheLastBaseAndTheTimelineEnd) {
  GUIO_AppendBase(Recorder(0), 10000, 0, 0);
  GUIO_AppendBase(Recorder(0), 1000, 0, 0);
  // The last base starts at 10000, so -500 places the layer at 9500, while the base before it is
  // still playing.
  GUIO_Entry layer = GUIO_InsertLayerEntry(Recorder(1), 1, -500, 1000, 0, 0);
  EXPECT_EQ(layer.start, 9500);
  EXPECT_EQ(layer.end, 10500);
  // Starts at 10000 + 2000 = 12000, but the timeline ends at 11000.
  GUIO_InsertLayerEntry(Recorder(2), 2, 2000, 1000, 0, 0);  // starts after the timeline: never runs
  GUIO_Run();
  EXPECT_EQ(CallsOf(1).front().now, 9500);
  EXPECT_EQ(CallsOf(1).back().now, 10400);
  EXPECT_TRUE(CallsOf(2).empty());
  EXPECT_EQ(GUIO_GetState().now, 11000);
}

TEST_F(TimelineTest, AnEntryBetweenTwoFramesIsNeverCalled) {
  GUIO_AppendBase(Recorder(0), 1000, 0, 0);
  // Lives from 150 to 180 ms. The frame at 100 is too early and the one at 200 too late, yet the
  // entry must still leave the list.
  GUIO_InsertLayerEntry(Recorder(1), 1, 150, 30, 0, 0);
  GUIO_Run();
  EXPECT_TRUE(CallsOf(1).empty());
  EXPECT_EQ(GUIO_GetState().layers->count, 0u);
}

TEST_F(TimelineTest, StartOffsetStartsLaterAndIsUsedOnce) {
  GUIO_AppendBase(Recorder(0), 40000, 0, 0);
  GUIO_SetStartOffset(30000);
  frameStep = 1000;
  GUIO_Run();
  EXPECT_EQ(musicStarts, 1);
  EXPECT_EQ(CallsOf(0).front().now, 30000);
  // The skipped time counts towards the fraction: 30000 / 40000 = 0.75.
  EXPECT_FLOAT_EQ(CallsOf(0).front().fraction, 0.75f);
  EXPECT_EQ(GUIO_GetState().startOffset, 0);
}

// The capture program notes the timeline's start by this flag.
TEST_F(TimelineTest, StateSaysWhileTheRunPlays) {
  GUIO_AppendBase(Recorder(0), 1000, 0, 0);
  // Static, because a lambda without captures can reach a local variable only if it is static.
  static bool seenRunning = false;
  static const GUIO_Callback look = [](float) { seenRunning = GUIO_GetState().running; };
  GUIO_InsertActionEntry(look, 0);
  EXPECT_FALSE(GUIO_GetState().running);
  GUIO_Run();
  EXPECT_TRUE(seenRunning);
  EXPECT_FALSE(GUIO_GetState().running);
}

TEST_F(TimelineTest, QuitEndsTheRunBeforeTheNextFrame) {
  GUIO_AppendBase(Recorder(0), 10000, 0, 0);
  GUIO_InsertActionEntry(Recorder(1), 300);
  static const GUIO_Callback quit = [](float) { GBL_Quit = true; };
  GUIO_InsertActionEntry(quit, 300);
  GUIO_Run();
  // The actions run before the base, so the base call at 300 ms comes after quit was set and shows
  // that the frame is completed. Frames 0, 100, 200 and 300 make four.
  EXPECT_EQ(CallsOf(0).back().now, 300) << "the frame in which Esc came is finished";
  EXPECT_EQ(frames, 4);
  GBL_Quit = true;
  int before = frames;
  GUIO_Run();
  EXPECT_EQ(frames, before) << "no frame once quit is set";
}

TEST_F(TimelineTest, SecondsSumRealTimeAndClockWrapsAreHandled) {
  // The sum is not assumed to start at zero, so only the growth during this run is checked.
  float start = GUIO_Seconds;
  // 256 ms before the 32-bit wrap, so the count passes zero on the third step of 100 ms.
  ticks = 0xFFFFFF00u;  // the tick count wraps during the run
  GUIO_AppendBase(Recorder(0), 1000, 0, 0);
  GUIO_Run();
  EXPECT_EQ(GUIO_GetState().now, 1000);
  EXPECT_NEAR(GUIO_Seconds - start, 1.0f, 1e-4);
}

TEST_F(TimelineTest, ZeroScaleGivesZeroFraction) {
  // A scale of 0 with a duration of 300 gives calls at 0, 100 and 200 ms, where dividing by the
  // scale would give no usable fraction.
  GUIO_AppendBase(Recorder(0), 0, 300, 0);
  GUIO_Run();
  ASSERT_EQ(CallsOf(0).size(), 3u);
  for (const GuioCall& call : CallsOf(0)) EXPECT_EQ(call.fraction, 0.0f);
}

TEST_F(TimelineTest, EmptyTimelineEndsAtOnce) {
  GUIO_Run();
  EXPECT_EQ(frames, 0);
  // The music is started even when there is no frame to play.
  EXPECT_EQ(musicStarts, 1);
}

TEST_F(TimelineTest, CloseFreesAndLogsTheFinalTime) {
  GUIO_AppendBase(Recorder(0), 1500, 0, 0);
  // Lies beyond the end at 1500 ms, so it is still queued when the timeline is closed.
  GUIO_InsertActionEntry(Recorder(1), 99999);
  GUIO_Run();
  GUIO_Close();
  EXPECT_TRUE(log.contains("GUIOv20 closed. Final Time[1.500]"));
  EXPECT_FALSE(GUIO_GetState().initialised);
  // Without this the message of the first close would be found again below.
  log.clear();
  GUIO_Close();
  EXPECT_FALSE(log.contains("closed")) << "a second close does nothing";
}

// "NOTHING" draws into the current frame through the hook.
uint32_t pixels[10];
// Hands out the same ten pixels each time, so a test can read back what was drawn.
bool Frame(uint32_t** bits, int32_t* count) {
  *bits = pixels;
  *count = 10;
  return true;
}

TEST_F(TimelineTest, NothingFillsWhiteThenBlack) {
  GUIO_Hooks hooks = {nullptr, nullptr, Frame};
  GUIO_SetHooks(&hooks);
  GUIO_Callback nothing = GUIO_FindPublicFunction("no such name")->callback;
  struct Case {
    float fraction;
    int white;
  } cases[] = {{0.0f, 0}, {0.35f, 3}, {0.99f, 9}, {1.0f, 10}, {1.7f, 10}, {-0.5f, 0}, {NAN, 0}};
  // The white count is the fraction times ten, cut to a whole number and held to 0 to 10: 0.35
  // gives 3 white and 7 black pixels, 1.7 gives 10. Negative values and NaN give none.
  for (const Case& c : cases) {
    // The filler is neither white nor black, so a pixel left unwritten fails the check.
    std::memset(pixels, 0x55, sizeof(pixels));
    nothing(c.fraction);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(pixels[i], i < c.white ? 0xFFFFFFFFu : 0u) << c.fraction << " " << i;
  }
}

}  // namespace
