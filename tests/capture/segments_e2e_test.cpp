// Segmented capture end to end: the parts drawn by several processes make the
// same frames, sound and hashes as one process, joined without a gap or a
// repeated frame; an interrupt or a failing part leaves nothing behind.
#include "capture_runs.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace capture_segments {

class SegmentedCapture : public CaptureFolderTest {
 protected:
  // The folder's entries other than the production's data and the tests' own files.
  std::string Leftovers() {
    return ShellOutput("cd '" + dir.path() + "' && ls -A | grep -v -x -e dunor3.tdf -e dunor3.it -e '.std.*' | "
                       "tr '\\n' ' '");
  }
  // Capture and ffmpeg processes working in the test's folder (a segmented
  // capture's parts and their encoders).
  std::string CapturesInFolder() {
    return ShellOutput("for p in /proc/[0-9]*; do [ $p = /proc/$$ ] && continue; [ \"$(readlink $p/cwd 2>/dev/null)\" = '" +
                       dir.path() + "' ] && tr '\\0' ' ' < $p/cmdline && echo; done | "
                       "grep -E '^[^ ]*(capture|ffmpeg) '");
  }
  // ffmpeg's decoding of the video's picture: one "pts duration size md5" line per frame.
  std::vector<std::string> DecodedFrames(const std::string& video) {
    std::string text = ShellOutput("cd '" + dir.path() + "' && ffmpeg -v error -i " + video +
                                   " -map 0:v -f framemd5 - | grep -v '^#'");
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string DecodedSound(const std::string& video) {
    return ShellOutput("cd '" + dir.path() + "' && ffmpeg -v error -i " + video + " -map 0:a -f md5 -");
  }
};

// Lossless video (--crf 0), so the decoded pictures are the frames themselves:
// split into parts they must decode to the same frames, one per time step,
// none missing or twice; the soundtracks are the same bytes; the hashes the
// same lines in the same order. With and without --to (then the production's
// length is measured first and the last part runs to its end).
TEST_F(SegmentedCapture, EqualsOneProcessFrameForFrame) {
  struct Case {
    const char* span;
    const char* segments;
    size_t frames;  // 0: the whole production's, as one process makes them
  };
  // Rates whose frames lie a whole number of microseconds apart and one whose do not.
  const Case cases[] = {{"--fps 10 --size 200x150 --from 40 --to 52", "3", 120},
                        {"--fps 10 --size 200x150 --from 40.05 --to 41.1", "4", 10},
                        {"--fps 7 --size 120x90 --from 60 --to 70", "3", 70},
                        {"--fps 2 --size 80x60", "5", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.span) + " in " + c.segments + " segments");
    std::string outputs = " --crf 0 --hash --wav ";
    ProgramRun one = Capture(std::string(c.span) + outputs + "one.wav --video one.mp4");
    ASSERT_EQ(one.exitCode, 0) << one.stdErr;
    ProgramRun split = Capture(std::string(c.span) + outputs + "split.wav --video split.mp4 --segments " + c.segments);
    ASSERT_EQ(split.exitCode, 0) << split.stdErr;
    EXPECT_NE(split.stdErr.find(std::string(" in ") + c.segments + " segments; the timeline started at"),
              std::string::npos)
        << split.stdErr;
    EXPECT_EQ(TimelineStartMs(split.stdErr), TimelineStartMs(one.stdErr));

    std::map<uint64_t, HashLine> hashes = ParseHashLines(one.stdOut);
    const size_t count = c.frames ? c.frames : hashes.size();
    EXPECT_EQ(hashes.size(), count);
    EXPECT_GT(count, 0u);
    EXPECT_EQ(split.stdOut, one.stdOut);
    EXPECT_EQ(ReadWholeFile(dir.file("split.wav")), ReadWholeFile(dir.file("one.wav")));
    EXPECT_GT(ReadWholeFile(dir.file("one.wav")).size(), 44u);

    std::vector<std::string> frames = DecodedFrames("one.mp4"), joined = DecodedFrames("split.mp4");
    ASSERT_EQ(frames.size(), count);
    ASSERT_EQ(joined.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(joined[i], frames[i]) << "frame " << i;
      // One frame per step of the time base: no gap, no frame shown twice.
      std::istringstream fields(joined[i]);
      std::string stream, dts, pts, duration;
      std::getline(fields, stream, ',');
      std::getline(fields, dts, ',');
      std::getline(fields, pts, ',');
      std::getline(fields, duration, ',');
      EXPECT_GT(std::atoll(duration.c_str()), 0) << joined[i];
      EXPECT_EQ(std::atoll(pts.c_str()), static_cast<long long>(i) * std::atoll(duration.c_str())) << joined[i];
    }
    EXPECT_EQ(DecodedSound("split.mp4"), DecodedSound("one.mp4"));
    EXPECT_NE(DecodedSound("one.mp4"), "");
    EXPECT_EQ(Leftovers(), "one.mp4 one.wav split.mp4 split.wav ");
    RunShell("cd '" + dir.path() + "' && rm -f one.* split.*");
  }
}

// The parts of a video without sound (--mute), of hashes alone and of PNG files join too.
TEST_F(SegmentedCapture, MuteVideoAndHashesAloneJoin) {
  ProgramRun split = Capture("--fps 10 --size 160x120 --from 50 --to 53 --video v.mp4 --mute --segments 2");
  ASSERT_EQ(split.exitCode, 0) << split.stdErr;
  EXPECT_EQ(ShellOutput("cd '" + dir.path() + "' && ffprobe -v error -count_frames -show_entries "
                        "stream=codec_type,nb_read_frames -of csv=p=0 v.mp4"),
            "video,30\n");
  ProgramRun one = Capture("--fps 10 --size 160x120 --from 50 --to 53 --hash");
  ProgramRun hashes = Capture("--fps 10 --size 160x120 --from 50 --to 53 --hash --segments 3");
  ASSERT_EQ(hashes.exitCode, 0) << hashes.stdErr;
  EXPECT_EQ(hashes.stdOut, one.stdOut);
  EXPECT_EQ(ParseHashLines(hashes.stdOut).size(), 30u);
  EXPECT_EQ(Leftovers(), "v.mp4 ");

  // PNG files of every part land in the one folder, each frame once, and the
  // same pictures as one process writes.
  ASSERT_EQ(Capture("--fps 10 --size 160x120 --from 50 --to 53 --png split --segments 3").exitCode, 0);
  ASSERT_EQ(Capture("--fps 10 --size 160x120 --from 50 --to 53 --png one").exitCode, 0);
  EXPECT_EQ(ShellOutput("cd '" + dir.path() + "' && ls -A split | wc -l && diff -r one split && echo same"),
            "30\nsame\n");
}

// More segments than frames: one part per frame.
TEST_F(SegmentedCapture, NoMorePartsThanFrames) {
  ProgramRun one = Capture("--fps 10 --from 60 --to 60.3 --hash");
  ProgramRun split = Capture("--fps 10 --from 60 --to 60.3 --hash --segments 8");
  ASSERT_EQ(split.exitCode, 0) << split.stdErr;
  EXPECT_EQ(split.stdOut, one.stdOut);
  EXPECT_NE(split.stdErr.find("3 frames written (600-602, 60.000-60.200 s) at 10 fps, 400x300 in 3 segments"),
            std::string::npos)
      << split.stdErr;
}

// An interrupt stops every part at any moment (while the production's length is
// measured, while the parts draw) and leaves neither the video nor a part of it,
// nor a capture process running.
TEST_F(SegmentedCapture, AnInterruptStopsEveryPartAndLeavesNoVideo) {
  struct Case {
    const char* signal;
    const char* after;  // seconds
    const char* span;
    bool named;
  };
  const Case cases[] = {{"INT", "0.3", "", false},
                        {"INT", "3", "--to 100", true},
                        {"TERM", "4", "", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.signal) + " after " + c.after + " s");
    std::string command = "cd " + dir.path() + " && env -u DISPLAY -u WAYLAND_DISPLAY timeout -s " + c.signal + " " +
                          c.after + " " TAVOLEN_BIN_DIR "/capture --size 1280x720 --video v.mp4 --wav a.wav " +
                          "--segments 3 " + c.span + " > out.txt 2> err.txt";
    int status = RunShell(command, {}, 120).exitCode;
    std::string errors = ReadWholeFile(dir.file("err.txt"));
    EXPECT_NE(status, 0) << errors;
    if (c.named) {
      EXPECT_NE(errors.find("capture: interrupted"), std::string::npos) << errors;
    }
    EXPECT_EQ(CapturesInFolder(), "");
    RunShell("rm -f '" + dir.file("out.txt") + "' '" + dir.file("err.txt") + "'");
    EXPECT_EQ(Leftovers(), "") << errors;
  }
}

// A part whose encoder fails ends the whole capture with the part named, the
// others stopped, and no video.
TEST_F(SegmentedCapture, AFailingPartEndsTheCaptureWithoutAVideo) {
  std::string bin = dir.file("fakebin");
  RunShell("mkdir -p " + bin + " && ln -sf \"$(command -v timeout)\" " + bin + "/timeout");
  WriteWholeFile(bin + "/ffmpeg", "#!/bin/sh\n/bin/cat > /dev/null; exit 3\n");
  RunShell("chmod +x " + bin + "/ffmpeg");
  ProgramRun run = Capture("--fps 5 --from 20 --to 26 --video v.mp4 --segments 2", "PATH=" + bin, 120);
  EXPECT_EQ(run.exitCode, 1) << run.stdErr;
  EXPECT_NE(run.stdErr.find(" of 2: ffmpeg failed to encode the frames (exit status 3)"), std::string::npos)
      << run.stdErr;
  EXPECT_NE(run.stdErr.find("failed (exit status 1)"), std::string::npos) << run.stdErr;
  RunShell("rm -rf '" + bin + "'");
  EXPECT_EQ(Leftovers(), "");
}

// On a terminal one progress line counts the frames of every part together.
TEST_F(SegmentedCapture, OneProgressLineOnATerminal) {
  std::string command = "cd " + dir.path() + " && env -u DISPLAY -u WAYLAND_DISPLAY timeout -k 5 120 script -qec '" +
                        TAVOLEN_BIN_DIR "/capture --fps 5 --hash --segments 3 >/dev/null' /dev/null > tty.txt 2>&1";
  ASSERT_EQ(RunShell(command, {}, 180).exitCode, 0);
  std::string shown = ReadWholeFile(dir.file("tty.txt"));
  EXPECT_NE(shown.find("\rcapture: frame "), std::string::npos) << shown;
  EXPECT_NE(shown.find("(100%)"), std::string::npos) << shown;
  EXPECT_NE(shown.find(", 3 segments"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("capture: progress"), std::string::npos) << shown;  // the parts' own lines stay inside
}

}  // namespace capture_segments
