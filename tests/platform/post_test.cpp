// Tasks posted to the main thread run there, also when SDL's queue refuses them.
#include "platform/sys.h"
#include "platform/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

struct TaskRun {
  int runs = 0;
  bool onMainThread = false;
};

void NoteRun(void* arg) {
  auto* record = static_cast<TaskRun*>(arg);
  ++record->runs;
  record->onMainThread = SYS_IsMainThread();
}

// Refuses every event the program registers, as a full queue would.
int RefuseProgramEvents(void*, SDL_Event* event) { return event->type >= SDL_USEREVENT ? 0 : 1; }

class PostToMainThread : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_TRUE(SYS_InitVideo());
  }
  void TearDown() override {
    SDL_SetEventFilter(nullptr, nullptr);
    SYS_DestroyMainWindow();
  }
  // Posts a task from a second thread and waits for that thread to end.
  static void PostFromOtherThread(TaskRun* record) {
    std::thread demo([record] { SYS_PostToMainThread(NoteRun, record); });
    demo.join();
  }
  // Runs the main thread's messages until none is left.
  static void DispatchAll() {
    for (int i = 0; i < 100 && SYS_DispatchOneMessage(0); ++i) {
    }
  }
};

TEST_F(PostToMainThread, RunsOnTheMainThreadWhenTheQueueTakesIt) {
  TaskRun record;
  PostFromOtherThread(&record);
  EXPECT_EQ(record.runs, 0);
  DispatchAll();
  EXPECT_EQ(record.runs, 1);
  EXPECT_TRUE(record.onMainThread);
}

TEST_F(PostToMainThread, RefusedTaskWaitsForTheMainThread) {
  SDL_SetEventFilter(RefuseProgramEvents, nullptr);
  TaskRun record;
  PostFromOtherThread(&record);
  EXPECT_EQ(record.runs, 0) << "the refused task ran on the posting thread";
  DispatchAll();
  EXPECT_EQ(record.runs, 1);
  EXPECT_TRUE(record.onMainThread);
}

TEST_F(PostToMainThread, RefusedTaskRunsBeforeTheWindowGoes) {
  SDL_SetEventFilter(RefuseProgramEvents, nullptr);
  TaskRun record;
  PostFromOtherThread(&record);
  SDL_SetEventFilter(nullptr, nullptr);
  SYS_DestroyMainWindow();
  EXPECT_EQ(record.runs, 1);
  EXPECT_TRUE(record.onMainThread);
}

}  // namespace
