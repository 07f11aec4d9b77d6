// Measurements of a rendered module: loudness, peak, level, bands, onsets.
#include "tools/soundtrack/analysis.h"

#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>

#include <algorithm>
#include <cmath>
#include <complex>
#include <exception>

const char* const SC_BandNames[SC_BandCount] = {"sub <60", "bass 60-250", "low-mid 250-1k", "mid 1k-4k",
                                                "presence 4k-10k", "air >10k"};

namespace {

// Biquad in direct form I.
struct Biquad {
  // The filter state starts at zero, so assigning a fresh Biquad also clears the history. The
  // coefficients must already be divided by a0, since Run has no term for it.
  double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  double Run(double x) {
    double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    // The order matters: the older value takes the previous one before that is overwritten.
    // Swapping the pairs would make both delays equal.
    x2 = x1, x1 = x, y2 = y1, y1 = y;
    return y;
  }
};

// The two K-weighting stages of BS.1770 for any sample rate (a high shelf of
// +4 dB above about 1.7 kHz and a high-pass at about 38 Hz).
void KWeighting(int rate, Biquad* shelf, Biquad* highPass) {
  // The tangent prewarps the corner frequency for the bilinear transform, which keeps the corner
  // in place at whatever sample rate is given.
  double k = std::tan(M_PI * 1681.974450955533 / rate), q = 0.7071752369554196;
  double vh = std::pow(10.0, 3.999843853973347 / 20), vb = std::pow(vh, 0.4996667741545416);
  double a0 = 1 + k / q + k * k;
  *shelf = Biquad{(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                  2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
  k = std::tan(M_PI * 38.13547087602444 / rate), q = 0.5003270373238773;
  a0 = 1 + k / q + k * k;
  *highPass = Biquad{1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
}

// Turns seconds into a sample index clamped to [0, size]. The size itself can come back, so the
// result serves as an exclusive end but must be checked before it is used to read. Stretches that
// reach past the render are shortened, perhaps to nothing.
size_t Index(const SC_Audio& a, double t) {
  return std::min(a.left.size(), static_cast<size_t>(std::max(0.0, t) * a.rate));
}

// In-place radix-2 FFT.
void Fft(std::vector<std::complex<double>>& v) {
  // The length must be a power of two, because both the bit reversal and the doubling butterflies
  // rely on it. Nothing is scaled here, so callers divide by the size where they need absolute
  // levels.
  size_t n = v.size();
  // Here j counts in bit-reversed order beside i. With n = 8, i = 1 meets j = 4 and they swap; at
  // i = 4, j is 1 and the test i < j keeps the pair from being swapped back.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(v[i], v[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    std::complex<double> w(std::cos(2 * M_PI / len), -std::sin(2 * M_PI / len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> u(1, 0);
      for (size_t k = 0; k < len / 2; ++k, u *= w) {
        std::complex<double> a = v[i + k], b = v[i + k + len / 2] * u;
        v[i + k] = a + b, v[i + k + len / 2] = a - b;
      }
    }
  }
}

// Magnitude spectrum of the Hann-windowed mono frame starting at `start`.
std::vector<double> Spectrum(const SC_Audio& a, size_t start, size_t size) {
  std::vector<std::complex<double>> v(size);
  for (size_t i = 0; i < size; ++i) {
    size_t s = std::min(start + i, a.left.size() - 1);
    // Dividing by size rather than size - 1 gives the periodic Hann window, whose copies half a
    // frame apart add up to a constant. SC_Bands steps by half a frame, so samples away from the
    // ends of its stretch weigh alike.
    double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / size);
    v[i] = w * 0.5 * (a.left[s] + a.right[s]);
  }
  Fft(v);
  std::vector<double> mag(size / 2);
  for (size_t i = 0; i < size / 2; ++i) mag[i] = std::abs(v[i]);
  return mag;
}

}  // namespace

bool SC_Render(const std::vector<uint8_t>& bytes, int rate, const std::vector<int>& solo, SC_Audio* out,
               std::string* error) {
  try {
    openmpt::module_ext module(bytes);
    // Muting has to come before the first read so that it covers the render from its first sample.
    // The interactive interface is reached through module_ext, which is why the plain module class
    // is not used here.
    if (!solo.empty()) {
      auto* interactive = static_cast<openmpt::ext::interactive*>(module.get_interface(openmpt::ext::interactive_id));
      for (int ch = 0; ch < module.get_num_channels(); ++ch)
        interactive->set_channel_mute_status(ch, std::find(solo.begin(), solo.end(), ch) == solo.end());
    }
    out->rate = rate;
    out->left.clear(), out->right.clear();
    std::vector<float> l(4096), r(4096);
    for (;;) {
      // The last read may deliver fewer frames than the buffers hold, so just n of them are
      // appended; zero frames marks the end of the song.
      size_t n = module.read(rate, l.size(), l.data(), r.data());
      if (n == 0) break;
      out->left.insert(out->left.end(), l.begin(), l.begin() + n);
      out->right.insert(out->right.end(), r.begin(), r.begin() + n);
    }
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

double SC_IntegratedLoudness(const SC_Audio& a) {
  Biquad shelf[2], high[2];
  KWeighting(a.rate, &shelf[0], &high[0]);
  KWeighting(a.rate, &shelf[1], &high[1]);
  // Powers are collected per 100 ms step so that overlapping blocks can share them instead of
  // filtering again. At 44100 Hz a step is 4410 samples, and a remainder shorter than a step at
  // the end is dropped.
  size_t step = a.rate / 10;  // 100 ms: blocks of four steps
  std::vector<double> stepPower;
  double sum = 0;
  for (size_t i = 0; i < a.left.size(); ++i) {
    double l = high[0].Run(shelf[0].Run(a.left[i])), r = high[1].Run(shelf[1].Run(a.right[i]));
    // The channel powers are added, not averaged, so the same signal in both channels reads 3 dB
    // louder than in one.
    sum += l * l + r * r;
    if ((i + 1) % step == 0) stepPower.push_back(sum / step), sum = 0;
  }
  std::vector<double> blocks;
  // Each block is the mean of four steps and starts one step after the block before. Fewer than
  // four steps give no block, and the function then returns -70.
  for (size_t i = 3; i < stepPower.size(); ++i)
    blocks.push_back((stepPower[i - 3] + stepPower[i - 2] + stepPower[i - 1] + stepPower[i]) / 4);
  auto loudness = [](double power) { return -0.691 + 10 * std::log10(std::max(power, 1e-12)); };
  auto gatedMean = [&](double gate) {
    double total = 0;
    int n = 0;
    for (double p : blocks)
      if (loudness(p) > gate) total += p, ++n;
    return n ? total / n : 0.0;
  };
  double absolute = gatedMean(-70);
  if (absolute <= 0) return -70;
  // The second gate lies 10 dB below the mean of what passed the first. With equal numbers of
  // blocks at -20 and -40, that mean is about -23 and the gate -33, so the quiet blocks drop out
  // and the result is -20.
  double relative = gatedMean(loudness(absolute) - 10);
  return relative > 0 ? loudness(relative) : -70;
}

// Measures a copy of the stretch, so the filters start at rest at `from` and sound before it
// cannot leak in. The start must not lie after the end, as the iterators would then be reversed.
double SC_StretchLoudness(const SC_Audio& a, double from, double to) {
  SC_Audio part;
  part.rate = a.rate;
  part.left.assign(a.left.begin() + Index(a, from), a.left.begin() + Index(a, to));
  part.right.assign(a.right.begin() + Index(a, from), a.right.begin() + Index(a, to));
  return SC_IntegratedLoudness(part);
}

double SC_MomentaryLoudness(const SC_Audio& a, double from) {
  Biquad shelf[2], high[2];
  KWeighting(a.rate, &shelf[0], &high[0]);
  KWeighting(a.rate, &shelf[1], &high[1]);
  size_t first = Index(a, from), last = Index(a, from + 0.4);
  double sum = 0;
  // The filters run through the second before the block so that their starting transient has died
  // away, but power is summed from `first` on. Near the start of the song Index clamps this run-in
  // to what there is.
  for (size_t i = Index(a, from - 1.0); i < last; ++i) {
    double l = high[0].Run(shelf[0].Run(a.left[i])), r = high[1].Run(shelf[1].Run(a.right[i]));
    if (i >= first) sum += l * l + r * r;
  }
  return -0.691 + 10 * std::log10(std::max(sum / std::max<size_t>(1, last - first), 1e-7));
}

// Four times oversampling by windowed-sinc interpolation (48 taps per phase),
// looked at only around samples within 12 dB of the sample peak: a peak
// between samples cannot rise far above its neighbours.
double SC_TruePeakDb(const SC_Audio& a) {
  constexpr int kTaps = 48, kPhases = 4;
  double taps[kPhases][kTaps];
  for (int p = 0; p < kPhases; ++p)
    for (int j = 0; j < kTaps; ++j) {
      // x runs from -23.75 to 24, within the window's half width of 24, where the window falls to
      // zero. At p = 1, tap 23 lies at -0.25 and meets x[n + 1], while tap 24 lies at 0.75 and
      // meets x[n], so the point computed is n + 0.75.
      double x = j - kTaps / 2 + 1 - static_cast<double>(p) / kPhases;  // distance to the point between samples
      double sinc = std::fabs(x) < 1e-12 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
      double window = 0.5 + 0.5 * std::cos(M_PI * x / (kTaps / 2));
      taps[p][j] = sinc * window;
    }
  double samplePeak = std::pow(10.0, SC_PeakDb(a, 0, a.Seconds()) / 20), peak = samplePeak;
  for (const std::vector<float>* channel : {&a.left, &a.right}) {
    const std::vector<float>& x = *channel;
    // The margin of 48 samples at both ends keeps every tap inside the channel. Peaks in the
    // margins still count as plain samples, because `peak` starts from the sample peak.
    for (size_t n = kTaps; n + kTaps < x.size(); ++n) {
      if (std::fabs(x[n]) < samplePeak / 4 && std::fabs(x[n + 1]) < samplePeak / 4) continue;
      for (int p = 1; p < kPhases; ++p) {  // points between x[n] and x[n + 1]
        double y = 0;
        for (int j = 0; j < kTaps; ++j) y += taps[p][j] * x[n + kTaps / 2 - j];
        peak = std::max(peak, std::fabs(y));
      }
    }
  }
  return 20 * std::log10(peak);
}

double SC_PeakDb(const SC_Audio& a, double from, double to) {
  // The tiny starting value keeps the logarithm finite: silence or an empty stretch reads -180 dB.
  float peak = 1e-9f;
  for (size_t i = Index(a, from); i < Index(a, to); ++i)
    peak = std::max({peak, std::fabs(a.left[i]), std::fabs(a.right[i])});
  return 20 * std::log10(peak);
}

double SC_RmsDb(const SC_Audio& a, double from, double to) {
  double sum = 1e-18;
  size_t first = Index(a, from), last = Index(a, to);
  for (size_t i = first; i < last; ++i) sum += a.left[i] * a.left[i] + a.right[i] * a.right[i];
  return 10 * std::log10(sum / std::max<size_t>(1, 2 * (last - first)));
}

std::vector<double> SC_Bands(const SC_Audio& a, double from, double to) {
  const size_t size = 4096;
  // The last edge is far above the frequency of any bin, which is what ends the band search below
  // without a bounds check.
  const double edges[SC_BandCount + 1] = {0, 60, 250, 1000, 4000, 10000, 1e9};
  std::vector<double> energy(SC_BandCount, 1e-18);
  // Frames that would cross the end are left out. A stretch shorter than one frame leaves just the
  // equal floors, so each of the six bands reads 10 log10(1/6), about -7.8 dB.
  for (size_t start = Index(a, from); start + size <= Index(a, to); start += size / 2) {
    std::vector<double> mag = Spectrum(a, start, size);
    for (size_t bin = 1; bin < mag.size(); ++bin) {
      // At 44100 Hz the bins are about 10.8 Hz apart: bin 5, at 53.8 Hz, falls in the lowest band
      // and bin 6, at 64.6 Hz, in the next. Bin 0 is skipped so that a constant offset does not
      // count as bass.
      double hz = static_cast<double>(bin) * a.rate / size;
      int band = 0;
      while (hz >= edges[band + 1]) ++band;
      energy[band] += mag[bin] * mag[bin];
    }
  }
  double total = 0;
  for (double e : energy) total += e;
  std::vector<double> db;
  for (double e : energy) db.push_back(10 * std::log10(e / total));
  return db;
}

double SC_BandLevelDb(const SC_Audio& a, double from, double to, double lowHz, double highHz) {
  // The size is the next power of two that holds the stretch; the rest of v stays zero. Padding
  // adds bins but no energy, which is why the result is divided by both size and count.
  size_t first = Index(a, from), count = Index(a, to) - first, size = 1;
  if (count == 0) return -200;
  while (size < count) size <<= 1;
  std::vector<std::complex<double>> v(size);
  for (size_t i = 0; i < count; ++i) v[i] = 0.5 * (a.left[first + i] + a.right[first + i]);
  Fft(v);
  double energy = 0;
  for (size_t bin = 1; bin < size / 2; ++bin) {
    double hz = static_cast<double>(bin) * a.rate / size;
    if (hz >= lowHz && hz < highHz) energy += std::norm(v[bin]);
  }
  // Parseval: the one-sided bins carry half the energy each, times the size.
  return 10 * std::log10(std::max(2 * energy / size / count, 1e-20));
}

double SC_DecayMs(const SC_Audio& a, double at, double drop, double within) {
  const size_t window = static_cast<size_t>(0.002 * a.rate);
  size_t first = Index(a, at), last = Index(a, at + within);
  // The sum is not divided by the window length, since levels are just compared with each other.
  // Near the end of the render a window is cut short.
  auto level = [&](size_t i) {
    double sum = 1e-20;
    for (size_t k = i; k < std::min(i + window, a.left.size()); ++k)
      sum += a.left[k] * a.left[k] + a.right[k] * a.right[k];
    return 10 * std::log10(sum);
  };
  double loudest = -400;
  size_t loudestAt = first;
  for (size_t i = first; i < std::min(last, Index(a, at + 0.05)); i += window / 2)
    if (level(i) > loudest) loudest = level(i), loudestAt = i;
  // The search starts at the loudest window, so a slow attack is not taken for a decay, yet the
  // time returned counts from `first` and includes the attack.
  for (size_t i = loudestAt; i + window <= last; i += window / 2)
    if (level(i) < loudest - drop) return 1000.0 * static_cast<double>(i - first) / a.rate;
  return 1000.0 * within;
}

double SC_WidthDb(const SC_Audio& a, double from, double to) {
  double side = 0, middle = 1e-20;
  for (size_t i = Index(a, from); i < Index(a, to); ++i) {
    double l = a.left[i], r = a.right[i];
    side += (l - r) * (l - r), middle += (l + r) * (l + r);
  }
  return side <= 0 ? -100 : 10 * std::log10(side / middle);
}

std::vector<double> SC_Onsets(const SC_Audio& a) {
  const size_t window = 256, hop = 32;
  // prefix[i] holds the energy of the first i samples, one entry more than there are samples. A
  // window's energy is then one subtraction, however many windows overlap.
  std::vector<double> prefix(1, 0.0);  // running energy of the mono mix
  for (size_t i = 0; i < a.left.size(); ++i) {
    double m = a.left[i] + a.right[i];
    prefix.push_back(prefix.back() + m * m);
  }
  auto energy = [&](size_t from, size_t to) { return (prefix[to] - prefix[from]) / window + 1e-10; };
  // Rise: energy in the window after a point over the highest energy of the
  // windows in the 46 ms before (so that beating between notes, whose dips
  // are short, does not count as an attack).
  const size_t before = 8 * window;
  std::vector<double> rise;
  // The first point is 2048 samples in, because the comparison needs a full stretch before it; an
  // attack in the song's first 46 ms at 44100 Hz is not reported.
  for (size_t at = before; at + window < prefix.size(); at += hop) {
    double loudest = 0;
    for (size_t from = at - before; from + window <= at; from += window / 2)
      loudest = std::max(loudest, energy(from, from + window));
    rise.push_back(10 * std::log10(energy(at, at + window) / loudest));
  }
  std::vector<double> onsets;
  const size_t reach = static_cast<size_t>(0.05 * a.rate / hop);  // a peak rules 50 ms either side
  for (size_t k = 0; k < rise.size(); ++k) {
    if (rise[k] < 6) continue;
    size_t at = before + k * hop;
    if (energy(at, at + window) < 1e-5) continue;  // below about -50 dBFS
    bool peak = true;
    // Among equal rises the earliest wins: an equal value before k rejects k, one after it does
    // not. A plateau thus yields one onset instead of several or none.
    for (size_t j = k > reach ? k - reach : 0; j < std::min(rise.size(), k + reach + 1) && peak; ++j)
      peak = rise[j] < rise[k] || (rise[j] == rise[k] && j >= k);
    if (peak) onsets.push_back(static_cast<double>(at) / a.rate);
  }
  return onsets;
}

double SC_GridDistance(double t, double grid) {
  // Past the middle of a grid step the next line is nearer: t = 0.9 on a grid of 0.25 leaves 0.15,
  // so the distance is 0.10. t must not be negative, as fmod would keep its sign.
  double r = std::fmod(t, grid);
  return std::min(r, grid - r);
}

bool SC_Bars(const std::vector<uint8_t>& bytes, const std::vector<int>& channels, int rowsPerBar,
             std::vector<std::vector<SC_Hit>>* bars, std::string* error) {
  try {
    openmpt::module module(bytes);
    bars->clear();
    long row = 0;
    for (int order = 0; order < module.get_num_orders(); ++order) {
      int pattern = module.get_order_pattern(order);
      // Order entries that name no pattern are skipped without advancing `row`, so they do not
      // shift the bar lines.
      if (pattern < 0 || pattern >= module.get_num_patterns()) continue;
      for (int r = 0; r < module.get_pattern_num_rows(pattern); ++r, ++row) {
        // A bar is opened even if no hit follows, so the index in `bars` stays the bar number less
        // one. Row 0 opens the first, which makes bars->back() valid below. The count runs on
        // across patterns, so a bar may span two.
        if (row % rowsPerBar == 0) bars->emplace_back();
        for (int ch : channels) {
          int note = module.get_pattern_row_channel_command(pattern, r, ch, openmpt::module::command_note);
          // Empty cells read 0, and cuts and note-offs lie above 120, so just real notes count as
          // hits.
          if (note < 1 || note > 120) continue;
          int instrument = module.get_pattern_row_channel_command(pattern, r, ch, openmpt::module::command_instrument);
          bool hasVolume = module.get_pattern_row_channel_command(pattern, r, ch, openmpt::module::command_volumeffect) == 1;
          int volume = hasVolume ? module.get_pattern_row_channel_command(pattern, r, ch, openmpt::module::command_volume) : 64;
          bars->back().push_back({ch, static_cast<int>(row % rowsPerBar), instrument, volume});
        }
      }
    }
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}
