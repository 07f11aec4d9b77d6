// The production's sections at 1920 x 1080 as golden pictures: each section
// played from its start for a second at 60 frames per second (the physics
// clock and the sequencer's seconds driven in step) on the generated data, its
// last frame compared exactly with tests/golden/scenes/hd_<section>.png.
// TAVOLEN_UPDATE_GOLDEN=1 writes the pictures instead (look at them first).
#include "guio/timeline.h"
#include "platform/clock.h"
#include "tests/support/manual_clock.h"
#include "tests/scenes/section_rig.h"
#include "tests/support/golden.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int kFrames = 60;

// The sections pictured and the share of the section their second starts at.
struct Shot {
  int section;
  float from;
  const char* name;
};
const Shot kShots[] = {
    {0, 0.55f, "hd_opening"}, {1, 0.2f, "hd_rise"},   {2, 0.4f, "hd_theme"},
    {3, 0.6f, "hd_physics"},  {4, 0.3f, "hd_scroll"}, {8, 0.5f, "hd_finale"},
};

}  // namespace

TEST(HdGoldenTest, EverySceneAt1920x1080) {
  SYS_SetClock(&kManualClock);
  {
    SectionRig rig(1920, 1080);
    ASSERT_TRUE(rig.ok());
    for (const Shot& shot : kShots) {
      MANUAL_Ticks = 1000;
      GUIO_Seconds = 0.0f;
      rig.Start(shot.section);
      for (int k = 0; k < kFrames; ++k) {
        // A section lasts 15.36 s: one frame is 1/921.6 of it.
        rig.Frame(shot.section, shot.from + static_cast<float>(k) / 921.6f);
        MANUAL_Ticks += 17;
        GUIO_Seconds += 1.0f / 60.0f;
      }
      EXPECT_EQ(GOLDEN_Check(std::string("scenes/") + shot.name, rig.pixels.data(), 1920, 1080, 1920), "")
          << shot.name;
    }
  }
  SYS_SetClock(nullptr);
}

TEST(HdSizesTest, EverySectionDrawsAtOddSizesWithoutTouchingOutsideTheFrame) {
  // Tiny, thin, tall and odd frames: every scene loads its artwork for the
  // size and draws a few frames of each section (the sanitizer build,
  // `make asan-test`, checks every access of the buffers sized for the frame).
  SYS_SetClock(&kManualClock);
  const std::pair<int, int> sizes[] = {{1, 1}, {2, 3}, {7, 1}, {640, 2}, {2, 900}, {333, 517}, {1000, 301}};
  for (auto [w, h] : sizes) {
    SectionRig rig(w, h);
    ASSERT_TRUE(rig.ok()) << w << "x" << h;
    for (int section = 0; section < 9; ++section) {
      rig.Start(section);
      for (int k = 0; k < 3; ++k) {
        rig.Frame(section, 0.2f + 0.3f * static_cast<float>(k));
        MANUAL_Ticks += 30;
        GUIO_Seconds += 0.5f;
      }
    }
  }
  SYS_SetClock(nullptr);
}
