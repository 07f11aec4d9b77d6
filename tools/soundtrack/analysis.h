// Listening by measurement: renders a module through libopenmpt (all channels or
// some alone) and measures what a mixing engineer listens for: integrated
// loudness (ITU-R BS.1770 with its gates) of the whole or a stretch, the 400 ms
// loudness at a moment, sample and true peak, level, the balance of frequency
// bands, the level of one band, how fast a hit decays, the stereo width, the
// onsets against the beat grid, and the drum bars written in the patterns. The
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
// Integrated loudness of the stretch [from, to) seconds alone, in LUFS.
double SC_StretchLoudness(const SC_Audio& audio, double from, double to);
// Ungated loudness of [from, from + 0.4) seconds (one momentary block of
// BS.1770, the filters run in from a second before), in LUFS. -70 for silence.
double SC_MomentaryLoudness(const SC_Audio& audio, double from);
// True peak (four times oversampled, as BS.1770 asks) of both channels, dBTP.
double SC_TruePeakDb(const SC_Audio& audio);
// Highest absolute sample of both channels in [from, to) seconds, in dBFS.
double SC_PeakDb(const SC_Audio& audio, double from, double to);
// Root-mean-square level of both channels in [from, to) seconds, in dBFS.
double SC_RmsDb(const SC_Audio& audio, double from, double to);

// Energy share of the bands below 60 Hz, 60-250 Hz, 250 Hz-1 kHz, 1-4 kHz,
// 4-10 kHz and above 10 kHz in [from, to) seconds, in dB relative to the total.
constexpr int SC_BandCount = 6;
extern const char* const SC_BandNames[SC_BandCount];
std::vector<double> SC_Bands(const SC_Audio& audio, double from, double to);

// Mean-square level of the band [lowHz, highHz) of the mono mix in [from, to)
// seconds (one spectrum of the whole stretch), in dBFS: a sine of full scale
// in the band reads -3 dB, as SC_RmsDb reads it.
double SC_BandLevelDb(const SC_Audio& audio, double from, double to, double lowHz, double highHz);
// Milliseconds from `at` until the level (2 ms windows) of the hit that starts
// there has fallen `drop` dB below its loudest window (within 50 ms of `at`);
// the stretch's length when it never does.
double SC_DecayMs(const SC_Audio& audio, double at, double drop, double within);
// Stereo width of [from, to) seconds: the energy of the side signal (L - R)
// over that of the middle (L + R), in dB; -100 for mono.
double SC_WidthDb(const SC_Audio& audio, double from, double to);

// Onset times in seconds: points (every 32 samples) where the energy of the
// mono mix in the next 256 samples exceeds by 6 dB or more that of every
// window of 256 in the 46 ms before, the strongest rise within 50 ms either side.
std::vector<double> SC_Onsets(const SC_Audio& audio);
// Distance in seconds from t to the nearest multiple of `grid`.
double SC_GridDistance(double t, double grid);

// One drum hit as the patterns write it: channel, row in the bar, instrument
// and volume (the instrument's default volume when the cell gives none).
struct SC_Hit {
  int channel, row, instrument, volume;
  bool operator==(const SC_Hit& o) const {
    return channel == o.channel && row == o.row && instrument == o.instrument && volume == o.volume;
  }
};
// The hits of the channels `channels` bar by bar (`rowsPerBar` rows, in play
// order) as libopenmpt reads the module's patterns. False when it cannot be read.
bool SC_Bars(const std::vector<uint8_t>& module, const std::vector<int>& channels, int rowsPerBar,
             std::vector<std::vector<SC_Hit>>* bars, std::string* error);
