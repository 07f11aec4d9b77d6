// Impulse Tracker module writer (format of Impulse Tracker 2.14: new-style
// instruments, signed 16-bit samples, packed patterns).
#include "tools/itwriter/itwriter.h"

#include <algorithm>
#include <array>

namespace {

constexpr int kTrackerVersion = 0x0214;
// Cannot be mistaken for a pattern number: Check limits orders to existing patterns, of which
// there are at most 200.
constexpr int kEndOfSong = 255;

// Appends little-endian fields to a vector it does not own, which must outlive it. Fields whose
// value is known only later are written as zeros and patched in place.
class Bytes {
 public:
  explicit Bytes(std::vector<uint8_t>* out) : out_(out) {}
  void U8(int v) { out_->push_back(static_cast<uint8_t>(v & 0xFF)); }
  // Low byte first: 0x0214 becomes 14 02. Negative samples keep their two's complement bytes, so
  // -2 becomes FE FF.
  void U16(int v) { U8(v), U8(v >> 8); }
  void U32(uint32_t v) { U16(static_cast<int>(v & 0xFFFF)), U16(static_cast<int>(v >> 16)); }
  void Text(const std::string& s, size_t size) {  // zero-padded, the last byte always zero
    for (size_t i = 0; i < size; ++i) U8(i + 1 < size && i < s.size() ? s[i] : 0);
  }
  void Magic(const char* four) { out_->insert(out_->end(), four, four + 4); }
  void Zeros(size_t n) { out_->insert(out_->end(), n, 0); }
  size_t Size() const { return out_->size(); }
  // Overwrites bytes that were already appended; it never grows the vector, so at + 3 must lie
  // inside it.
  void PatchU32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*out_)[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  void PatchU16(size_t at, int v) {
    (*out_)[at] = static_cast<uint8_t>(v), (*out_)[at + 1] = static_cast<uint8_t>(v >> 8);
  }

 private:
  std::vector<uint8_t>* out_;
};

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Returns false so a check can report and leave in one statement; a null error drops the text.
bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

// A parameter without a command is refused because PutPattern writes the parameter only along with
// a command, and it would be lost silently.
bool CheckCell(const ITW_Cell& c, int soundCount) {
  bool note = c.note == -1 || InRange(c.note, 0, 119) || c.note == ITW_NoteCut || c.note == ITW_NoteOff;
  return note && InRange(c.instrument, 0, soundCount) && (c.volume == -1 || InRange(c.volume, 0, 212)) &&
         InRange(c.command, 0, 26) && InRange(c.parameter, 0, 255) && (c.command != 0 || c.parameter == 0);
}

// No nodes means the envelope is off and passes without a look at its loops. Otherwise the ticks
// must start at 0 and rise strictly: 0, 10, 10 fails.
bool CheckEnvelope(const ITW_Envelope& e) {
  int n = static_cast<int>(e.nodes.size());
  if (n == 0) return true;
  if (n < 2 || n > ITW_MaxEnvelopeNodes || e.nodes[0].tick != 0) return false;
  for (int i = 0; i < n; ++i) {
    if (!InRange(e.nodes[i].value, 0, 64) || !InRange(e.nodes[i].tick, 0, 9999)) return false;
    if (i > 0 && e.nodes[i].tick <= e.nodes[i - 1].tick) return false;
  }
  // Either both ends are -1, or begin <= end and both name existing nodes. With 3 nodes (1, 1)
  // passes, while (2, 1) and (0, 3) fail.
  auto pair = [n](int a, int b) { return (a == -1 && b == -1) || (InRange(a, 0, n - 1) && InRange(b, a, n - 1)); };
  return pair(e.loopBegin, e.loopEnd) && pair(e.sustainBegin, e.sustainEnd);
}

bool CheckSample(const ITW_Sample& s) {
  // loopEnd is exclusive, so it may equal the sample count: 100 samples allow the loop 0 to 100.
  // Loop points are ignored when loop is off.
  bool loop = !s.loop || (s.loopBegin < s.loopEnd && s.loopEnd <= s.data.size());
  return loop && s.data.size() <= 0x7FFFFFFF && InRange(s.globalVolume, 0, 64) && InRange(s.volume, 0, 64) &&
         (s.pan == -1 || InRange(s.pan, 0, 64)) && s.c5Speed > 0 && s.c5Speed <= 9999999 &&
         InRange(s.vibratoSpeed, 0, 64) && InRange(s.vibratoDepth, 0, 64) && InRange(s.vibratoSweep, 0, 255) &&
         InRange(s.vibratoWave, 0, 3);
}

// Runs before a single byte is written. The Put functions narrow values to bytes and words without
// checking them again, so a new field needs its range test here.
bool Check(const ITW_Module& m, std::string* error) {
  if (!InRange(m.channels, 1, ITW_MaxChannels)) return Fail(error, "channel count out of range");
  if (!InRange(m.speed, 1, 255) || !InRange(m.tempo, 32, 255)) return Fail(error, "speed or tempo out of range");
  if (!InRange(m.globalVolume, 0, 128) || !InRange(m.mixVolume, 0, 128) || !InRange(m.separation, 0, 128))
    return Fail(error, "global volume, mix volume or separation out of range");
  if (!InRange(m.rowsPerBeat, 0, 255) || !InRange(m.rowsPerMeasure, 0, 255)) return Fail(error, "bad highlights");
  for (int v : m.channelPan)
    if (!InRange(v, 0, 64)) return Fail(error, "channel pan out of range");
  for (int v : m.channelVolume)
    if (!InRange(v, 0, 64)) return Fail(error, "channel volume out of range");
  if (m.orders.empty() || m.orders.size() > ITW_MaxOrders) return Fail(error, "order count out of range");
  if (m.patterns.empty() || m.patterns.size() > ITW_MaxPatterns) return Fail(error, "pattern count out of range");
  for (int o : m.orders)
    if (!InRange(o, 0, static_cast<int>(m.patterns.size()) - 1)) return Fail(error, "order names a missing pattern");
  if (m.samples.size() > ITW_MaxSamples || m.instruments.size() > ITW_MaxInstruments)
    return Fail(error, "too many samples or instruments");
  // Cells name instruments if the module has any, else samples. With 2 instruments and 5 samples,
  // a cell may hold 0 to 2.
  int sounds = static_cast<int>(m.instruments.empty() ? m.samples.size() : m.instruments.size());
  for (const ITW_Pattern& p : m.patterns) {
    if (!InRange(p.rows, ITW_MinRows, ITW_MaxRows)) return Fail(error, "pattern row count out of range");
    // At() does no bounds check, so the cell count must match exactly: 64 rows of 8 channels need
    // 512 cells.
    if (p.channels != m.channels || p.cells.size() != static_cast<size_t>(p.rows) * p.channels)
      return Fail(error, "pattern size does not match the channel count");
    for (const ITW_Cell& c : p.cells)
      if (!CheckCell(c, sounds)) return Fail(error, "pattern cell out of range");
  }
  for (const ITW_Sample& s : m.samples)
    if (!CheckSample(s)) return Fail(error, "sample " + s.name + " out of range");
  for (const ITW_Instrument& i : m.instruments) {
    // The sample number starts at 1, so an instrument in a module without samples always fails
    // here.
    if (!InRange(i.sample, 1, static_cast<int>(m.samples.size())) || !InRange(i.newNoteAction, 0, 3) ||
        !InRange(i.fadeout, 0, 128) || !InRange(i.globalVolume, 0, 128) || (i.pan != -1 && !InRange(i.pan, 0, 64)) ||
        !InRange(i.filterCutoff, -1, 127) || !InRange(i.filterResonance, -1, 127))
      return Fail(error, "instrument " + i.name + " out of range");
    if (!CheckEnvelope(i.volume)) return Fail(error, "instrument " + i.name + " has a bad envelope");
  }
  return true;
}

// Writes 192 fixed bytes (64 of fields, 64 pans, 64 volumes) and then the orders. ITW_Build puts
// the offset table directly behind them.
void PutHeader(Bytes& b, const ITW_Module& m) {
  b.Magic("IMPM");
  b.Text(m.title, 26);
  b.U8(m.rowsPerBeat), b.U8(m.rowsPerMeasure);
  // The count includes the end marker written after the orders, so 255 orders are stored as 256.
  b.U16(static_cast<int>(m.orders.size()) + 1);
  b.U16(static_cast<int>(m.instruments.size()));
  b.U16(static_cast<int>(m.samples.size()));
  b.U16(static_cast<int>(m.patterns.size()));
  b.U16(kTrackerVersion), b.U16(kTrackerVersion);
  b.U16(1 | 8 | (m.instruments.empty() ? 0 : 4));  // stereo, linear slides, instrument mode
  b.U16(0);                                          // no message, no MIDI configuration
  b.U8(m.globalVolume), b.U8(m.mixVolume), b.U8(m.speed), b.U8(m.tempo), b.U8(m.separation);
  b.U8(0);                                           // pitch wheel depth
  b.U16(0), b.U32(0), b.U32(0);                      // message length, offset, reserved
  for (int c = 0; c < ITW_MaxChannels; ++c) {
    bool used = c < m.channels;
    // Both channel lists may be shorter than the channel count; missing entries get centre pan 32
    // and full volume 64.
    int pan = c < static_cast<int>(m.channelPan.size()) ? m.channelPan[c] : 32;
    b.U8(used ? pan : 32 | 128);                     // unused channels are disabled
  }
  for (int c = 0; c < ITW_MaxChannels; ++c)
    b.U8(c < static_cast<int>(m.channelVolume.size()) ? m.channelVolume[c] : 64);
  for (int o : m.orders) b.U8(o);
  b.U8(kEndOfSong);
}

// Volume, panning or pitch envelope block (82 bytes); only volume is ever on.
void PutEnvelope(Bytes& b, const ITW_Envelope& e, int offValue) {
  int n = static_cast<int>(e.nodes.size());
  if (n == 0) {
    // An envelope that is off still gets two flat nodes, at ticks 0 and 100, and fills its whole
    // block: 6 + 6 + 70 = 82 bytes. Later fields would shift otherwise.
    b.U8(0), b.U8(2), b.U8(0), b.U8(0), b.U8(0), b.U8(0);
    b.U8(offValue), b.U16(0), b.U8(offValue), b.U16(100);
    b.Zeros(3 * (ITW_MaxEnvelopeNodes - 2) + 1);
    return;
  }
  // Bit 0 turns the envelope on, and a begin index of 0 or more turns on its loop. A loop without
  // a sustain loop gives 1 | 2 = 3.
  int flags = 1 | (e.loopBegin >= 0 ? 2 : 0) | (e.sustainBegin >= 0 ? 4 : 0);
  b.U8(flags), b.U8(n);
  // Unused indices are -1 and would be written as 255; they are stored as 0 and the flags leave
  // them off.
  b.U8(std::max(e.loopBegin, 0)), b.U8(std::max(e.loopEnd, 0));
  b.U8(std::max(e.sustainBegin, 0)), b.U8(std::max(e.sustainEnd, 0));
  for (const ITW_EnvelopeNode& node : e.nodes) b.U8(node.value), b.U16(node.tick);
  // Pads to 25 node slots of 3 bytes plus one closing byte: 4 nodes take 12 bytes and 64 zeros
  // follow.
  b.Zeros(3 * (ITW_MaxEnvelopeNodes - n) + 1);
}

void PutInstrument(Bytes& b, const ITW_Instrument& ins) {
  b.Magic("IMPI");
  b.Text(ins.name, 12);                               // file name
  b.U8(0);
  b.U8(ins.newNoteAction), b.U8(0), b.U8(0);          // duplicate check off
  b.U16(ins.fadeout);
  b.U8(0), b.U8(60);                                  // pitch-pan separation, centre C-5
  // Bit 7 means "pan not used" here, the opposite of the sample header, where it means "pan used".
  // A pan of 20 is written as 20 here and as 148 there.
  b.U8(ins.globalVolume), b.U8(ins.pan < 0 ? 32 | 128 : ins.pan);
  b.U8(0), b.U8(0);                                   // random volume, random pan
  b.U16(kTrackerVersion), b.U8(1), b.U8(0);           // one sample
  b.Text(ins.name, 26);
  // Bit 7 switches the filter value on, so a cutoff of 0 is written as 128 and stays distinct from
  // none, which is 0.
  b.U8(ins.filterCutoff < 0 ? 0 : 128 | ins.filterCutoff);        // initial filter cutoff
  b.U8(ins.filterResonance < 0 ? 0 : 128 | ins.filterResonance);  // and resonance
  b.U8(0), b.U8(0xFF), b.U16(0xFFFF);                            // no MIDI
  // The keyboard table holds a note and sample pair for each of the 120 notes. Every note maps to
  // itself, so the sample is transposed across the keyboard.
  for (int note = 0; note < 120; ++note) b.U8(note), b.U8(ins.sample);
  PutEnvelope(b, ins.volume, 64);
  PutEnvelope(b, ITW_Envelope{}, 0);
  PutEnvelope(b, ITW_Envelope{}, 0);
  b.Zeros(4);
}

// The data offset at 0x48 is patched once the data's place is known.
void PutSampleHeader(Bytes& b, const ITW_Sample& s) {
  b.Magic("IMPS");
  b.Text(s.name, 12);
  b.U8(0);
  b.U8(s.globalVolume);
  // Bit 0 says that data exists and bit 1 that it is 16-bit. A ping-pong loop with data gives 1 |
  // 2 | 16 | 64 = 83; pingPong without loop has no effect.
  int flags = (s.data.empty() ? 0 : 1 | 2) | (s.loop ? 16 : 0) | (s.loop && s.pingPong ? 64 : 0);
  b.U8(flags);
  b.U8(s.volume);
  b.Text(s.name, 26);
  b.U8(1);                                            // signed samples
  b.U8(s.pan < 0 ? 32 : s.pan | 128);
  // Length and loop points count samples, not bytes: 1000 samples are stored as 1000 but take 2000
  // bytes.
  b.U32(static_cast<uint32_t>(s.data.size()));
  b.U32(s.loop ? s.loopBegin : 0), b.U32(s.loop ? s.loopEnd : 0);
  b.U32(s.c5Speed);
  b.U32(0), b.U32(0);                                 // no sustain loop
  b.U32(0);                                           // data offset
  b.U8(s.vibratoSpeed), b.U8(s.vibratoDepth), b.U8(s.vibratoSweep), b.U8(s.vibratoWave);
}

// The packed rows: a channel byte (with bit 7 when a new mask follows), the mask,
// then the fields the mask names. Bits 16-128 reuse the channel's last value;
// masks and last values start afresh in every pattern.
void PutPattern(Bytes& b, const ITW_Pattern& p) {
  // Marks the length field, which is patched at the end because the packed size depends on the
  // cells.
  size_t start = b.Size();
  b.U16(0), b.U16(p.rows), b.U32(0);
  std::array<int, ITW_MaxChannels> lastMask, lastNote, lastInstrument, lastVolume, lastCommand;
  // No stored value is ever -1, so the first use of each field in a channel is written in full.
  lastMask.fill(-1), lastNote.fill(-1), lastInstrument.fill(-1), lastVolume.fill(-1), lastCommand.fill(-1);
  for (int row = 0; row < p.rows; ++row) {
    for (int ch = 0; ch < p.channels; ++ch) {
      const ITW_Cell& c = p.At(row, ch);
      if (c.Empty()) continue;
      // Command and parameter are compared as one number, so command 4 with parameter 0x21 gives
      // 0x421 and a change in either one writes both again.
      int mask = 0, command = c.command << 8 | c.parameter;
      // The comparison happens before the comma updates the last value; storing first would make
      // every note look repeated. Note 60 twice in a channel gives bit 1, then bit 16.
      if (c.note >= 0) mask |= c.note == lastNote[ch] ? 16 : 1, lastNote[ch] = c.note;
      if (c.instrument) mask |= c.instrument == lastInstrument[ch] ? 32 : 2, lastInstrument[ch] = c.instrument;
      if (c.volume >= 0) mask |= c.volume == lastVolume[ch] ? 64 : 4, lastVolume[ch] = c.volume;
      if (c.command) mask |= command == lastCommand[ch] ? 128 : 8, lastCommand[ch] = command;
      // Note 60 with instrument 1 on three rows of channel 0 packs as 81 03 3C 01, then 81 30,
      // then just 01, since the third row repeats both values and mask.
      if (mask != lastMask[ch]) {
        b.U8((ch + 1) | 128), b.U8(mask);
        lastMask[ch] = mask;
      } else {
        b.U8(ch + 1);
      }
      if (mask & 1) b.U8(c.note);
      if (mask & 2) b.U8(c.instrument);
      if (mask & 4) b.U8(c.volume);
      if (mask & 8) b.U8(c.command), b.U8(c.parameter);
    }
    // A zero ends each row, even an empty one, which is why channels are stored from 1.
    b.U8(0);
  }
  // The length leaves out the 8 header bytes: an empty 64-row pattern has length 64, one end byte
  // per row.
  b.PatchU16(start, static_cast<int>(b.Size() - start - 8));
}

}  // namespace

ITW_Pattern ITW_NewPattern(int rows, int channels) {
  ITW_Pattern p;
  p.rows = rows;
  p.channels = channels;
  // Negative sizes give no cells instead of a huge allocation; rows and channels keep the given
  // values, so Check still refuses the pattern.
  p.cells.assign(static_cast<size_t>(std::max(rows, 0)) * std::max(channels, 0), ITW_Cell{});
  return p;
}

// Lays the file out as header, offset table, instruments, sample headers, patterns and sample
// data, patching each offset when its block begins. A module that fails Check leaves `out` empty.
bool ITW_Build(const ITW_Module& m, std::vector<uint8_t>* out, std::string* error) {
  out->clear();
  if (!Check(m, error)) return false;
  Bytes b(out);
  PutHeader(b, m);
  // One 4-byte slot per block: 1 instrument, 2 samples and 3 patterns take 24 bytes. The loops
  // below must keep this order, because slot simply moves on through the table.
  size_t table = b.Size();  // instrument, sample and pattern offsets, patched below
  b.Zeros(4 * (m.instruments.size() + m.samples.size() + m.patterns.size()));
  size_t slot = table;
  for (const ITW_Instrument& ins : m.instruments) {
    b.PatchU32(slot, static_cast<uint32_t>(b.Size())), slot += 4;
    PutInstrument(b, ins);
  }
  std::vector<size_t> sampleHeaders;
  for (const ITW_Sample& s : m.samples) {
    b.PatchU32(slot, static_cast<uint32_t>(b.Size())), slot += 4;
    // Kept because the data offset inside this header can be filled in only after the patterns are
    // written.
    sampleHeaders.push_back(b.Size());
    PutSampleHeader(b, s);
  }
  for (const ITW_Pattern& p : m.patterns) {
    b.PatchU32(slot, static_cast<uint32_t>(b.Size())), slot += 4;
    PutPattern(b, p);
  }
  for (size_t i = 0; i < m.samples.size(); ++i) {
    // A sample without data keeps offset 0, matching its header, where the data flag is clear.
    if (m.samples[i].data.empty()) continue;
    b.PatchU32(sampleHeaders[i] + 0x48, static_cast<uint32_t>(b.Size()));
    for (int16_t v : m.samples[i].data) b.U16(v);
  }
  // Offsets were cut to 32 bits while patching, so a larger file is refused here, with its bytes
  // still in `out`.
  if (out->size() > 0xFFFFFFFFu) return Fail(error, "module larger than 4 GB");
  return true;
}
