// LZ_Decode output throughput next to zlib's raw inflate of the same data (no
// checksum: a raw deflate stream, window bits -15), and the compression ratio
// of the archive packer next to gzip -9, in one run. Both decoders write the
// whole sample into one buffer made beforehand; ours chunk by chunk as the
// archive reader does, zlib in one stream.
#include "runtime/lz.h"
#include "tools/archive_writer.h"
#include "tools/lz_encode.h"
#include "bench/once.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Script- and scroll-like text.
std::vector<uint8_t> TextSample() {
  const char* words[] = {"GUIO_InsertLayerSequence(", "dunorFadeDeNegro", ",1,0,2.0,0,0);\n", "El ", "scroll ",
                         "de ", "les ", "lletres ", "passa ", "per ", "Talorvex ", "dunor ", "tres ", "\n"};
  std::mt19937 random(1);
  std::string text;
  while (text.size() < 2u << 20) text += words[random() % 14];
  return std::vector<uint8_t>(text.begin(), text.end());
}

// A 32-bit picture: smooth gradients with a little noise.
std::vector<uint8_t> PictureSample() {
  std::mt19937 random(2);
  std::vector<uint8_t> pixels;
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x) {
      pixels.push_back(static_cast<uint8_t>(x / 2));
      pixels.push_back(static_cast<uint8_t>(y / 2 + (random() % 4 == 0)));
      pixels.push_back(static_cast<uint8_t>((x + y) / 4));
      pixels.push_back(0);
    }
  return pixels;
}

// Real text: this engine's own runtime, sequencer and tool sources, in name order.
std::vector<uint8_t> SourceSample() {
  std::vector<std::filesystem::path> files;
  for (const char* folder : {"runtime", "guio", "tools", "platform", "shell"})
    for (const auto& item : std::filesystem::directory_iterator(std::filesystem::path(TAVOLEN_SOURCE_DIR) / folder))
      if (item.is_regular_file()) files.push_back(item.path());
  std::sort(files.begin(), files.end());
  std::vector<uint8_t> data;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    data.insert(data.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return data;
}

std::vector<uint8_t> Sample(int which) {
  return which == 0 ? TextSample() : which == 1 ? PictureSample() : SourceSample();
}
const char* SampleName(int which) { return which == 0 ? "text" : which == 1 ? "picture" : "sources"; }

// The chunks the packer makes, each decoded on its own.
struct Chunks {
  std::vector<std::vector<uint8_t>> packed;
  std::vector<size_t> sizes;
};

Chunks Encode(const std::vector<uint8_t>& data) {
  Chunks chunks;
  for (size_t at = 0; at < data.size(); at += PACK_CHUNK_SIZE) {
    size_t n = std::min<size_t>(PACK_CHUNK_SIZE, data.size() - at);
    chunks.packed.push_back(LZ_Encode(data.data() + at, n));
    chunks.sizes.push_back(n);
  }
  return chunks;
}

using Decoder = int (*)(const uint8_t*, int, uint8_t*, int);

// Decoding the packed sample chunk by chunk into one output buffer.
BENCH_Work LzWork(int which, Decoder decode) {
  auto data = std::make_shared<std::vector<uint8_t>>(Sample(which));
  auto chunks = std::make_shared<Chunks>(Encode(*data));
  auto out = std::make_shared<std::vector<uint8_t>>(data->size());
  return [chunks, out, decode] {
    size_t at = 0;
    for (size_t i = 0; i < chunks->packed.size(); ++i) {
      int n = decode(chunks->packed[i].data(), static_cast<int>(chunks->packed[i].size()), out->data() + at,
                     static_cast<int>(chunks->sizes[i]));
      benchmark::DoNotOptimize(n);
      at += chunks->sizes[i];
    }
  };
}

// zlib's inflate of the same sample compressed as one raw deflate stream at
// level 9: the stream state is made once, reset before every decode.
struct RawInflate {
  std::vector<uint8_t> packed, out;
  z_stream stream{};
  explicit RawInflate(const std::vector<uint8_t>& data) : out(data.size()) {
    z_stream deflater{};
    deflateInit2(&deflater, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    packed.resize(deflateBound(&deflater, data.size()));
    deflater.next_in = const_cast<uint8_t*>(data.data());
    deflater.avail_in = static_cast<uInt>(data.size());
    deflater.next_out = packed.data();
    deflater.avail_out = static_cast<uInt>(packed.size());
    deflate(&deflater, Z_FINISH);
    packed.resize(deflater.total_out);
    deflateEnd(&deflater);
    inflateInit2(&stream, -15);
  }
  ~RawInflate() { inflateEnd(&stream); }
  int Run() {
    inflateReset(&stream);
    stream.next_in = packed.data();
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    return inflate(&stream, Z_FINISH);
  }
};

BENCH_Work ZlibWork(int which) {
  auto inflater = std::make_shared<RawInflate>(Sample(which));
  return [inflater] { benchmark::DoNotOptimize(inflater->Run()); };
}

void RunWork(benchmark::State& state, const BENCH_Work& work) {
  for (auto _ : state) work();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Sample(static_cast<int>(state.range(0))).size()));
  state.SetLabel(SampleName(static_cast<int>(state.range(0))));
}

void BM_LZ_Decode(benchmark::State& state) { RunWork(state, LzWork(static_cast<int>(state.range(0)), LZ_Decode)); }
void BM_LZ_DecodeReference(benchmark::State& state) {
  RunWork(state, LzWork(static_cast<int>(state.range(0)), LZ_DecodeReference));
}
void BM_Zlib_Inflate(benchmark::State& state) { RunWork(state, ZlibWork(static_cast<int>(state.range(0)))); }

// Size that `gzip -9` gives for the data (through the gzip program).
double GzipSize(const std::vector<uint8_t>& data) {
  const std::string sample = (std::filesystem::temp_directory_path() / "bench_lz_sample.bin").string();
  const char* path = sample.c_str();
  FILE* file = std::fopen(path, "wb");
  if (!file) return 0;
  std::fwrite(data.data(), 1, data.size(), file);
  std::fclose(file);
  FILE* pipe = popen(("gzip -9 -c '" + sample + "' | wc -c").c_str(), "r");
  long size = 0;
  if (pipe && std::fscanf(pipe, "%ld", &size) != 1) size = 0;
  if (pipe) pclose(pipe);
  std::remove(path);
  return static_cast<double>(size);
}

// Packs the sample as `concat pack` does; reports both ratios (packed / original).
void BM_PackRatio(benchmark::State& state) {
  std::vector<uint8_t> data = Sample(static_cast<int>(state.range(0)));
  std::vector<uint8_t> block;
  for (auto _ : state) block = PACK_EncodeBlock(data, false);
  state.counters["concat_ratio"] = static_cast<double>(block.size()) / data.size();
  state.counters["gzip9_ratio"] = GzipSize(data) / data.size();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
  state.SetLabel(SampleName(static_cast<int>(state.range(0))));
}

// The works of the comparison table, for instruction counts.
std::map<std::string, BENCH_WorkMaker> OnceWorks() {
  std::map<std::string, BENCH_WorkMaker> works;
  for (int which = 0; which < 3; ++which) {
    works[std::string("lz-") + SampleName(which)] = [which] { return LzWork(which, LZ_Decode); };
    works[std::string("inflate-") + SampleName(which)] = [which] { return ZlibWork(which); };
  }
  return works;
}

BENCHMARK(BM_LZ_Decode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LZ_DecodeReference)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zlib_Inflate)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackRatio)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);

// `--sizes`: per sample its name, its size, our chunks' total and zlib's raw
// deflate at level 9 (what the two decoders of the table read).
int PrintSizes() {
  for (int which = 0; which < 3; ++which) {
    std::vector<uint8_t> data = Sample(which);
    size_t ours = 0;
    for (const auto& chunk : Encode(data).packed) ours += chunk.size();
    std::printf("%s %zu %zu %zu\n", SampleName(which), data.size(), ours, RawInflate(data).packed.size());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--sizes") return PrintSizes();
  if (int result = BENCH_RunOnce(argc, argv, OnceWorks()); result >= 0) return result;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
