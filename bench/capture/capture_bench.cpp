// The capture program's speed on the whole production at 60 frames per
// second, at 400 x 300 and 1920 x 1080: drawing only (the soundtrack as the
// one output), with the frame hashes, and with the H.264 video through ffmpeg;
// next to the reference, real time: the production's own length, which a
// capture faster than real time beats. Each row runs build-bench/bin/capture
// once in a folder holding the production's data; BENCH_CAPTURE_TO=S captures
// only the first S seconds (quick looks). `make bench` runs it pinned to one
// core like every program (the encoder then shares that core); run it
// without taskset for the export's speed on every core.
#include <benchmark/benchmark.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr int kFps = 60;

// A folder with the production's data, made once.
const std::string& Folder() {
  static std::string folder;
  if (folder.empty()) {
    std::string name = (std::filesystem::temp_directory_path() / "bench_captureXXXXXX").string();
    if (!mkdtemp(name.data())) std::abort();
    folder = name;
    for (const char* file : {"dunor3.tdf", "dunor3.it"})
      std::filesystem::copy_file(std::string(TAVOLEN_RUN_DIR) + "/" + file, folder + "/" + file);
  }
  return folder;
}

std::string Span() {
  const char* to = std::getenv("BENCH_CAPTURE_TO");
  return to && to[0] ? std::string(" --to ") + to : "";
}

// Frames the capture wrote, from its summary line ("capture: 10345 frames written ...").
long FramesWritten(const std::string& errors) {
  size_t at = errors.rfind("capture: ");
  long frames = 0;
  if (at != std::string::npos) std::sscanf(errors.c_str() + at, "capture: %ld frames", &frames);
  return frames;
}

void Capture(benchmark::State& state, const char* size, const char* outputs) {
  const std::string& folder = Folder();
  const std::string command = "cd " + folder + " && " TAVOLEN_BIN_DIR "/capture --fps 60 --size " + size + " " +
                              outputs + Span() + " > /dev/null 2> errors.txt";
  long frames = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int status = std::system(command.c_str());
    auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("capture failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    std::ifstream in(folder + "/errors.txt");
    std::stringstream text;
    text << in.rdbuf();
    frames = FramesWritten(text.str());
  }
  double videoSeconds = static_cast<double>(frames) / kFps;
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames) * state.iterations(), benchmark::Counter::kIsRate);
  // Seconds of video per second of capture: above 1 is faster than real time.
  state.counters["x_realtime"] =
      benchmark::Counter(videoSeconds * state.iterations(), benchmark::Counter::kIsRate);
}

// The reference: playing the same frames in real time takes their length.
void RealTime(benchmark::State& state) {
  const std::string command = "cd " + Folder() + " && " TAVOLEN_BIN_DIR "/capture --fps 60 --size 40x30 --hash" +
                              Span() + " 2> errors.txt | wc -l > lines.txt";
  std::system(command.c_str());
  std::ifstream in(Folder() + "/lines.txt");
  long frames = 0;
  in >> frames;
  for (auto _ : state) state.SetIterationTime(static_cast<double>(frames) / kFps);
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(frames) / kFps * state.iterations(),
                                                    benchmark::Counter::kIsRate);
}

void Draw400(benchmark::State& state) { Capture(state, "400x300", "--wav sound.wav"); }
void Hash400(benchmark::State& state) { Capture(state, "400x300", "--hash"); }
void Video400(benchmark::State& state) { Capture(state, "400x300", "--video video.mp4"); }
void Draw1080(benchmark::State& state) { Capture(state, "1920x1080", "--wav sound.wav"); }
void Hash1080(benchmark::State& state) { Capture(state, "1920x1080", "--hash"); }
void Video1080(benchmark::State& state) { Capture(state, "1920x1080", "--video video.mp4"); }

}  // namespace

BENCHMARK(RealTime)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(Draw400)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(Hash400)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(Video400)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(Draw1080)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(Hash1080)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(Video1080)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
