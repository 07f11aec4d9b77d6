// Decode speed of our JPEG decoder next to libjpeg-turbo (float transform
// without fancy upsampling, i.e. the same work as ours; and its default
// path) and stb_image, on the same bytes in the same run, at two sizes, both
// samplings and three qualities; IMAGE_Load of a JPEG file at 32 bits next to
// libjpeg-turbo reading the same file straight to 32-bit pixels; our GIF
// reader next to giflib on the same file. Pictures are photo-like, made here
// and compressed with libjpeg-turbo. Every side allocates its output (and,
// for the file rows, reads the file) inside the timed loop.
#include "image/gif.h"
#include "image/image.h"
#include "image/jpeg.h"
#include "bench/once.h"
#include "platform/sys.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <filesystem>
#include <jpeglib.h>
#include <stb/stb_image.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<uint8_t> PhotoLike(int width, int height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  uint32_t state = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      int noise = static_cast<int>(state >> 28) - 8;
      double values[3] = {128 + 100 * std::sin(x / 37.0) * std::cos(y / 23.0) + noise,
                          128 + 90 * std::sin((x + y) / 51.0) + noise,
                          128 + 80 * std::cos(x / 13.0 + y / 71.0) + ((x / 64 + y / 48) % 2 ? 30 : -30)};
      for (int c = 0; c < 3; ++c)
        rgb[(static_cast<size_t>(y) * width + x) * 3 + c] =
            static_cast<uint8_t>(values[c] < 0 ? 0 : values[c] > 255 ? 255 : values[c]);
    }
  return rgb;
}

// One benchmark picture: size, 4:2:0 or 4:4:4, quality.
struct JpegCase {
  int width, height;
  bool subsampled;
  int quality;
  std::string Name() const {
    return std::to_string(width) + "x" + std::to_string(height) + (subsampled ? "-420" : "-444") + "-q" +
           std::to_string(quality);
  }
};

JpegCase CaseOf(const benchmark::State& state) {
  return {static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2) != 0,
          static_cast<int>(state.range(3))};
}

// JPEG bytes of a photo-like picture, made once per case.
const std::vector<uint8_t>& Jpeg(const JpegCase& c) {
  static std::map<std::string, std::vector<uint8_t>> cache;
  std::vector<uint8_t>& bytes = cache[c.Name()];
  if (!bytes.empty()) return bytes;
  std::vector<uint8_t> rgb = PhotoLike(c.width, c.height);
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(handle, rgb.data(), c.width, 0, c.height, TJPF_RGB, &out, &size, c.subsampled ? TJSAMP_420 : TJSAMP_444,
              c.quality, 0);
  bytes.assign(out, out + size);
  tjFree(out);
  tjDestroy(handle);
  return bytes;
}

// The case's JPEG as a file (for the loaders), written once per process.
std::string JpegFile(const JpegCase& c) {
  static std::map<std::string, std::string> files;
  std::string& path = files[c.Name()];
  if (!path.empty()) return path;
  path = (std::filesystem::temp_directory_path() / "bench_image_").string() + std::to_string(getpid()) + "_" + c.Name() + ".jpg";
  const std::vector<uint8_t>& bytes = Jpeg(c);
  FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  return path;
}

void RemoveJpegFiles() {
  std::string pattern = (std::filesystem::temp_directory_path() / "bench_image_").string() + std::to_string(getpid()) + "_";
  for (int width : {400, 1920})
    for (bool subsampled : {true, false})
      for (int quality : {50, 75, 90})
        std::remove((pattern + JpegCase{width, width > 1000 ? 1080 : 300, subsampled, quality}.Name() + ".jpg").c_str());
}

void SilenceLog(const char*) {}

// Our decode of the bytes into a 24-bit picture (allocated by the decoder).
BENCH_Work OursWork(const JpegCase& c) {
  const std::vector<uint8_t>* jpeg = &Jpeg(c);
  return [jpeg] {
    JPEG_Picture picture{};
    JPEG_Decode(jpeg->data(), jpeg->size(), &picture);
    benchmark::DoNotOptimize(picture.pixels);
    JPEG_FreePicture(&picture);
  };
}

// One decode by libjpeg-turbo through its libjpeg interface with the chosen
// transform, upsampling and pixel layout, into memory it is given. Rows are
// asked for in batches of the decoder's own row group (rec_outbuf_height:
// two rows of a 4:2:0 picture at once), as its own tools do, so that the
// reference is not slowed by one call per row.
void LibjpegDecode(const uint8_t* jpeg, size_t size, J_DCT_METHOD method, bool fancy, J_COLOR_SPACE layout,
                   uint8_t* pixels) {
  jpeg_decompress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg, size);
  jpeg_read_header(&info, TRUE);
  info.dct_method = method;
  info.do_fancy_upsampling = fancy;
  info.out_color_space = layout;
  jpeg_start_decompress(&info);
  size_t rowBytes = static_cast<size_t>(info.output_width) * info.output_components;
  constexpr int kBatch = 16;  // at least rec_outbuf_height (at most 4)
  JSAMPROW rows[kBatch];
  while (info.output_scanline < info.output_height) {
    JDIMENSION first = info.output_scanline, count = std::min<JDIMENSION>(kBatch, info.output_height - first);
    for (JDIMENSION i = 0; i < count; ++i) rows[i] = pixels + static_cast<size_t>(first + i) * rowBytes;
    jpeg_read_scanlines(&info, rows, count);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
}

// libjpeg-turbo's decode of the same bytes into a 24-bit picture it is given,
// allocated here as ours allocates its own.
BENCH_Work TurboWork(const JpegCase& c, J_DCT_METHOD method, bool fancy) {
  const std::vector<uint8_t>* jpeg = &Jpeg(c);
  size_t bytes = static_cast<size_t>(c.width) * c.height * 3;
  return [jpeg, bytes, method, fancy] {
    auto* pixels = static_cast<uint8_t*>(std::malloc(bytes));
    LibjpegDecode(jpeg->data(), jpeg->size(), method, fancy, JCS_EXT_BGR, pixels);
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
  };
}

// IMAGE_Load of the file at 32 bits (the engine's load of a background).
BENCH_Work LoadOursWork(const JpegCase& c) {
  std::string path = JpegFile(c);
  SYS_SetDebugHook(SilenceLog);
  return [path] {
    TImage* image = IMAGE_Load(path.c_str(), 32, false);
    benchmark::DoNotOptimize(image);
    IMAGE_Free(image);
  };
}

// libjpeg-turbo reading the same file straight to 32-bit words B, G, R, 0
// (float transform, no fancy upsampling): the file read into memory, the
// pixels into memory allocated here.
BENCH_Work LoadTurboWork(const JpegCase& c) {
  std::string path = JpegFile(c);
  size_t bytes = static_cast<size_t>(c.width) * c.height * 4;
  return [path, bytes] {
    FILE* file = std::fopen(path.c_str(), "rb");
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    auto* data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
    size_t read = std::fread(data, 1, static_cast<size_t>(size), file);
    std::fclose(file);
    auto* pixels = static_cast<uint8_t*>(std::malloc(bytes));
    LibjpegDecode(data, read, JDCT_FLOAT, false, JCS_EXT_BGRX, pixels);
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
    std::free(data);
  };
}

void Run(benchmark::State& state, const BENCH_Work& work) {
  for (auto _ : state) work();
}

void Ours(benchmark::State& state) { Run(state, OursWork(CaseOf(state))); }
void TurboFloat(benchmark::State& state) { Run(state, TurboWork(CaseOf(state), JDCT_FLOAT, false)); }
void TurboDefault(benchmark::State& state) { Run(state, TurboWork(CaseOf(state), JDCT_ISLOW, true)); }
void LoadOurs(benchmark::State& state) { Run(state, LoadOursWork(CaseOf(state))); }
void LoadTurbo(benchmark::State& state) { Run(state, LoadTurboWork(CaseOf(state))); }

void StbImage(benchmark::State& state) {
  const std::vector<uint8_t>& jpeg = Jpeg(CaseOf(state));
  for (auto _ : state) {
    int w, h, n;
    unsigned char* pixels = stbi_load_from_memory(jpeg.data(), static_cast<int>(jpeg.size()), &w, &h, &n, 3);
    benchmark::DoNotOptimize(pixels);
    stbi_image_free(pixels);
  }
}

void JpegCases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h", "420", "q"});
  for (int quality : {50, 75, 90})
    for (int subsampled : {1, 0}) {
      b->Args({400, 300, subsampled, quality});
      b->Args({1920, 1080, subsampled, quality});
    }
  b->Unit(benchmark::kMillisecond);
}

void LoadCases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h", "420", "q"});
  b->Args({400, 300, 1, 75})->Args({1920, 1080, 1, 90})->Args({1920, 1080, 0, 90});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(Ours)->Apply(JpegCases);
BENCHMARK(TurboFloat)->Apply(JpegCases);
BENCHMARK(TurboDefault)->Apply(JpegCases);
BENCHMARK(StbImage)->Apply(JpegCases);
BENCHMARK(LoadOurs)->Apply(LoadCases);
BENCHMARK(LoadTurbo)->Apply(LoadCases);

// A 640 × 480 GIF written by giflib (no extension block), smooth bands with noise.
const char* GifFile() {
  static const char* path = nullptr;
  if (path) return path;
  static std::string name =
      (std::filesystem::temp_directory_path() / "bench_image_").string() + std::to_string(getpid()) + ".gif";
  int error = 0;
  GifFileType* gif = EGifOpenFileName(name.c_str(), false, &error);
  std::vector<GifColorType> colours(256);
  for (int i = 0; i < 256; ++i) colours[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>(255 - i), static_cast<GifByteType>(i / 2)};
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  EGifSetGifVersion(gif, false);
  EGifPutScreenDesc(gif, 640, 480, 8, 0, map);
  EGifPutImageDesc(gif, 0, 0, 640, 480, false, nullptr);
  std::vector<GifPixelType> line(640);
  uint32_t state = 7;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      state = state * 1664525u + 1013904223u;
      line[x] = static_cast<GifPixelType>(((x / 8 + y / 6) & 63) + ((state >> 30) ? 0 : 64));
    }
    EGifPutLine(gif, line.data(), 640);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  path = name.c_str();
  return path;
}

void OursGif(benchmark::State& state) {
  const char* path = GifFile();
  for (auto _ : state) {
    TImage* image = GIF_Load(path);
    if (!image) state.SkipWithError("GIF load failed");
    benchmark::DoNotOptimize(image);
    IMAGE_Free(image);
  }
}

void Giflib(benchmark::State& state) {
  const char* path = GifFile();
  for (auto _ : state) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path, &error);
    DGifSlurp(gif);
    benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits);
    DGifCloseFile(gif, &error);
  }
}

BENCHMARK(OursGif)->Unit(benchmark::kMillisecond);
BENCHMARK(Giflib)->Unit(benchmark::kMillisecond);


// The works of the comparison table, for instruction counts: both sides of
// every JPEG case and every load case, and the GIF readers.
std::map<std::string, BENCH_WorkMaker> OnceWorks() {
  std::map<std::string, BENCH_WorkMaker> works;
  for (int quality : {50, 75, 90})
    for (bool subsampled : {true, false})
      for (int width : {400, 1920}) {
        JpegCase c{width, width > 1000 ? 1080 : 300, subsampled, quality};
        works["jpeg-ours-" + c.Name()] = [c] { return OursWork(c); };
        works["jpeg-turbo-" + c.Name()] = [c] { return TurboWork(c, JDCT_FLOAT, false); };
        works["load-ours-" + c.Name()] = [c] { return LoadOursWork(c); };
        works["load-turbo-" + c.Name()] = [c] { return LoadTurboWork(c); };
      }
  works["gif-ours"] = [] {
    const char* path = GifFile();
    return BENCH_Work([path] { IMAGE_Free(GIF_Load(path)); });
  };
  works["gif-giflib"] = [] {
    const char* path = GifFile();
    return BENCH_Work([path] {
      int error = 0;
      GifFileType* gif = DGifOpenFileName(path, &error);
      DGifSlurp(gif);
      DGifCloseFile(gif, &error);
    });
  };
  return works;
}

}  // namespace

int main(int argc, char** argv) {
  int result = BENCH_RunOnce(argc, argv, OnceWorks());
  if (result < 0) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    result = 0;
  }
  if (const char* path = GifFile()) std::remove(path);
  RemoveJpegFiles();
  return result;
}
