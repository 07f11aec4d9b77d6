// Decode speed of our JPEG decoder next to libjpeg-turbo (float transform
// without fancy upsampling, i.e. the same work as ours; and its default
// path) and stb_image, on the same bytes in the same run; our GIF reader next
// to giflib on the same file. Pictures are photo-like, made here and
// compressed with libjpeg-turbo at quality 90.
#include "image/gif.h"
#include "image/image.h"
#include "image/jpeg.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <jpeglib.h>
#include <stb/stb_image.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// JPEG bytes of a photo-like picture, made once per size and sampling.
const std::vector<uint8_t>& Jpeg(int width, int height, bool subsampled) {
  static std::vector<uint8_t> cache[2][2];
  std::vector<uint8_t>& bytes = cache[width > 1000][subsampled];
  if (!bytes.empty()) return bytes;
  std::vector<uint8_t> rgb = PhotoLike(width, height);
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, subsampled ? TJSAMP_420 : TJSAMP_444, 90, 0);
  bytes.assign(out, out + size);
  tjFree(out);
  tjDestroy(handle);
  return bytes;
}

void Ours(benchmark::State& state) {
  const std::vector<uint8_t>& jpeg = Jpeg(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2));
  for (auto _ : state) {
    JPEG_Picture picture{};
    if (!JPEG_Decode(jpeg.data(), jpeg.size(), &picture)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(picture.pixels);
    JPEG_FreePicture(&picture);
  }
}

// One decode by libjpeg-turbo through its libjpeg interface with the chosen
// transform and upsampling (a function of its own so that callgrind can count it).
__attribute__((noinline)) void LibjpegDecode(const std::vector<uint8_t>& jpeg, J_DCT_METHOD method, bool fancy,
                                             uint8_t* pixels) {
  jpeg_decompress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), jpeg.size());
  jpeg_read_header(&info, TRUE);
  info.dct_method = method;
  info.do_fancy_upsampling = fancy;
  info.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&info);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels + static_cast<size_t>(info.output_scanline) * info.output_width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
}

void LibjpegTurbo(benchmark::State& state, J_DCT_METHOD method, bool fancy) {
  const std::vector<uint8_t>& jpeg = Jpeg(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2));
  std::vector<uint8_t> pixels(static_cast<size_t>(state.range(0)) * state.range(1) * 3);
  for (auto _ : state) {
    LibjpegDecode(jpeg, method, fancy, pixels.data());
    benchmark::DoNotOptimize(pixels.data());
  }
}

void TurboFloat(benchmark::State& state) { LibjpegTurbo(state, JDCT_FLOAT, false); }
void TurboDefault(benchmark::State& state) { LibjpegTurbo(state, JDCT_ISLOW, true); }

void StbImage(benchmark::State& state) {
  const std::vector<uint8_t>& jpeg = Jpeg(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2));
  for (auto _ : state) {
    int w, h, n;
    unsigned char* pixels = stbi_load_from_memory(jpeg.data(), static_cast<int>(jpeg.size()), &w, &h, &n, 3);
    benchmark::DoNotOptimize(pixels);
    stbi_image_free(pixels);
  }
}

void JpegSizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h", "420"});
  for (int subsampled : {1, 0}) {
    b->Args({400, 300, subsampled});
    b->Args({1920, 1080, subsampled});
  }
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(Ours)->Apply(JpegSizes);
BENCHMARK(TurboFloat)->Apply(JpegSizes);
BENCHMARK(TurboDefault)->Apply(JpegSizes);
BENCHMARK(StbImage)->Apply(JpegSizes);

// A 640 × 480 GIF written by giflib (no extension block), smooth bands with noise.
const char* GifFile() {
  static const char* path = nullptr;
  if (path) return path;
  static std::string name = "/tmp/bench_image_" + std::to_string(getpid()) + ".gif";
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


// `--once DECODER WIDTH HEIGHT SUBSAMPLED` decodes once (for instruction counts
// under callgrind; DECODER is ours, turbo-float, stb, ours-gif or giflib).
int DecodeOnce(const std::string& decoder, int width, int height, bool subsampled) {
  if (decoder == "ours-gif" || decoder == "giflib") {
    const char* path = GifFile();
    int error = 0;
    if (decoder == "ours-gif") IMAGE_Free(GIF_Load(path));
    else {
      GifFileType* gif = DGifOpenFileName(path, &error);
      DGifSlurp(gif);
      DGifCloseFile(gif, &error);
    }
    std::remove(path);
    return 0;
  }
  const std::vector<uint8_t>& jpeg = Jpeg(width, height, subsampled);
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
  JPEG_Picture picture{};
  if (decoder == "ours") JPEG_Decode(jpeg.data(), jpeg.size(), &picture);
  else if (decoder == "turbo-float") LibjpegDecode(jpeg, JDCT_FLOAT, false, pixels.data());
  else if (decoder == "stb") stbi_image_free(stbi_load_from_memory(jpeg.data(), static_cast<int>(jpeg.size()), &width, &height, &width, 3));
  else return 2;
  JPEG_FreePicture(&picture);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--once")
    return DecodeOnce(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]) != 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (const char* path = GifFile()) std::remove(path);
  return 0;
}
