// Instrument synthesis. Sustaining sounds (bass, pad, lead) are sums of
// harmonics whose every partial makes a whole number of cycles over the loop, so
// the loop end meets the loop start exactly; the other sounds are one-shots that
// decay to silence and end on a short fade.
#include "tools/soundtrack/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

constexpr int kRate = 44100;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kMiddleC = 261.6255653005986;  // MIDI note 60

// Deterministic noise: xorshift32, values in [-1, 1).
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed ? seed : 1) {}
  double Next() {
    state_ ^= state_ << 13, state_ ^= state_ >> 17, state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  uint32_t state_;
};

// One-pole low-pass and high-pass filters.
struct OnePole {
  double a, z = 0;
  explicit OnePole(double hz) : a(1.0 - std::exp(-kTwoPi * hz / kRate)) {}
  double Low(double x) { return z += a * (x - z); }
  double High(double x) { return x - Low(x); }
};

// Chamberlin state-variable filter with a cutoff that may change per sample.
struct StateVariable {
  double low = 0, band = 0;
  double Band(double x, double hz, double damping) {
    double f = 2.0 * std::sin(M_PI * std::min(hz, kRate / 6.0) / kRate);
    low += f * band;
    double high = x - low - damping * band;
    band += f * high;
    return band;
  }
};

int Samples(double seconds) { return static_cast<int>(std::lround(seconds * kRate)); }

// Fades the last `seconds` of a one-shot linearly to zero.
void FadeEnd(std::vector<double>& v, double seconds) {
  int n = std::min<int>(Samples(seconds), static_cast<int>(v.size()));
  for (int i = 0; i < n; ++i) v[v.size() - 1 - i] *= static_cast<double>(i) / n;
}

// Scales to a peak of 0.95 and converts to signed 16-bit.
std::vector<int16_t> ToPcm(const std::vector<double>& v) {
  double peak = 1e-9;
  for (double x : v) peak = std::max(peak, std::fabs(x));
  std::vector<int16_t> out(v.size());
  for (size_t i = 0; i < v.size(); ++i)
    out[i] = static_cast<int16_t>(std::clamp<long>(std::lround(v[i] / peak * 0.95 * 32767), -32767, 32767));
  return out;
}

// Low-pass magnitude of order 2 at `hz` with cutoff `fc`, with a small resonant
// bump at the cutoff.
double LowPass(double hz, double fc, double resonance) {
  double r = hz / fc;
  return 1.0 / std::sqrt(1.0 + r * r * r * r) + resonance * std::exp(-(r - 1) * (r - 1) * 12.0);
}

// Angle of partial k of an oscillator making `cycles` cycles per `length`
// samples, at sample i: whole numbers keep the loop exact.
double LoopAngle(int64_t k, int64_t cycles, int64_t i, int64_t length) {
  return kTwoPi * static_cast<double>((k * cycles * i) % length) / static_cast<double>(length);
}

// C5 speed that makes note 60 sound at middle C for a sample made at `hz`.
uint32_t SpeedFor(double hz) { return static_cast<uint32_t>(std::lround(kRate * kMiddleC / hz)); }

// A sample of the sound `v` made at `hz`, looped over [loopBegin, loopEnd) when
// the loop is not empty.
ITW_Sample Sampled(const char* name, const std::vector<double>& v, double hz, int loopBegin = 0, int loopEnd = 0) {
  ITW_Sample s;
  s.name = name;
  s.data = ToPcm(v);
  s.c5Speed = SpeedFor(hz);
  if (loopEnd > loopBegin) s.loop = true, s.loopBegin = loopBegin, s.loopEnd = loopEnd;
  return s;
}

// A one-shot sample: it starts with a 0.3 ms fade-in, so that even the hardest
// attack begins at rest.
ITW_Sample OneShot(const char* name, std::vector<double> v, double hz) {
  int fade = std::min<int>(Samples(0.0003), static_cast<int>(v.size()));
  for (int i = 0; i < fade; ++i) v[i] *= static_cast<double>(i) / fade;
  return Sampled(name, v, hz);
}

// Kick: a sine falling from about 400 Hz to 52 Hz with a short body (20 dB down
// in about 75 ms) and a beater click: a 2.2 kHz blip and noise band-passed to
// 1-5 kHz in the first few milliseconds; gentle saturation.
ITW_Sample Kick() {
  std::vector<double> v(Samples(0.3));
  Noise noise(11);
  OnePole clickHigh(1000), clickLow(5000);
  double phase = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    double hz = 52 + 150 * std::exp(-t / 0.025) + 200 * std::exp(-t / 0.004);
    phase += kTwoPi * hz / kRate;
    double body = std::sin(phase) * (1 - std::exp(-t / 0.0006)) * std::exp(-t / 0.026);
    double click = clickLow.Low(clickHigh.High(noise.Next())) * std::exp(-t / 0.004) * 1.2 +
                   std::sin(kTwoPi * 2200 * t) * std::exp(-t / 0.003) * 0.35;
    v[i] = std::tanh(1.5 * (body + click)) / std::tanh(1.5);
  }
  FadeEnd(v, 0.03);
  return OneShot("kick", v, kMiddleC);
}

// Snare: a shell with body (200 and 330 Hz, falling a little at the hit), the
// wires (band-passed noise), and a clap layered on it: three quick bursts of
// noise around 1.5 kHz and their short tail.
ITW_Sample Snare() {
  std::vector<double> v(Samples(0.4));
  Noise noise(23), clapNoise(29);
  OnePole high(1200), low(9000), clapHigh(900), clapLow(3000);
  double p1 = 0, p2 = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    double drop = 1 + 0.3 * std::exp(-t / 0.012);
    p1 += kTwoPi * 200 * drop / kRate, p2 += kTwoPi * 330 * drop / kRate;
    double shell = 0.9 * std::sin(p1) * std::exp(-t / 0.075) + 0.35 * std::sin(p2) * std::exp(-t / 0.045);
    double wires = low.Low(high.High(noise.Next())) * std::exp(-t / 0.13) * 1.1;
    double bursts = 0;
    for (double at : {0.0, 0.009, 0.018}) bursts += t >= at ? std::exp(-(t - at) / 0.004) : 0;
    double clap = clapLow.Low(clapHigh.High(clapNoise.Next())) * (bursts + 0.5 * std::exp(-t / 0.09)) * 1.4;
    v[i] = (shell + wires + clap) * (1 - std::exp(-t / 0.0005));
  }
  FadeEnd(v, 0.03);
  return OneShot("snare", v, kMiddleC);
}

// Metal: six detuned square waves (the classic drum-machine cymbal) plus noise,
// high-passed twice, with an exponential decay of `decay` seconds.
std::vector<double> Metal(double seconds, double decay, double highHz, double pitch, uint32_t seed) {
  static const double kRatios[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
  std::vector<double> v(Samples(seconds));
  Noise noise(seed);
  OnePole h1(highHz), h2(highHz);
  for (size_t i = 0; i < v.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    double metal = 0;
    for (double r : kRatios) metal += std::sin(kTwoPi * r * pitch * t) > 0 ? 1 : -1;
    double x = metal / 6 * 0.6 + noise.Next() * 0.7;
    v[i] = h2.High(h1.High(x)) * std::exp(-t / decay) * (1 - std::exp(-t / 0.0004));
  }
  FadeEnd(v, std::min(0.05, seconds / 4));
  return v;
}

// Crash: the cymbal's metal with a bright burst of noise on the hit, so that
// its first quarter second stands out of the mix.
std::vector<double> Crash() {
  std::vector<double> v = Metal(3.0, 0.8, 3500, 2.7, 79);
  Noise noise(83);
  OnePole h1(600), h2(600);
  for (size_t i = 0; i < v.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    v[i] += h2.High(h1.High(noise.Next())) * std::exp(-t / 0.12) * 2.4 * (1 - std::exp(-t / 0.0004));
  }
  FadeEnd(v, 0.05);
  return v;
}

// Riser: noise through a band-pass sweeping from 250 Hz to 9 kHz over a bar and
// three beats, growing louder, ending a beat before the bar line (the beat
// before a drop is left empty).
ITW_Sample Riser() {
  const double length = 1.75 * 1.92;
  std::vector<double> v(Samples(length));
  Noise noise(47);
  StateVariable svf;
  for (size_t i = 0; i < v.size(); ++i) {
    double x = static_cast<double>(i) / v.size();
    double hz = 250 * std::pow(36.0, x);
    v[i] = svf.Band(noise.Next(), hz, 0.5) * x * x;
  }
  FadeEnd(v, 0.03);
  return OneShot("riser", v, kMiddleC);
}

// Bass: a band-limited saw whose low-pass closes from 2.6 kHz to 420 Hz in the
// first 0.3 s, then one looped cycle at the closed cutoff.
ITW_Sample Bass() {
  const int period = 802;  // 54.99 Hz, about A1
  const double hz = static_cast<double>(kRate) / period;
  const int attack = Samples(0.3);
  std::vector<double> v(attack + period);
  int partials = static_cast<int>(7000 / hz);
  for (size_t i = 0; i < v.size(); ++i) {
    double t = static_cast<double>(std::min<int>(static_cast<int>(i), attack)) / kRate;
    double fc = 420 + 2200 * std::exp(-t / 0.06);
    if (static_cast<int>(i) >= attack) fc = 420 + 2200 * std::exp(-static_cast<double>(attack) / kRate / 0.06);
    double sum = 0;
    for (int k = 1; k <= partials; ++k) {
      double amp = 1.0 / k * LowPass(k * hz, fc, 0.5);
      sum += amp * std::sin(LoopAngle(k, 1, static_cast<int64_t>(i), period));
    }
    v[i] = sum;
  }
  return Sampled("bass", v, hz, attack, attack + period);
}

// Acid: two bright saws 17 cents apart (A2), nothing filtered: the
// instrument's resonant filter shapes it, and the score sweeps that filter.
ITW_Sample Acid() {
  const int period = 401, length = 100 * period;  // 109.98 Hz; 100 and 101 cycles per loop
  const double hz = static_cast<double>(kRate) / period;
  std::vector<double> v(length, 0.0);
  for (int osc = 0; osc < 2; ++osc) {
    int cycles = 100 + osc;
    for (int k = 1; k * hz * cycles / 100 < 10000; ++k) {
      double amp = 1.0 / k * (osc == 0 ? 1.0 : 0.8);
      for (int i = 0; i < length; ++i) v[i] += amp * std::sin(LoopAngle(k, cycles, i, length) + osc * 1.3 * k);
    }
  }
  return Sampled("acid", v, hz, 0, length);
}

// Pad: five saws detuned by up to ±20 cents around 262 Hz, warm low-pass, a
// two-second loop in which every oscillator makes whole cycles.
ITW_Sample Pad() {
  const int length = 2 * kRate;
  const int cycles[5] = {518, 521, 524, 527, 530};  // per two seconds
  std::vector<double> v(length, 0.0);
  Noise phases(61);
  for (int c : cycles) {
    double hz = c / 2.0;
    int partials = static_cast<int>(7000 / hz);
    for (int k = 1; k <= partials; ++k) {
      double amp = 1.0 / k * LowPass(k * hz, 2000, 0.0);
      double phase = (phases.Next() + 1) * M_PI;
      for (int i = 0; i < length; ++i) v[i] += amp * std::sin(LoopAngle(k, c, i, length) + phase);
    }
  }
  return Sampled("pad", v, 262.0, 0, length);
}

// Pluck: harmonics of C5 plucked a fifth of the way along the string; the higher
// ones die faster, as on a real string.
ITW_Sample Pluck() {
  const double hz = 2 * kMiddleC;
  std::vector<double> v(Samples(1.6));
  int partials = static_cast<int>(11000 / hz);
  for (int k = 1; k <= partials; ++k) {
    double amp = std::fabs(std::sin(M_PI * k * 0.2)) / k;
    double rate = 2.0 + 1.1 * k;
    for (size_t i = 0; i < v.size(); ++i) {
      double t = static_cast<double>(i) / kRate;
      v[i] += amp * std::exp(-t * rate) * std::sin(kTwoPi * k * hz * t);
    }
  }
  for (size_t i = 0; i < v.size(); ++i) v[i] *= 1 - std::exp(-static_cast<double>(i) / kRate / 0.0015);
  FadeEnd(v, 0.1);
  return OneShot("pluck", v, hz);
}

// Lead: a saw and a hollow square a few cents apart, low-passed, looped over two
// seconds; the sample's own vibrato sets in after the attack.
ITW_Sample Lead() {
  const int length = 2 * kRate;
  const int sawCycles = 1048, squareCycles = 1051;  // 524 Hz and 525.5 Hz
  std::vector<double> v(length, 0.0);
  for (int osc = 0; osc < 2; ++osc) {
    int c = osc == 0 ? sawCycles : squareCycles;
    double hz = c / 2.0;
    for (int k = 1; k * hz < 8000; ++k) {
      if (osc == 1 && k % 2 == 0) continue;
      double amp = (osc == 0 ? 0.6 : 0.5) / k * LowPass(k * hz, 3200, 0.3);
      for (int i = 0; i < length; ++i) v[i] += amp * std::sin(LoopAngle(k, c, i, length) + osc * 0.7 * k);
    }
  }
  ITW_Sample s = Sampled("lead", v, 524.0, 0, length);
  s.vibratoSpeed = 24, s.vibratoDepth = 12, s.vibratoSweep = 40;
  return s;
}

// Bell: two-operator FM with an inharmonic ratio and a decaying index.
ITW_Sample Bell() {
  const double hz = 2 * kMiddleC;
  std::vector<double> v(Samples(3.0));
  for (size_t i = 0; i < v.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    double index = 2.2 * std::exp(-t / 0.5) + 0.3;
    double mod = std::sin(kTwoPi * hz * 3.5 * t);
    double tone = std::sin(kTwoPi * hz * t + index * mod) * std::exp(-t / 1.1) +
                  0.25 * std::sin(kTwoPi * hz * 2.0 * t) * std::exp(-t / 0.4);
    v[i] = tone * (1 - std::exp(-t / 0.001));
  }
  FadeEnd(v, 0.2);
  return OneShot("bell", v, hz);
}

ITW_Instrument Instrument(const char* name, int sample, int nna, int fadeout, ITW_Envelope envelope = {}) {
  ITW_Instrument ins;
  ins.name = name;
  ins.sample = sample;
  ins.newNoteAction = nna;
  ins.fadeout = fadeout;
  ins.volume = envelope;
  return ins;
}

// An envelope held at node `sustain` until the note off (-1: never held).
ITW_Envelope Held(std::vector<ITW_EnvelopeNode> nodes, int sustain) {
  ITW_Envelope e;
  e.nodes = std::move(nodes);
  e.sustainBegin = e.sustainEnd = sustain;
  return e;
}

}  // namespace

void SYNTH_AddInstruments(ITW_Module* m) {
  enum { kCut = 0, kOff = 2, kFade = 3 };
  m->samples = {Kick(),
                Snare(),
                OneShot("closed hat", Metal(0.12, 0.025, 7000, 1.0, 71), kMiddleC),
                OneShot("open hat", Metal(0.7, 0.2, 6500, 1.0, 73), kMiddleC),
                OneShot("crash", Crash(), kMiddleC),
                Riser(),
                Bass(),
                Pad(),
                Pluck(),
                Lead(),
                Bell(),
                Acid()};
  ITW_Envelope shortBass;
  shortBass.nodes = {{0, 64}, {3, 56}, {12, 36}, {18, 0}};
  m->instruments = {
      Instrument("kick", 1, kCut, 0),
      Instrument("snare", 2, kCut, 0),
      Instrument("closed hat", 3, kCut, 0),
      Instrument("open hat", 4, kCut, 0),
      Instrument("crash", 5, kCut, 0),
      Instrument("riser", 6, kCut, 0),
      Instrument("bass", 7, kCut, 0, shortBass),
      Instrument("held bass", 7, kOff, 0, Held({{0, 64}, {6, 52}, {30, 44}, {36, 0}}, 2)),
      Instrument("pad", 8, kOff, 0, Held({{0, 0}, {45, 64}, {120, 0}}, 1)),
      Instrument("pluck", 9, kFade, 20),
      Instrument("lead", 10, kOff, 0, Held({{0, 0}, {2, 64}, {10, 52}, {20, 0}}, 2)),
      Instrument("bell", 11, kFade, 12),
      Instrument("acid", 12, kCut, 0, Held({{0, 64}, {4, 50}, {12, 34}, {20, 0}}, -1)),
      Instrument("harmony", 10, kOff, 0, Held({{0, 0}, {4, 64}, {14, 48}, {24, 0}}, 2)),
  };
  // The acid line's resonant low-pass: nearly closed, strongly resonant; the
  // score opens and closes it with the filter command.
  m->instruments[SYNTH_Acid - 1].filterCutoff = 40;
  m->instruments[SYNTH_Acid - 1].filterResonance = 100;
}
