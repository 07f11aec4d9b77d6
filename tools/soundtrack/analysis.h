// Listening by measurement: renders a module through libopenmpt (all channels or
// some alone) and measures what a mixing engineer listens for: integrated
// loudness (ITU-R BS.1770 with its gates), sample peak, level over a stretch,
// the balance of frequency bands, and the onsets against the beat grid. The
// soundcheck program prints these for the song; the tests hold the song to them.
// Depends on: libopenmpt.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A stereo render.
struct SC_Audio {
  int rate = 44100;
  std::vector<float> left, right;
  double Seconds() const { return static_cast<double>(left.size()) / rate; }
};

// Renders the whole module at `rate` Hz (stereo, libopenmpt's default
// interpolation), with only the channels in `solo` audible when it is not empty.
// False with a description in `error` when the module cannot be read.
bool SC_Render(const std::vector<uint8_t>& module, int rate, const std::vector<int>& solo, SC_Audio* out,
               std::string* error);

// Integrated loudness in LUFS (BS.1770-4: K-weighting, 400 ms blocks with 75 %
// overlap, absolute gate -70 LUFS, relative gate -10 LU). -70 for silence.
double SC_IntegratedLoudness(const SC_Audio& audio);
// Highest absolute sample of both channels in [from, to) seconds, in dBFS.
double SC_PeakDb(const SC_Audio& audio, double from, double to);
// Root-mean-square level of both channels in [from, to) seconds, in dBFS.
double SC_RmsDb(const SC_Audio& audio, double from, double to);

// Energy share of the bands below 60 Hz, 60-250 Hz, 250 Hz-1 kHz, 1-4 kHz,
// 4-10 kHz and above 10 kHz in [from, to) seconds, in dB relative to the total.
constexpr int SC_BandCount = 6;
extern const char* const SC_BandNames[SC_BandCount];
std::vector<double> SC_Bands(const SC_Audio& audio, double from, double to);

// Onset times in seconds: points (every 32 samples) where the energy of the
// mono mix in the next 256 samples exceeds by 6 dB or more that of every
// window of 256 in the 46 ms before, the strongest rise within 50 ms either side.
std::vector<double> SC_Onsets(const SC_Audio& audio);
// Distance in seconds from t to the nearest multiple of `grid`.
double SC_GridDistance(double t, double grid);
