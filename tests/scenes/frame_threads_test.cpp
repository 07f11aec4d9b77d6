// Every section of the production drawn with the full-frame passes shared by
// the worker pool gives the same frames, byte for byte, as on one thread: a
// few frames of each section (the physics clock and the sequencer's seconds
// driven in step) at 400 x 300, at 1920 x 1080 and at an odd size, on 1, 3 and
// 8 threads (3 splits the rows unevenly).
#include "guio/timeline.h"
#include "platform/clock.h"
#include "runtime/parallel.h"
#include "tests/support/manual_clock.h"
#include "tests/scenes/section_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// FNV-1a over the frame's bytes.
uint64_t FrameHash(const std::vector<uint32_t>& pixels) {
  uint64_t h = 14695981039346656037ull;
  for (uint32_t p : pixels)
    for (int shift = 0; shift < 32; shift += 8) h = (h ^ ((p >> shift) & 0xFF)) * 1099511628211ull;
  return h;
}

// The hash of every frame of the sections played on `threads` threads, with a
// name for each ("Opening frame 2").
std::vector<std::pair<std::string, uint64_t>> PlayAll(int w, int h, int threads) {
  PARALLEL_SetThreads(threads);
  std::vector<std::pair<std::string, uint64_t>> frames;
  MANUAL_Ticks = 1000;
  GUIO_Seconds = 0.0f;
  SectionRig rig(w, h);
  EXPECT_TRUE(rig.ok()) << w << "x" << h;
  if (!rig.ok()) return frames;
  for (int section = 0; section < 9; ++section) {
    rig.Start(section);
    for (int k = 0; k < 4; ++k) {
      // Frames through the section: the light swinging to both sides, the scroll moving on.
      rig.Frame(section, 0.05f + 0.23f * static_cast<float>(k));
      MANUAL_Ticks += 40;
      GUIO_Seconds += 0.3f;
      frames.emplace_back(std::string(kProductionSections[section].name) + " frame " + std::to_string(k),
                          FrameHash(rig.pixels));
    }
  }
  PARALLEL_SetThreads(1);
  return frames;
}

}  // namespace

TEST(FrameThreadsTest, EverySectionIsTheSameOnAnyNumberOfThreads) {
  SYS_SetClock(&kManualClock);
  const std::pair<int, int> sizes[] = {{400, 300}, {1920, 1080}, {333, 517}};
  for (auto [w, h] : sizes) {
    auto one = PlayAll(w, h, 1);
    for (int threads : {3, 8}) {
      auto many = PlayAll(w, h, threads);
      ASSERT_EQ(many.size(), one.size());
      for (size_t i = 0; i < one.size(); ++i)
        EXPECT_EQ(many[i].second, one[i].second) << w << "x" << h << ", " << threads << " threads: " << one[i].first;
    }
  }
  SYS_SetClock(nullptr);
}

TEST(FrameThreadsTest, FramesDifferFromSectionToSection) {
  // The comparison above means something only when the frames hold pictures:
  // the hashes of the sections' frames are not all alike.
  SYS_SetClock(&kManualClock);
  auto frames = PlayAll(400, 300, 3);
  SYS_SetClock(nullptr);
  std::vector<uint64_t> distinct;
  for (const auto& f : frames)
    if (std::find(distinct.begin(), distinct.end(), f.second) == distinct.end()) distinct.push_back(f.second);
  EXPECT_GE(distinct.size(), frames.size() * 3 / 4);
}
