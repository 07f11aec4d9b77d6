// The edit mode's pictures over the screen: the timeline (Tab), the error of
// a failed reload and the per-entry profile (F8), with fixed figures, as golden
// pictures; the per-entry profile's bookkeeping over a played timeline.
#include "tests/video/display_fixture.h"
#include "tests/support/golden.h"
#include "profile/entry_profile.h"
#include "profile/frame.h"
#include "profile/timeline_overlay.h"
#include "guio/script.h"
#include "guio/seek.h"
#include "guio/timeline.h"
#include "video/surfaces.h"
#include "video/view.h"
#include "platform/display.h"
#include "platform/display_test_hooks.h"

#include <cstring>

namespace edit_overlay {

// Paints the overlays onto a real 400 × 300 screen and compares what can be read back from it with
// stored pictures. Each test starts with a pattern frame already presented, so an overlay lies
// over known pixels. The painting tests pass fixed figures straight to the painters, while the
// last test plays a small script and checks which entries are charged per frame. The overlay hook
// is global and outlives a test, so teardown clears it before the display goes.
class EditOverlayTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    ChooseFullScreen(400, 300, 32, false);
    ASSERT_TRUE(VIDEO_Open());
    MakePatternView();
    FRAME_Present();
  }
  void TearDown() override {
    FRAME_Overlay = nullptr;
    DisplayTest::TearDown();
  }
  std::string Check(const std::string& name) {
    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0;
    // An empty result means the picture matches, which is why callers compare with ""; a screen
    // that can't be read gives a text of its own and so fails too.
    if (!DD_ReadSurface(VIDEO_Primary, &pixels, &width, &height)) return "no screen";
    return GOLDEN_Check("profile/" + name, pixels.data(), static_cast<int>(width), static_cast<int>(height),
                        static_cast<int>(width));
  }
};

// Bar 33 of the production: the flares and the scroll text begin, the fade
// from white runs, the soft bodies' section lies behind.
OVERLAY_Timeline BarThirtyThree() {
  OVERLAY_Timeline t;
  t.now = 62000;
  t.bar = 33;
  t.beat = 2;
  t.order = 8;
  t.row = 4;
  t.rowLabels = {"base", "L0", "L1", "L3", "L5"};
  // Times are in milliseconds, and the last figure is the share of the entry played at 62000:
  // (62000 - 61440) / (76800 - 61440) = 0.036. The fade ended at 61920, so its share is 560 / 480
  // = 1.167 and its flag is false.
  t.bars = {
      {0, 46080, 61440, "dunorPHYSICS_MakeScene", false, 0.0f},
      {0, 61440, 76800, "dunorNothing", true, 0.036f},
      {1, 57600, 61440, "dunorPHYSICS_PosSetR", false, 0.0f},
      {2, 61440, 76800, "dunorBEZIER_Scene1", true, 0.036f},
      {3, 61440, 96000, "dunorSCROLL_Scene1", true, 0.016f},
      {4, 61440, 61920, "dunorFadeDeBlanco", false, 1.167f},
  };
  return t;
}

TEST_F(EditOverlayTest, TheTimelineShowsTimeMusicAndTheEntriesAroundNow) {
  OVERLAY_PaintTimeline(BarThirtyThree());
  EXPECT_EQ(Check("timeline_overlay"), "");
  std::vector<uint32_t> pixels;
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(DD_ReadSurface(VIDEO_Primary, &pixels, &width, &height));
  // The golden picture covers the overlay; this pixel shows separately that the pattern beneath
  // survives outside it.
  EXPECT_EQ(pixels[10 * width + 10], PatternPixel(10, 10)) << "the frame's top stays as drawn";
}

TEST_F(EditOverlayTest, AFailedReloadShowsItsErrorOverThePicture) {
  // No reload happens here: the message is a literal, its newline parting the error from the note
  // below.
  OVERLAY_PaintError("dunor3.tgf:43:47: Expecting \",\" at 0\nthe previous script plays on");
  EXPECT_EQ(Check("reload_error"), "");
}

TEST_F(EditOverlayTest, ThePerEntryProfileListsEveryEntryWithItsTime) {
  std::vector<PROFILE_EntryFigure> figures = {
      {"dunorNothing@61.440", 1, 12.0},
      {"dunorBEZIER_Scene1@61.440", 1, 812.5},
      {"dunorSCROLL_Scene1@61.440", 1, 431.0},
      {"dunorFadeDeBlanco@61.440", 1, 95.0},
  };
  PROFILE_PaintEntries(figures, 2000.0);
  EXPECT_EQ(Check("entry_profile"), "");
}

TEST_F(EditOverlayTest, TheOverlayHookPaintsAfterEachPresentedFrame) {
  static int painted = 0;
  // The static's initialiser runs once per process, so a repeated run needs this reset.
  painted = 0;
  FRAME_Overlay = [] { ++painted; };
  FRAME_Present();
  FRAME_Present();
  EXPECT_EQ(painted, 2);
  FRAME_Overlay = nullptr;
  FRAME_Present();
  EXPECT_EQ(painted, 2);
}

// Routines of a small timeline; each counts its calls.
int sceneCalls = 0, layerCalls = 0;
void Scene(float) { ++sceneCalls; }
void Layer(float) { ++layerCalls; }

TEST_F(EditOverlayTest, EveryCallIsChargedToItsEntryFrameByFrame) {
  GUIO_Init();
  GUIO_AddPublicFunction(Scene, "Scene");
  GUIO_AddPublicFunction(Layer, "Layer");
  const char script[] =
      "Version 2.0;\n"
      "GUIO_AppendBaseSequence(Scene,2.0,0,0);\n"
      "GUIO_InsertLayerSequence(Layer,1,0.5,1.0,0,0);\n"
      "GUIO_InsertLayerSequence(Layer,2,0.5,0.25,0,0);\n"
      "GUIO_InsertAction(Layer,1.0);\n"
      "GUIO_End();\n";
  ASSERT_TRUE(GUIO_ParseScript(script, static_cast<int>(std::strlen(script))));
  PROFILE_EntriesListen(true);
  GUIO_SetNow(0, true);
  GUIO_PlayFrame(0);
  // Each call hands over the entries charged since the previous call, so it must follow every
  // played frame for the counts below to hold.
  std::vector<PROFILE_EntryFigure> first = PROFILE_EntriesNextFrame();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].entry, "Scene@0.000");
  EXPECT_EQ(first[0].calls, 1u);
  GUIO_PlayFrame(600);  // 0.6 s: both layers run
  std::vector<PROFILE_EntryFigure> second = PROFILE_EntriesNextFrame();
  ASSERT_EQ(second.size(), 3u);
  // Both layers share routine and start time, hence the name, yet stay two separate figures.
  EXPECT_EQ(second[1].entry, "Layer@0.500");
  EXPECT_EQ(second[2].entry, "Layer@0.500");
  GUIO_PlayFrame(400);  // 1.0 s: the action once, layer 1 on, layer 2 over
  // PlayFrame takes the step, not the time: 600 + 400 = 1000 ms. Layer 2 ended at 750, layer 1
  // lasts until 1500, and the action is listed ahead of the sequences.
  std::vector<PROFILE_EntryFigure> third = PROFILE_EntriesNextFrame();
  ASSERT_EQ(third.size(), 3u);
  EXPECT_EQ(third[0].entry, "Layer@1.000");
  for (const PROFILE_EntryFigure& f : third) EXPECT_GE(f.microseconds, 0.0);
  PROFILE_EntriesListen(false);
  GUIO_PlayFrame(100);
  EXPECT_TRUE(PROFILE_EntriesNextFrame().empty()) << "nothing is charged while not listening";
  // Scene ran at 0, 600, 1000 and 1100 ms: switching the listening off stops the charging, not the
  // playing.
  EXPECT_EQ(sceneCalls, 4);
  GUIO_Close();
}

}  // namespace edit_overlay
