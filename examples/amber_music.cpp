// amber_music OUT: the example production's tune, an Impulse Tracker module
// written with our module writer: twelve bars at 125 BPM (speed 6, 16 rows a
// bar) in A minor, Am F C G: a bass on every beat, a kick from bar 2, a
// triangle lead from bar 5. Samples are single waves made with integers only,
// so every machine writes the same bytes.
#include "tools/itwriter/itwriter.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRowsPerBar = 16, kBars = 12, kBarsPerPattern = 4, kChannels = 3;
constexpr uint32_t kCycle = 64;                  // samples of one wave
constexpr uint32_t kMiddleC = kCycle * 26163 / 100;  // C-5 plays at 261.63 Hz
enum Sample { kBass = 1, kLead = 2, kKick = 3 };

// One cycle of a wave, looped: a triangle (soft) or a square (buzzing).
ITW_Sample Wave(const char* name, bool square, int volume) {
  ITW_Sample s;
  s.name = name;
  for (uint32_t i = 0; i < kCycle; ++i) {
    int32_t triangle = i < kCycle / 2 ? static_cast<int32_t>(i) * 4 - 64 : 192 - static_cast<int32_t>(i) * 4;
    int32_t value = square ? (i < kCycle / 2 ? 64 : -64) : triangle;
    s.data.push_back(static_cast<int16_t>(value * 256));
  }
  s.c5Speed = kMiddleC;
  s.volume = volume;
  s.loop = true;
  s.loopBegin = 0;
  s.loopEnd = kCycle;
  return s;
}

// A kick: a triangle whose pitch falls from 160 to 45 Hz while it fades out, 0.2 s.
ITW_Sample Kick() {
  ITW_Sample s;
  s.name = "kick";
  const uint32_t length = 8820;
  uint64_t phase = 0;  // 1/65536 of a cycle
  for (uint32_t i = 0; i < length; ++i) {
    uint32_t hertz = 45 + 115 * (length - i) / length;
    phase += static_cast<uint64_t>(hertz) * 65536 / 44100;
    uint32_t at = static_cast<uint32_t>(phase & 0xFFFF);
    int32_t triangle = at < 32768 ? static_cast<int32_t>(at) - 16384 : 49152 - static_cast<int32_t>(at);
    int32_t level = static_cast<int32_t>((length - i) * 2 / length);  // 2 down to 0
    s.data.push_back(static_cast<int16_t>(triangle * (level + 1) / 3));
  }
  s.c5Speed = 44100;
  return s;
}

void Note(ITW_Pattern& p, int row, int channel, int note, int sample, int volume) {
  ITW_Cell& cell = p.At(row, channel);
  cell.note = note;
  cell.instrument = sample;
  cell.volume = volume;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: amber_music OUT.it\n");
    return 2;
  }
  ITW_Module m;
  m.title = "Amber";
  m.channels = kChannels;
  m.speed = 6;
  m.tempo = 125;
  m.mixVolume = 64;
  m.channelPan = {32, 24, 40};
  m.samples = {Wave("bass", true, 40), Wave("lead", false, 48), Kick()};
  // Am, F, C, G: the bass roots (A-3, F-3, C-4, G-3) and the lead's four notes per bar.
  const int roots[4] = {45, 41, 48, 43};
  const int lead[4][4] = {{69, 72, 76, 72}, {69, 72, 77, 72}, {67, 72, 76, 72}, {67, 71, 74, 71}};
  for (int pattern = 0; pattern < kBars / kBarsPerPattern; ++pattern) {
    ITW_Pattern p = ITW_NewPattern(kRowsPerBar * kBarsPerPattern, kChannels);
    for (int bar = 0; bar < kBarsPerPattern; ++bar) {
      int song = pattern * kBarsPerPattern + bar, chord = song % 4;
      for (int beat = 0; beat < 4; ++beat) {
        int row = bar * kRowsPerBar + beat * 4;
        Note(p, row, 0, roots[chord], kBass, beat == 0 ? 48 : 32);
        if (song >= 1 && beat % 2 == 0) Note(p, row, 2, 60, kKick, 64);
        // The lead from bar 5, an octave up in the last four bars.
        if (song >= 4) Note(p, row, 1, lead[chord][beat] + (song >= 8 ? 12 : 0), kLead, beat == 0 ? 44 : 36);
      }
    }
    m.patterns.push_back(p);
    m.orders.push_back(pattern);
  }
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ITW_Build(m, &bytes, &error)) {
    std::fprintf(stderr, "amber_music: %s\n", error.c_str());
    return 1;
  }
  std::FILE* file = std::fopen(argv[1], "wb");
  bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (file && std::fclose(file) != 0) written = false;
  if (!written) {
    std::fprintf(stderr, "amber_music: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
