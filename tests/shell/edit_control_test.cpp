// intro -edit driven through its control channel, headless: commands on
// standard input (a FIFO the test writes), answers on standard output.
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

namespace edit_control {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// An edit-mode intro on `folder`, reading the commands the test sends.
class EditSession {
 public:
  // The child runs in `work`, which also holds the FIFO, and edits `folder`. `environment` is one
  // more setting of the form NAME=value, or empty for none.
  EditSession(const std::string& work, const std::string& folder, const std::string& environment = "") {
    fifo_ = work + "/commands";
    // The session keeps its own descriptor on the FIFO, so the child does not see the end of its
    // input until CloseInput closes it.
    mkfifo(fifo_.c_str(), 0600);
    // Opened for reading and writing: the open does not wait for the reader.
    fd_ = open(fifo_.c_str(), O_RDWR);
    ChildOptions options = HeadlessOptions();
    options.folder = work;
    // SDL's dummy driver lets the program play without a sound device.
    options.environment = {"SDL_AUDIODRIVER=dummy"};
    if (!environment.empty()) options.environment.push_back(environment);
    // With exec the intro takes the place of the shell, so Running, Wait and the exit status speak
    // of the intro itself. The single quotes keep paths with blanks whole.
    child_ = std::make_unique<ChildProcess>(
        "/bin/sh", std::vector<std::string>{"-c", "exec '" + BuiltProgram("intro") + "' -edit '" + folder + "' < '" +
                                                      fifo_ + "'"},
        options);
  }
  ~EditSession() {
    // CloseInput may have closed the descriptor already; it then stands at -1.
    if (fd_ >= 0) close(fd_);
  }
  // Sends one command line.
  void Send(const std::string& line) {
    std::string text = line + "\n";
    // A fatal assertion needs a function that returns void, and it leaves this function alone: the
    // caller carries on after a failed write.
    ASSERT_EQ(write(fd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // Ends standard input.
  void CloseInput() {
    close(fd_);
    fd_ = -1;
  }
  // Waits for the next answer line that starts with `prefix` after those
  // already taken; "" after `seconds`.
  std::string Await(const std::string& prefix, double seconds = 30.0) {
    auto end = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    for (;;) {
      // The output is split again from its start in every round; taken_ tells which lines earlier
      // calls have used up.
      std::istringstream lines(child_->Out());
      std::string line;
      for (size_t i = 0; std::getline(lines, line); ++i) {
        if (i < taken_ || line.rfind(prefix, 0) != 0) continue;
        // Lines passed over on the way count as taken too, so an answer skipped here cannot be
        // awaited later.
        taken_ = i + 1;
        return line;
      }
      // Tested after the scan, so the output is looked through at least once even when the child
      // has already ended.
      if (Clock::now() > end || !child_->Running()) return "";
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Sends a command and waits for its answer ("ok", "state" or "error").
  std::string Ask(const std::string& command, double seconds = 60.0) {
    Send(command);
    std::string answer;
    auto end = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (answer.empty() && Clock::now() < end) {
      // Waits in slices of 0.05 s because AnyOf does not look at the child; between slices the
      // loop can notice that it has ended. Lines such as "ready" or "reloaded" are passed over and
      // used up, so await them before asking the next question.
      answer = AnyOf({"ok ", "state ", "error: "}, 0.05);
      if (!child_->Running()) break;
    }
    return answer;
  }
  ChildProcess& child() { return *child_; }

 private:
  // Takes the earliest new line that begins with any of the prefixes, so the order of the output
  // decides and not the order of the list.
  std::string AnyOf(std::initializer_list<std::string> prefixes, double seconds) {
    auto end = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    for (;;) {
      std::istringstream lines(child_->Out());
      std::string line;
      for (size_t i = 0; std::getline(lines, line); ++i) {
        if (i < taken_) continue;
        for (const std::string& prefix : prefixes)
          if (line.rfind(prefix, 0) == 0) {
            taken_ = i + 1;
            return line;
          }
      }
      if (Clock::now() > end) return "";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  std::string fifo_;
  int fd_ = -1;
  std::unique_ptr<ChildProcess> child_;
  // Number of output lines used up, shared by Await and Ask. It does not go back, so each line is
  // answered for once.
  size_t taken_ = 0;
};

// SHA-256 of a binary PPM's pixels (R, G, B bytes row by row), as capture --hash.
std::string PixelHash(const std::string& ppm) {
  // Output starts at byte 16, which skips a header of 15 bytes: "P6", "400 300" and "255" with
  // their line ends are 3 + 8 + 4. The first 64 characters of the sum are the hash; the rest is
  // the file name column.
  std::string hash = ShellOutput("tail -c +16 '" + ppm + "' | sha256sum | cut -c1-64");
  while (!hash.empty() && hash.back() == '\n') hash.pop_back();
  return hash;
}

// "frame seconds hash" lines of capture --hash, by frame number.
std::map<int, std::string> CaptureHashes(const std::string& folder, int fps) {
  ProgramRun run = RunProgram("capture", "--fps " + std::to_string(fps) + " --hash", folder, "", 120);
  std::map<int, std::string> hashes;
  std::istringstream lines(run.stdOut);
  // Reading stops at the first line that does not begin with a number, so the map ends there.
  int frame;
  std::string seconds, hash;
  while (lines >> frame >> seconds >> hash) hashes[frame] = hash;
  return hashes;
}

// The edit folder as the build made it, copied so that a test may change it.
std::string CopyOfAssets(const TempDir& dir) {
  fs::copy(TAVOLEN_ASSET_DIR, dir.file("assets"), fs::copy_options::recursive);
  fs::create_directories(dir.file("run"));
  fs::copy_file(std::string(TAVOLEN_RUN_DIR) + "/dunor3.it", dir.file("run/dunor3.it"));
  return dir.file("assets");
}

void Replace(const std::string& path, const std::string& from, const std::string& to) {
  std::string text = ReadWholeFile(path);
  // Finds the first occurrence alone; a text that may occur more than once has to be given with
  // enough around it.
  size_t at = text.find(from);
  // Ends Replace and not the test that called it, and leaves the file as it was.
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  WriteWholeFile(path, text);
}

int LineOf(const std::string& path, const std::string& part) {
  std::istringstream lines(ReadWholeFile(path));
  std::string line;
  // Counts from 1, as the script's error messages do; -1 means that no line holds the text.
  for (int n = 1; std::getline(lines, line); ++n)
    if (line.find(part) != std::string::npos) return n;
  return -1;
}

TEST(EditControl, SeekAndStateTellTimeBarOrderRowAndTheRunningEntries) {
  TempDir dir;
  EditSession edit(dir.path(), TAVOLEN_ASSET_DIR);
  ASSERT_NE(edit.Await("ready dunor3.tgf 0.000 168.960"), "") << edit.child().Err();
  ASSERT_EQ(edit.Ask("rate 10"), "ok rate 10");  // jumps replay 10 frames a second: quicker
  EXPECT_EQ(edit.Ask("pause").rfind("ok pause", 0), 0u);
  // Bars and beats count from 1: 32 whole bars of 4 beats at 60 / 125 = 0.48 s make 61.44 s. Four
  // bars fill a pattern of 64 rows, so 32 bars are 8 patterns, which gives order 8.
  EXPECT_EQ(edit.Ask("seek 33:1"), "ok seek 61.440");
  std::string state = edit.Ask("state");
  // 61.44 s at 125 BPM is bar 33, beat 1; the module (64 rows a pattern, 16 a
  // bar) stands at order 8, row 0, and its next sample is the timeline's.
  EXPECT_EQ(state.rfind("state time 61.440 bar 33:1 order 8:0 music 61.4400 paused", 0), 0u) << state;
  for (const char* entry : {"| base dunorNothing 0.000", "| 1 dunorBEZIER_Scene1 0.000", "| 3 dunorSCROLL_Scene1 0.000",
                            "| 5 dunorFadeDeBlanco 0.000"})
    EXPECT_NE(state.find(entry), std::string::npos) << entry << " in " << state;
  // Steps by beat and bar on the script's tempo (0.48 s a beat).
  EXPECT_EQ(edit.Ask("beat +1"), "ok seek 61.920");
  // A bar is 4 x 0.48 = 1.92 s, so 61.92 goes back to 60.00. That is 125 beats from the start, or
  // 31 bars and one beat: bar 32, beat 2.
  EXPECT_EQ(edit.Ask("bar -1"), "ok seek 60.000");
  state = edit.Ask("state");
  EXPECT_EQ(state.rfind("state time 60.000 bar 32:2 ", 0), 0u) << state;
  EXPECT_NE(state.find("| base dunorPHYSICS_MakeScene 0.906"), std::string::npos) << state;
  // This time falls between two beats, so the music cannot meet it by standing on a beat.
  EXPECT_EQ(edit.Ask("seek 100.25"), "ok seek 100.250");
  state = edit.Ask("state");
  std::smatch music;
  ASSERT_TRUE(std::regex_search(state, music, std::regex("music ([0-9.]+)"))) << state;
  EXPECT_NEAR(std::stod(music[1]), 100.25, 0.001) << "the music follows the jump to the sample";
  EXPECT_EQ(edit.Ask("quit"), "ok quit");
  EXPECT_EQ(edit.child().Wait(20), 0) << edit.child().Err();
}

TEST(EditControl, FramesAfterASeekAreThoseOfAPlainCapture) {
  TempDir dir;
  ASSERT_TRUE(CopyProductionData(dir.path()));
  std::map<int, std::string> capture = CaptureHashes(dir.path(), 5);
  // The farthest jump, to 140 s, needs frame (140 + 6) x 5 = 730, so a capture that ended early
  // stops the test here.
  ASSERT_GT(capture.size(), 800u);
  EditSession edit(dir.path(), TAVOLEN_ASSET_DIR);
  ASSERT_NE(edit.Await("ready "), "") << edit.child().Err();
  // Must equal the capture's rate. A jump replays frames up to its target, and scenes that move
  // step by step come out the same when the steps are of the same length.
  ASSERT_EQ(edit.Ask("rate 5"), "ok rate 5");
  ASSERT_EQ(edit.Ask("pause").rfind("ok pause", 0), 0u);
  // At 5 frames a second the timeline starts at 6.000 s of the capture: the
  // soft bodies (58, 60, 110.8), the scroll's glow over the flares (63.8, 85),
  // the cubes (140), and jumps back (20, 50) after later scenes changed the
  // renderer.
  for (double seconds : {58.0, 63.8, 85.0, 110.8, 140.0, 20.0, 60.0, 50.0}) {
    std::ostringstream command;
    command << "seek " << seconds;
    ASSERT_EQ(edit.Ask(command.str()).rfind("ok seek", 0), 0u);
    std::string shot = dir.file("shot.ppm");
    ASSERT_EQ(edit.Ask("shot " + shot), "ok shot " + shot);
    // For 63.8 s this is 69.8 x 5 = 349. It is rounded because such fractions are not exact in
    // binary and cutting could give 348.
    int frame = static_cast<int>(std::lround((seconds + 6.0) * 5));
    // A frame that the capture lacks reads as an empty string from the map.
    EXPECT_EQ(PixelHash(shot), capture[frame]) << "seek " << seconds << " (capture frame " << frame << ")";
  }
  EXPECT_EQ(edit.Ask("quit"), "ok quit");
  edit.child().Wait(20);
}

TEST(EditControl, PauseHoldsTheFrameAndPlayGoesOn) {
  TempDir dir;
  EditSession edit(dir.path(), TAVOLEN_ASSET_DIR);
  ASSERT_NE(edit.Await("ready "), "") << edit.child().Err();
  ASSERT_EQ(edit.Ask("seek 31"), "ok seek 31.000");
  // The run is playing here, so the pause comes at a moment that the test does not know beforehand
  // and must take from the answer.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::string paused = edit.Ask("pause");
  ASSERT_EQ(paused.rfind("ok pause", 0), 0u);
  ASSERT_EQ(edit.Ask("shot " + dir.file("a.ppm")).rfind("ok shot", 0), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_EQ(edit.Ask("shot " + dir.file("b.ppm")).rfind("ok shot", 0), 0u);
  std::string held = edit.Ask("state");
  EXPECT_EQ(PixelHash(dir.file("a.ppm")), PixelHash(dir.file("b.ppm")));
  EXPECT_NE(held.find(" paused"), std::string::npos) << held;
  // The answer reads "ok pause " and the time; dropping those 9 characters leaves the time, which
  // the state must repeat half a second later.
  EXPECT_NE(held.find("time " + paused.substr(9) + " "), std::string::npos) << held << " / " << paused;
  ASSERT_EQ(edit.Ask("play").rfind("ok play", 0), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_EQ(edit.Ask("shot " + dir.file("c.ppm")).rfind("ok shot", 0), 0u);
  std::string going = edit.Ask("state");
  EXPECT_NE(going.find(" playing"), std::string::npos) << going;
  EXPECT_NE(PixelHash(dir.file("a.ppm")), PixelHash(dir.file("c.ppm"))) << "the flares move on";
  // The time follows "state time ", 11 characters, and the conversion stops at the blank after it.
  double before = std::stod(paused.substr(9)), after = std::stod(going.substr(11));
  // Half a second has passed since the play command; 0.3 s leaves room for a slow start.
  EXPECT_GT(after, before + 0.3) << going;
  EXPECT_EQ(edit.Ask("quit"), "ok quit");
  edit.child().Wait(20);
}

TEST(EditControl, AChangedScriptRunsWithinASecondAndABrokenOneKeepsTheOld) {
  TempDir dir;
  std::string assets = CopyOfAssets(dir);
  std::string script = assets + "/dunor3.tgf";
  EditSession edit(dir.path(), assets);
  ASSERT_NE(edit.Await("ready "), "") << edit.child().Err();
  // This moment lies in the section that is changed below, so the base entry of the state tells
  // which script is running.
  ASSERT_EQ(edit.Ask("seek 20"), "ok seek 20.000");
  // The second section's letters become the flares.
  auto changed = Clock::now();
  // The action line after the call is part of the text sought, which ties the replacement to this
  // section.
  Replace(script, "GUIO_AppendBaseSequence(dunorLLETRES_Scene1,15.36,0,0);\nGUIO_InsertAction(dunorLLETRES_Action1,0);",
          "GUIO_AppendBaseSequence(dunorBEZIER_Scene1,15.36,0,0);\nGUIO_InsertAction(dunorLLETRES_Action1,0);");
  // No command is sent: the program notices the changed file by itself. The measured time includes
  // writing the file.
  std::string reloaded = edit.Await("reloaded dunor3.tgf", 30);
  double latency = std::chrono::duration<double>(Clock::now() - changed).count();
  ASSERT_NE(reloaded, "") << edit.child().Out();
#if defined(__SANITIZE_ADDRESS__)
  constexpr double kWithin = 10.0;  // the sanitizers' build starts scenes many times slower
#else
  constexpr double kWithin = 1.0;
#endif
  EXPECT_LT(latency, kWithin) << reloaded;
  std::string state = edit.Ask("state");
  EXPECT_NE(state.find("| base dunorBEZIER_Scene1 "), std::string::npos) << state;
  // A comma lost on a known line: the old script goes on, the error names the line.
  int line = LineOf(script, "GUIO_InsertLayerSequence(dunorLLETRES_Layer6,1,0,7.68,0,0);");
  // The line number was looked up beforehand, because the complete call is no longer in the file
  // after this. A blank takes the comma's place, so the number still holds.
  Replace(script, "dunorLLETRES_Layer6,1,0,7.68", "dunorLLETRES_Layer6,1 0,7.68");
  std::string error = edit.Await("error: ", 30);
  EXPECT_EQ(error.rfind("error: dunor3.tgf:" + std::to_string(line) + ":", 0), 0u) << error;
  EXPECT_NE(error.find("Expecting \",\""), std::string::npos) << error;
  state = edit.Ask("state");
  EXPECT_NE(state.find("| base dunorBEZIER_Scene1 "), std::string::npos) << "the old script runs on: " << state;
  EXPECT_NE(state.find(" playing"), std::string::npos) << state;
  // Fixed, with another change: it runs.
  Replace(script, "dunorLLETRES_Layer6,1 0,7.68", "dunorLLETRES_Layer6,1,0,7.68");
  // Looks for the text that the first change wrote; the replacements in this test build on one
  // another and must keep their order.
  Replace(script, "GUIO_AppendBaseSequence(dunorBEZIER_Scene1,15.36,0,0);\nGUIO_InsertAction(dunorLLETRES_Action1,0);",
          "GUIO_AppendBaseSequence(dunorFINAL_Scene,15.36,0,0);\nGUIO_InsertAction(dunorLLETRES_Action1,0);");
  ASSERT_NE(edit.Await("reloaded dunor3.tgf", 30), "") << edit.child().Out();
  state = edit.Ask("state");
  EXPECT_NE(state.find("| base dunorFINAL_Scene "), std::string::npos) << state;
  EXPECT_EQ(edit.Ask("quit"), "ok quit");
  EXPECT_EQ(edit.child().Wait(20), 0);
}

TEST(EditControl, ABrokenPictureKeepsThePreviousOne) {
  TempDir dir;
  std::string assets = CopyOfAssets(dir);
  EditSession edit(dir.path(), assets);
  ASSERT_NE(edit.Await("ready "), "") << edit.child().Err();
  ASSERT_EQ(edit.Ask("rate 5"), "ok rate 5");
  ASSERT_EQ(edit.Ask("pause").rfind("ok pause", 0), 0u);
  // The same rate and the same jump are used before and after the damage, so the pictures may
  // differ through the background alone.
  ASSERT_EQ(edit.Ask("seek 50"), "ok seek 50.000");
  ASSERT_EQ(edit.Ask("shot " + dir.file("before.ppm")).rfind("ok shot", 0), 0u);
  // The physics scene's background, cut short: the scene cannot start with it.
  std::string picture = assets + "/fons/fons2.jpg";
  std::string bytes = ReadWholeFile(picture);
  // Keeps the first 200 bytes, so the file is still there and begins as before but lacks the rest.
  WriteWholeFile(picture, bytes.substr(0, 200));
  std::string error = edit.Await("error: ", 30);
  EXPECT_NE(error.find("the previous files stay"), std::string::npos) << error;
  // Jumps again instead of using the frame on screen, so the scene is built anew and the shot
  // shows which background it has.
  ASSERT_EQ(edit.Ask("seek 50"), "ok seek 50.000");
  ASSERT_EQ(edit.Ask("shot " + dir.file("after.ppm")).rfind("ok shot", 0), 0u);
  EXPECT_EQ(PixelHash(dir.file("before.ppm")), PixelHash(dir.file("after.ppm")));
  // The whole picture back in place must lead to a reload: a failed one does not end the watch on
  // the files.
  WriteWholeFile(picture, bytes);
  EXPECT_NE(edit.Await("reloaded", 30), "");
  EXPECT_EQ(edit.Ask("quit"), "ok quit");
  edit.child().Wait(20);
}

TEST(EditControl, WrongCommandsGetOneLineAndTheEndOfInputDoesNotEndTheRun) {
  TempDir dir;
  EditSession edit(dir.path(), TAVOLEN_ASSET_DIR);
  ASSERT_NE(edit.Await("ready "), "") << edit.child().Err();
  ASSERT_EQ(edit.Ask("pause").rfind("ok pause", 0), 0u);
  // A known position to compare with after the wrong commands.
  ASSERT_EQ(edit.Ask("seek 12.5"), "ok seek 12.500");
  // A bar has beats 1 to 4 and bars count from 1, so "33:5" and "0:1" name no moment. Text after a
  // number and surplus words are errors as well. "PAUSE" fails because commands keep their case,
  // unlike the options of the command line.
  for (const char* wrong : {"frobnicate", "seek", "seek 33:5", "seek 0:1", "seek -3", "seek 12abc", "seek 10 20",
                            "rate 0", "beat +x", "shot", "pause now", "overlay maybe", "PAUSE"})
    EXPECT_EQ(edit.Ask(wrong).rfind("error: ", 0), 0u) << wrong;
  std::string state = edit.Ask("state");
  EXPECT_EQ(state.rfind("state time 12.500 ", 0), 0u) << "nothing changed: " << state;
  // No command can be sent after this, so the state is asked for before it.
  edit.CloseInput();
  EXPECT_FALSE(edit.child().EndsWithin(1.5)) << "the run goes on without input";
}

}  // namespace edit_control
