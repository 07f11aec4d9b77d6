// intro on a real X display (run under Xvfb): window title and size, Esc ends the run.
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

std::string Capture(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[512];
  while (fgets(buffer, sizeof(buffer), pipe)) out += buffer;
  pclose(pipe);
  return out;
}

// Waits until a window with this exact title exists; returns its id or "".
std::string WaitForWindow(const std::string& title) {
  for (int i = 0; i < 300; ++i) {  // up to 30 s on a loaded machine
    std::string id = Capture("xdotool search --name '^" + title + "$' 2>/dev/null | head -n 1");
    if (!id.empty()) return id.substr(0, id.find('\n'));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return "";
}

bool WaitForFile(const std::string& path, const std::string& fragment, int tenths) {
  for (int i = 0; i < tenths; ++i) {
    if (ReadWholeFile(path).find(fragment) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST(IntroWindow, OpensAtTheFrameSizeAndEndsOnEscapeRelease) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  TempDir dir;
  WriteWholeFile(dir.file("tavolen.cfg"), "[config]\nCaption=Tavolen GUI test\nMenu=0\n");
  ASSERT_TRUE(CopyProductionData(dir.path()));
  std::string command = "cd '" + dir.path() + "' && timeout -k 5 60 " TAVOLEN_BIN_DIR
                        "/intro -logs -nosound > out.txt 2>&1 &";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string window = WaitForWindow("Tavolen GUI test");
  ASSERT_FALSE(window.empty()) << ReadWholeFile(dir.file("out.txt"));
  std::string info = Capture("xwininfo -id " + window);
  EXPECT_NE(info.find("Width: 400"), std::string::npos) << info;
  EXPECT_NE(info.find("Height: 300"), std::string::npos) << info;
  EXPECT_FALSE(WaitForFile(dir.file("log.txt"), "Application closed", 3));  // still running

  std::system(("xdotool windowfocus --sync " + window + " keydown Escape keyup Escape").c_str());
  EXPECT_TRUE(WaitForFile(dir.file("log.txt"), "Application closed", 50)) << ReadWholeFile(dir.file("log.txt"));
}

}  // namespace
