// Test fixture for the sequencer: a scripted clock, recording public
// functions, hooks that count frames, and a fresh module for every test.
#pragma once
#include "guio/timeline.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// One call of a recording public function.
struct GuioCall {
  int id;          // which recorder (0 = "A", 1 = "B", ...)
  float fraction;
  int32_t now;     // the timeline's time during the call
  int frame;       // frames presented before the call
};

class GuioTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Registers recorders "A", "B", "C", "D" (ids 0-3).
  void RegisterRecorders();
  // The routine of recorder `id`.
  static GUIO_Callback Recorder(int id);

 public:
  static uint32_t ticks;             // the clock's tick count
  static uint32_t frameStep;         // added to the tick count by every presented frame
  static int frames;                 // frames presented
  static int musicStarts;
  static std::vector<GuioCall> calls;
  static std::vector<std::string> fatalMessages;

 protected:
  LogCapture log;
};
