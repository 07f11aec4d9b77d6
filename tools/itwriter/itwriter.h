// Impulse Tracker module writer: header, order list, instruments with volume
// envelopes, sample headers with signed 16-bit data, and packed patterns. The
// soundtrack tool writes the production's music with it; the tests read its
// output back through libopenmpt.
// Depends on: the C++ standard library only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int ITW_MaxChannels = 64;
constexpr int ITW_MaxOrders = 255;       // plus the end marker that the writer adds
constexpr int ITW_MaxPatterns = 200;
constexpr int ITW_MaxSamples = 99;
constexpr int ITW_MaxInstruments = 99;
constexpr int ITW_MinRows = 32, ITW_MaxRows = 200;
constexpr int ITW_MaxEnvelopeNodes = 25;
constexpr int ITW_NoteCut = 254;         // "^^^"
constexpr int ITW_NoteOff = 255;         // "==="

// One pattern cell. note: -1 none, 0-119 (C-0 … B-9, C-5 = 60 plays a sample at
// its C5 speed), ITW_NoteCut or ITW_NoteOff. instrument: 0 none, else 1-99.
// volume: -1 none, else the volume column's byte (0-64 volume, 128-192 panning,
// 65-124 and 193-212 the slide, portamento and vibrato ranges). command: 0 none,
// 1-26 for the effects A-Z, with its parameter.
struct ITW_Cell {
  int note = -1;
  int instrument = 0;
  int volume = -1;
  int command = 0;
  int parameter = 0;
  bool Empty() const { return note < 0 && instrument == 0 && volume < 0 && command == 0; }
};

// A pattern of `rows` rows for every channel of the module.
struct ITW_Pattern {
  int rows = 64;
  std::vector<ITW_Cell> cells;  // rows × channels, row by row (filled by ITW_NewPattern)
  int channels = 0;
  ITW_Cell& At(int row, int channel) { return cells[static_cast<size_t>(row) * channels + channel]; }
  const ITW_Cell& At(int row, int channel) const { return cells[static_cast<size_t>(row) * channels + channel]; }
};

// An empty pattern of `rows` rows and `channels` channels.
ITW_Pattern ITW_NewPattern(int rows, int channels);

// One envelope node: tick 0-9999 (ticks rising from 0 at the first node), value
// 0-64.
struct ITW_EnvelopeNode {
  int tick;
  int value;
};

// A volume envelope; on when it has nodes (2-25). Loop and sustain loop are node
// indices, -1 when unused.
struct ITW_Envelope {
  std::vector<ITW_EnvelopeNode> nodes;
  int loopBegin = -1, loopEnd = -1;
  int sustainBegin = -1, sustainEnd = -1;
};

// A sample: signed 16-bit mono data played at c5Speed Hz for C-5, optionally
// looped over [loopBegin, loopEnd) (forward or ping-pong), with the sample's own
// auto-vibrato (speed 0-64, depth 0-64, sweep 0-255, waveform 0 sine, 1 ramp,
// 2 square, 3 random).
struct ITW_Sample {
  std::string name;
  std::vector<int16_t> data;
  uint32_t c5Speed = 44100;
  int globalVolume = 64;  // 0-64
  int volume = 64;        // default volume 0-64
  int pan = -1;           // default pan 0-64, -1 for none
  bool loop = false, pingPong = false;
  uint32_t loopBegin = 0, loopEnd = 0;
  int vibratoSpeed = 0, vibratoDepth = 0, vibratoSweep = 0, vibratoWave = 0;
};

// An instrument playing one sample over the whole keyboard. New note action:
// 0 cut, 1 continue, 2 note off, 3 note fade. fadeout 0-128 (after a note off).
struct ITW_Instrument {
  std::string name;
  int sample = 1;          // 1-based sample number
  int newNoteAction = 0;
  int fadeout = 0;
  int globalVolume = 128;  // 0-128
  int pan = -1;            // default pan 0-64, -1 for none
  // The resonant low-pass each note starts with: cutoff and resonance 0-127,
  // -1 for none (the pattern's filter command, Z00-Z7F, moves the cutoff).
  int filterCutoff = -1, filterResonance = -1;
  ITW_Envelope volume;
};

// The whole module. With instruments the file plays in instrument mode and the
// cells name instruments; without, the cells name samples.
struct ITW_Module {
  std::string title;
  int channels = 8;        // 1-64
  int speed = 6;           // ticks per row, 1-255
  int tempo = 125;         // 32-255
  int globalVolume = 128;  // 0-128
  int mixVolume = 48;      // 0-128
  int separation = 128;    // stereo separation 0-128
  int rowsPerBeat = 4, rowsPerMeasure = 16;
  std::vector<int> channelPan;     // 0-64 per channel (32 when missing)
  std::vector<int> channelVolume;  // 0-64 per channel (64 when missing)
  std::vector<int> orders;         // pattern numbers; the end marker is added
  std::vector<ITW_Pattern> patterns;
  std::vector<ITW_Sample> samples;
  std::vector<ITW_Instrument> instruments;
};

// Writes the module's file bytes into `out`. False with a description in `error`
// when a count or a value is out of the format's range.
bool ITW_Build(const ITW_Module& module, std::vector<uint8_t>* out, std::string* error);
