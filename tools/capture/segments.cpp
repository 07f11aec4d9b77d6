// Segmented capture: one capture process per part, joined at the end.
#include "tools/capture/segments.h"
#include "tools/capture/capture.h"
#include "tools/capture/frame_clock.h"
#include "tools/capture/video.h"
#include "tools/capture/wav_file.h"
#include "platform/process.h"
#include "platform/clock.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kProgressEveryMs = 250;
// Drawing's share of the cost of a written frame in full HD with the video
// (measured: drawing 5 ms, the x264 encode and its hand-over most of the rest).
constexpr double kDrawShare = 0.2;
constexpr size_t kWavHeader = 44;

// One capture process and what it reported.
struct Worker {
  SYS_Process* process = nullptr;
  std::string label;        // "segment 2 of 4"
  std::string pending;      // standard error not yet split into lines
  bool open = true;         // its standard error has not ended
  int status = -1;
  std::string statusError;  // a signal that ended it
  uint64_t progress = 0;    // frames of its span decided
  bool summarized = false;  // its summary line came
  uint64_t written = 0, firstWritten = 0, lastWritten = 0;
  std::string timeline;     // "the timeline started at 3.433 s"
};

std::string MicrosecondsText(uint64_t microseconds) {
  char text[40];
  std::snprintf(text, sizeof(text), "%llu.%06llu", static_cast<unsigned long long>(microseconds / 1000000),
                static_cast<unsigned long long>(microseconds % 1000000));
  return text;
}

// A time that the capture reads back as exactly frame `frame` (the first frame
// at or after it): frame / fps seconds rounded down to the microsecond, which
// stays after the frame before (frames lie at least 1000 microseconds apart).
std::string FrameTime(uint64_t frame, uint32_t fps) {
  auto microseconds = static_cast<uint64_t>((static_cast<unsigned __int128>(frame) * 1000000) / fps);
  return MicrosecondsText(microseconds);
}

std::string MillisecondsText(uint64_t milliseconds) {
  char text[32];
  std::snprintf(text, sizeof(text), "%llu.%03llu", static_cast<unsigned long long>(milliseconds / 1000),
                static_cast<unsigned long long>(milliseconds % 1000));
  return text;
}

// This program's own file, to run again for each part.
std::string SelfPath() {
  std::error_code code;
  fs::path self = fs::read_symlink("/proc/self/exe", code);
  return code ? std::string() : self.string();
}

// A line a part's capture wrote on standard error.
void TakeLine(Worker* worker, const std::string& line) {
  unsigned long long a = 0, b = 0, c = 0;
  if (std::sscanf(line.c_str(), "capture: progress %llu", &a) == 1) {
    worker->progress = a;
    return;
  }
  if (std::sscanf(line.c_str(), "capture: %llu frames written (%llu-%llu,", &a, &b, &c) == 3) {
    worker->summarized = true;
    worker->written = a;
    worker->firstWritten = b;
    worker->lastWritten = c;
    size_t at = line.rfind("; ");
    if (at != std::string::npos) worker->timeline = line.substr(at + 2);
    return;
  }
  if (line.compare(0, 24, "capture: no frames written") == 0) {
    worker->summarized = true;
    return;
  }
  std::string text = line.compare(0, 9, "capture: ") == 0 ? line.substr(9) : line;
  std::fprintf(stderr, "capture: %s: %s\n", worker->label.c_str(), text.c_str());
}

// Reads what the worker wrote on standard error so far; at its end, waits for it.
void ReadWorker(Worker* worker) {
  worker->open = SYS_ReadWorkerErrors(worker->process, &worker->pending);
  for (size_t end; (end = worker->pending.find('\n')) != std::string::npos;) {
    std::string line = worker->pending.substr(0, end);
    worker->pending.erase(0, end + 1);
    size_t cr = line.rfind('\r');
    TakeLine(worker, cr == std::string::npos ? line : line.substr(cr + 1));
  }
  if (worker->open) return;
  if (!worker->pending.empty()) TakeLine(worker, worker->pending);
  worker->pending.clear();
  worker->status = SYS_FinishProcess(worker->process, &worker->statusError);
  worker->process = nullptr;
}

// The state of a run of workers: their progress on a terminal, the first
// failure and the interrupt.
struct Run {
  std::vector<Worker> workers;
  uint64_t total = 0;          // frames the run writes (0 while unknown)
  bool progress = false;       // a progress line on the terminal
  uint32_t realStart = 0, lastProgress = 0;
  bool stopping = false;       // every worker was told to stop
  bool interrupted = false;
  std::string failure;         // the first worker's failure
  int failureStatus = 0;
};

void ShowProgress(Run* run, bool last) {
  if (!run->progress) return;
  uint32_t now = SYS_RealClock().tickCount();
  if (!last && now - run->lastProgress < kProgressEveryMs) return;
  run->lastProgress = now;
  uint64_t done = 0;
  for (const Worker& w : run->workers) done += w.progress;
  double elapsed = (now - run->realStart) / 1000.0;
  double rate = elapsed > 0 ? done / elapsed : 0.0;
  const char* end = last ? "\n" : "";
  if (run->total == 0) {
    std::fprintf(stderr, "\rcapture: measuring the production's length   %s", end);
  } else {
    done = std::min(done, run->total);
    double left = rate > 0 ? (run->total - done) / rate : 0.0;
    std::fprintf(stderr, "\rcapture: frame %llu of %llu (%3.0f%%), %.1f frames/s, %d:%02d left, %zu segments   %s",
                 static_cast<unsigned long long>(done), static_cast<unsigned long long>(run->total),
                 100.0 * done / run->total, rate, static_cast<int>(left) / 60, static_cast<int>(left) % 60,
                 run->workers.size(), end);
  }
  std::fflush(stderr);
}

void StopAll(Run* run) {
  if (run->stopping) return;
  run->stopping = true;
  for (Worker& w : run->workers)
    if (w.process) SYS_SignalProcess(w.process, SIGTERM);
}

// Follows the workers to their end: their lines, the progress, an interrupt or
// a failure stopping the others.
void Follow(Run* run) {
  for (;;) {
    std::vector<SYS_Process*> processes;
    std::vector<Worker*> owners;
    for (Worker& w : run->workers)
      if (w.process) {
        processes.push_back(w.process);
        owners.push_back(&w);
      }
    if (processes.empty()) break;
    SYS_WaitForWorkers(processes, static_cast<int>(kProgressEveryMs));
    for (Worker* w : owners) ReadWorker(w);
    for (Worker* w : owners) {
      if (w->process || w->status == 0 || run->stopping) continue;
      // A part failed: the others stop, and its status is the run's.
      run->failure = w->label + " failed" +
                     (w->status < 0 ? " (" + w->statusError + ")" : " (exit status " + std::to_string(w->status) + ")");
      run->failureStatus = w->status >= 7 && w->status <= 10 ? w->status : 1;
      StopAll(run);
    }
    if (CAP_Interrupted() && !run->stopping) {
      run->interrupted = true;
      StopAll(run);
    }
    ShowProgress(run, false);
  }
  if (CAP_Interrupted()) run->interrupted = true;
}

bool StartWorker(Run* run, const std::vector<std::string>& arguments, const std::string& label,
                 const std::string& output, std::string* error) {
  Worker worker;
  worker.label = label;
  worker.process = SYS_StartWorker(arguments, output, error);
  if (!worker.process) return false;
  run->workers.push_back(std::move(worker));
  return true;
}

std::vector<std::string> BaseArguments(const CAP_Options& o, const std::string& self) {
  std::vector<std::string> arguments = {self, "--fps", std::to_string(o.fps), "--size",
                                        std::to_string(o.width) + "x" + std::to_string(o.height),
                                        "--threads", std::to_string(o.threads)};
  if (!o.production.empty()) arguments.insert(arguments.end(), {"--production", o.production});
  return arguments;
}

// The frames of the whole production at the options' rate, from the summary of
// a capture of small frames with hashes only (a few seconds). 0 when it failed
// (the run's failure says why) or was interrupted.
uint64_t ProductionFrames(Run* run, const CAP_Options& o, const std::string& self) {
  std::vector<std::string> arguments = BaseArguments(o, self);
  arguments[4] = "40x30";  // the frame count does not depend on the size
  arguments.push_back("--hash");
  std::string error;
  if (!StartWorker(run, arguments, "the measurement of the production's length", "/dev/null", &error)) {
    run->failure = error;
    run->failureStatus = 1;
    return 0;
  }
  Follow(run);
  Worker worker = run->workers.back();
  run->workers.clear();
  run->stopping = false;
  if (run->interrupted || !run->failure.empty() || !worker.summarized || worker.written == 0) {
    if (run->failure.empty() && !run->interrupted) {
      run->failure = "cannot tell the production's length";
      run->failureStatus = 1;
    }
    return 0;
  }
  return worker.lastWritten + 1;
}

// Copies a file's bytes to standard output; false when a write failed.
bool CopyToStandardOutput(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char buffer[65536];
  while (in.read(buffer, sizeof(buffer)) || in.gcount() > 0) {
    if (std::fwrite(buffer, 1, static_cast<size_t>(in.gcount()), stdout) != static_cast<size_t>(in.gcount()))
      return false;
  }
  return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

// Joins the parts' videos (and the whole soundtrack, unless none) into the video.
bool JoinVideo(const CAP_Options& o, const std::vector<std::string>& parts, const std::string& list,
               const std::string& sound, std::string* error) {
  std::FILE* file = std::fopen(list.c_str(), "w");
  if (!file) {
    *error = "cannot write " + list + ": " + std::strerror(errno);
    return false;
  }
  std::fputs("ffconcat version 1.0\n", file);
  for (const std::string& part : parts) std::fprintf(file, "file '%s'\n", fs::path(part).filename().c_str());
  if (std::fclose(file) != 0) {
    *error = "cannot write " + list;
    return false;
  }
  const std::string joined = CAP_VideoPartName(o.video);
  std::vector<std::string> arguments = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "concat",
                                        "-safe", "0", "-i", list};
  if (!sound.empty()) arguments.insert(arguments.end(), {"-i", sound, "-map", "0:v", "-map", "1:a"});
  arguments.insert(arguments.end(), {"-c:v", "copy"});
  if (!sound.empty()) arguments.insert(arguments.end(), {"-c:a", "aac", "-b:a", "192k"});
  arguments.insert(arguments.end(), {"-movflags", "+faststart", "-f", "mp4", joined});
  std::string status;
  int result = SYS_RunProcess(arguments, &status);
  std::error_code code;
  if (result != 0) {
    fs::remove(joined, code);
    *error = "ffmpeg failed to join the segments (" + (result < 0 ? status : "exit status " + std::to_string(result)) +
             "); no video is written";
    return false;
  }
  fs::rename(joined, o.video, code);
  if (code) {
    fs::remove(joined, code);
    *error = "cannot name the video " + o.video + ": " + code.message();
    return false;
  }
  return true;
}

// The folder of the parts' files, beside the first file output.
std::string WorkFolder(const CAP_Options& o) {
  if (!o.video.empty()) return o.video + ".part-segments";
  if (!o.wav.empty()) return o.wav + ".part-segments";
  return (fs::temp_directory_path() / ("capture-segments-" + std::to_string(SYS_ProcessId()))).string();
}

}  // namespace

std::vector<uint64_t> CAP_SegmentBounds(uint64_t first, uint64_t end, uint32_t segments, double drawShare) {
  std::vector<uint64_t> bounds = {first};
  if (end <= first || segments == 0) return bounds;
  uint64_t n = std::min<uint64_t>(segments, end - first);
  double r = std::clamp(drawShare, 0.0, 0.95);
  // Part k costs r × b_k (drawing up to it) + (b_{k+1} - b_k) (its frames): the
  // same C for every part gives b_{k+1} = b_k (1 - r) + C.
  double keep = std::pow(1.0 - r, static_cast<double>(n));
  double c = r > 0 ? r * (static_cast<double>(end) - static_cast<double>(first) * keep) / (1.0 - keep)
                   : static_cast<double>(end - first) / static_cast<double>(n);
  double b = static_cast<double>(first);
  for (uint64_t k = 1; k < n; ++k) {
    b = b * (1.0 - r) + c;
    // At least one frame per part, and room for one frame in each later part.
    auto bound = static_cast<uint64_t>(std::llround(b));
    bound = std::clamp(bound, bounds.back() + 1, end - (n - k));
    bounds.push_back(bound);
  }
  bounds.push_back(end);
  return bounds;
}

bool CAP_JoinWavFiles(const std::vector<std::string>& parts, const std::string& path, std::string* error) {
  CAP_WavFile out;
  bool opened = false;
  std::vector<char> buffer(1 << 20);
  for (const std::string& part : parts) {
    std::ifstream in(part, std::ios::binary);
    unsigned char header[kWavHeader];
    if (!in.read(reinterpret_cast<char*>(header), kWavHeader) || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVEfmt ", 8) != 0 || std::memcmp(header + 36, "data", 4) != 0 || header[16] != 16 ||
        header[20] != 1) {
      *error = part + " is not a PCM WAV file as the capture writes them";
      if (opened) CAP_WavClose(&out);
      return false;
    }
    auto get = [&](int at, int bytes) {
      uint32_t value = 0;
      for (int i = bytes - 1; i >= 0; --i) value = value << 8 | header[at + i];
      return value;
    };
    uint32_t channels = get(22, 2), rate = get(24, 4), bits = get(34, 2), data = get(40, 4);
    if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate == 0 ||
        data % (channels * bits / 8) != 0) {
      *error = part + " has a sound format the capture does not write";
      if (opened) CAP_WavClose(&out);
      return false;
    }
    if (!opened) {
      if (!CAP_WavOpen(&out, path, rate, static_cast<int>(channels), static_cast<int>(bits))) {
        *error = out.error;
        return false;
      }
      opened = true;
    } else if (out.rate != rate || out.channels != static_cast<int>(channels) || out.bits != static_cast<int>(bits)) {
      *error = part + " has another sound format than the first part";
      CAP_WavClose(&out);
      return false;
    }
    for (uint64_t left = data; left > 0;) {
      size_t want = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
      if (!in.read(buffer.data(), static_cast<std::streamsize>(want))) {
        *error = part + " is shorter than its header says";
        CAP_WavClose(&out);
        return false;
      }
      if (!CAP_WavWrite(&out, buffer.data(), want)) {
        *error = out.error;
        CAP_WavClose(&out);
        return false;
      }
      left -= want;
    }
  }
  if (!opened) {
    *error = "no sound to join";
    return false;
  }
  if (!CAP_WavClose(&out)) {
    *error = out.error;
    return false;
  }
  return true;
}

int CAP_RunSegments(const CAP_Options& o) {
  const std::string self = SelfPath();
  if (self.empty()) {
    std::fputs("capture: cannot find the capture program's own file to run the segments\n", stderr);
    return 1;
  }
  if (CAP_Interrupted()) {
    std::fputs("capture: interrupted\n", stderr);
    return 1;
  }
  setenv(CAP_SEGMENT_VARIABLE, std::to_string(SYS_ProcessId()).c_str(), 1);
  Run run;
  run.progress = SYS_StandardErrorIsTerminal();
  run.realStart = run.lastProgress = SYS_RealClock().tickCount();
  const uint64_t first = CAP_FirstFrameAtOrAfter(o.fromMicroseconds, o.fps);
  uint64_t end = o.hasTo ? CAP_FirstFrameAtOrAfter(o.toMicroseconds, o.fps) : ProductionFrames(&run, o, self);
  auto finishWith = [&](const std::string& message, int status) {
    ShowProgress(&run, true);
    if (!message.empty()) std::fprintf(stderr, "capture: %s\n", message.c_str());
    return status;
  };
  if (run.interrupted) return finishWith("interrupted", 1);
  if (!run.failure.empty()) return finishWith(run.failure, run.failureStatus);
  if (end <= first)
    return finishWith("no frame lies in the span asked for: the production ends at " +
                          MillisecondsText(CAP_FrameMilliseconds(end, o.fps)) + " s",
                      1);
  run.total = end - first;
  const std::vector<uint64_t> bounds = CAP_SegmentBounds(first, end, o.segments, o.video.empty() ? 0.0 : kDrawShare);
  const size_t count = bounds.size() - 1;

  const std::string folder = WorkFolder(o);
  std::error_code code;
  fs::remove_all(folder, code);
  if (!fs::create_directory(folder, code)) return finishWith("cannot make " + folder + ": " + code.message(), 1);
  const bool sound = !o.wav.empty() || (!o.video.empty() && !o.mute);
  std::vector<std::string> videos, sounds, hashes;
  std::string error;
  for (size_t k = 0; k < count && error.empty(); ++k) {
    std::string part = (fs::path(folder) / ("part-" + std::to_string(k + 1))).string();
    std::vector<std::string> arguments = BaseArguments(o, self);
    arguments.insert(arguments.end(), {"--from", FrameTime(bounds[k], o.fps)});
    // The last part runs to the span's end: the production's own when no --to was given.
    if (k + 1 < count || o.hasTo) arguments.insert(arguments.end(), {"--to", FrameTime(bounds[k + 1], o.fps)});
    if (!o.video.empty()) {
      videos.push_back(part + ".mp4");
      arguments.insert(arguments.end(), {"--video", videos.back(), "--mute", "--preset", o.preset, "--crf",
                                         std::to_string(o.crf)});
    }
    if (sound) {
      sounds.push_back(part + ".wav");
      arguments.insert(arguments.end(), {"--wav", sounds.back()});
    }
    if (o.hash) {
      hashes.push_back(part + ".txt");
      arguments.push_back("--hash");
    }
    if (!o.pngFolder.empty()) arguments.insert(arguments.end(), {"--png", o.pngFolder});
    std::string label = "segment " + std::to_string(k + 1) + " of " + std::to_string(count);
    if (!StartWorker(&run, arguments, label, o.hash ? hashes.back() : "", &error)) {
      run.failure = error;
      run.failureStatus = 1;
      StopAll(&run);
    }
  }
  Follow(&run);

  // Every part must have written exactly its frames: together the span, no
  // frame missing or twice.
  uint64_t written = 0, last = first;
  for (size_t k = 0; run.failure.empty() && !run.interrupted && k < run.workers.size(); ++k) {
    const Worker& w = run.workers[k];
    bool lastPart = k + 1 == run.workers.size();
    // Without --to the last part runs to the production's end, which the
    // measurement told; its own summary has the last word.
    uint64_t wantEnd = lastPart && !o.hasTo ? w.lastWritten + 1 : bounds[k + 1];
    if (!w.summarized || w.written == 0 || w.firstWritten != bounds[k] || w.lastWritten + 1 != wantEnd ||
        w.written != wantEnd - bounds[k]) {
      run.failure = w.label + " did not write the frames " + std::to_string(bounds[k]) + "-" +
                    std::to_string(wantEnd - 1);
      run.failureStatus = 1;
    }
    written += w.written;
    last = w.lastWritten;
  }
  std::string summary;
  if (CAP_Interrupted()) run.interrupted = true;
  if (run.failure.empty() && !run.interrupted) {
    if (sound) {
      const std::string soundPath = !o.wav.empty() ? o.wav : CAP_VideoSoundName(o.video);
      if (!CAP_JoinWavFiles(sounds, soundPath, &error)) run.failure = error;
      if (!o.video.empty() && run.failure.empty() &&
          !JoinVideo(o, videos, (fs::path(folder) / "parts.txt").string(), o.mute ? "" : soundPath, &error))
        run.failure = error;
      if (o.wav.empty()) fs::remove(soundPath, code);
    } else if (!o.video.empty() &&
               !JoinVideo(o, videos, (fs::path(folder) / "parts.txt").string(), "", &error)) {
      run.failure = error;
    }
    for (const std::string& part : hashes)
      if (run.failure.empty() && !CopyToStandardOutput(part))
        run.failure = std::string("cannot write the hashes: ") + std::strerror(errno);
    if (!run.failure.empty()) run.failureStatus = 1;
    summary = std::to_string(written) + " frames written (" + std::to_string(first) + "-" + std::to_string(last) + ", " +
              MillisecondsText(CAP_FrameMilliseconds(first, o.fps)) + "-" +
              MillisecondsText(CAP_FrameMilliseconds(last, o.fps)) + " s) at " + std::to_string(o.fps) + " fps, " +
              std::to_string(o.width) + "x" + std::to_string(o.height) + " in " + std::to_string(count) +
              " segments; " + run.workers.front().timeline;
  }
  fs::remove_all(folder, code);
  if (run.interrupted) return finishWith("interrupted", 1);
  if (!run.failure.empty()) return finishWith(run.failure, run.failureStatus);
  return finishWith(summary, 0);
}
