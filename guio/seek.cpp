// Timeline outline, musical time and typed times.
#include "guio/seek.h"
#include "runtime/list.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Reads a loaded timeline without changing it, and converts between milliseconds and musical time.
// GUIO_TakeOutline flattens the lists from GUIO_GetState into copies, names included, so the
// outline stays whole while playing removes finished entries. The running test and the fraction
// repeat on those copies the arithmetic of the player. GUIO_ReadTempo fills a GUIO_Tempo for the
// bar, beat and time conversions, which need a bpm and a beatsPerBar above zero.
GUIO_OutlineEntry FromEntry(GUIO_Kind kind, uint32_t layer, const GUIO_Entry& e) {
  return GUIO_OutlineEntry{kind, layer, e.start, e.end, e.scale, e.delay, e.callback, GUIO_NameOf(e.callback)};
}

// `sorted` must match how the list was filled: nodes from LIST_InsertSorted carry a key beside the
// record, while the plain lists hold the GUIO_Entry itself.
void AddList(GUIO_Outline* outline, const List* list, GUIO_Kind kind, bool sorted) {
  ListIterator it;
  LIST_Begin(&it, list);
  for (uint32_t i = 0; i < list->count; ++i, LIST_Next(&it)) {
    void* data = LIST_CurrentData(&it);
    uint32_t layer = sorted ? LIST_SortedKey(data) : 0;
    const auto* entry = static_cast<const GUIO_Entry*>(sorted ? LIST_SortedRecord(data) : data);
    outline->entries.push_back(FromEntry(kind, layer, *entry));
  }
}

// A number at text[*i] (digits and one point); false when there is none.
bool ReadDecimal(const char* text, size_t length, size_t* i, double* value) {
  size_t start = *i;
  while (*i < length && (std::isdigit(static_cast<unsigned char>(text[*i])) || text[*i] == '.')) ++*i;
  if (*i == start) return false;
  *value = std::strtod(std::string(text + start, *i - start).c_str(), nullptr);
  return true;
}

// `word` must be in lower case, since only the text is folded. The length test comes first, so the
// text needs no terminating zero.
bool WordAt(const char* text, size_t length, size_t i, const char* word) {
  size_t n = std::strlen(word);
  if (i + n > length) return false;
  for (size_t k = 0; k < n; ++k)
    if (std::tolower(static_cast<unsigned char>(text[i + k])) != word[k]) return false;
  return true;
}

// A whole number from 1 that fills text[begin, end).
bool Counting(const char* begin, const char* end, int32_t* value) {
  // Six digits at most keep std::atoi far from overflow; zero is refused at the end.
  if (begin == end || end - begin > 6) return false;
  for (const char* c = begin; c < end; ++c)
    if (!std::isdigit(static_cast<unsigned char>(*c))) return false;
  *value = std::atoi(std::string(begin, end).c_str());
  return *value >= 1;
}

}  // namespace

GUIO_Outline GUIO_TakeOutline() {
  GUIO_State state = GUIO_GetState();
  GUIO_Outline outline;
  outline.timelineEnd = state.timelineEnd;
  if (!state.initialised) return outline;
  AddList(&outline, state.bases, GUIO_Kind::Base, false);
  AddList(&outline, state.layers, GUIO_Kind::Layer, true);
  AddList(&outline, state.actions, GUIO_Kind::Action, false);
  return outline;
}

const char* GUIO_NameOf(GUIO_Callback callback) {
  GUIO_State state = GUIO_GetState();
  if (!state.initialised) return "NOTHING";
  ListIterator it;
  LIST_Begin(&it, state.registry);
  for (uint32_t i = 0; i < state.registry->count; ++i, LIST_Next(&it)) {
    const auto* record = static_cast<const PublicFunction*>(LIST_CurrentData(&it));
    // The first registration wins when several names share a callback. The pointer leads into the
    // registry's record, so it must not be kept beyond GUIO_Close.
    if (record->callback == callback) return record->name;
  }
  return "NOTHING";
}

bool GUIO_EntryRunning(const GUIO_OutlineEntry& entry, int32_t now) {
  if (entry.kind == GUIO_Kind::Action) return false;
  // Summed in 64 bits so that a late start plus delay cannot wrap. The end is exclusive: start
  // 1000, delay 200 and end 3000 run from 1200 to 2999.
  return static_cast<int64_t>(entry.start) + entry.delay <= now && now < entry.end;
}

float GUIO_EntryFraction(const GUIO_OutlineEntry& entry, int32_t now) {
  if (entry.scale == 0) return 0.0f;
  // Not held to 0..1: with start 1000 and scale 2000, time 4000 gives 1.5, which happens when an
  // entry lasts longer than its scale.
  return static_cast<float>(static_cast<double>(static_cast<int64_t>(now) - entry.start) / entry.scale);
}

bool GUIO_ReadTempo(const char* text, size_t length, GUIO_Tempo* tempo) {
  for (size_t i = 0; text && i < length; ++i) {
    // A letter or digit just before the word rules it out, so "mytempo" does not count.
    if (!WordAt(text, length, i, "tempo") || (i > 0 && std::isalnum(static_cast<unsigned char>(text[i - 1]))))
      continue;
    size_t j = i + 5;
    while (j < length && text[j] == ' ') ++j;
    double bpm = 0.0;
    if (!ReadDecimal(text, length, &j, &bpm)) continue;
    while (j < length && text[j] == ' ') ++j;
    // A failed candidate only moves the search on, so "tempo" in a sentence does not hide a real
    // tempo line further down.
    if (!WordAt(text, length, j, "bpm") || !(bpm >= 1.0 && bpm <= 1000.0)) continue;
    tempo->bpm = bpm;
    // A metre on the same line: "N/M".
    for (size_t k = j + 3; k < length && text[k] != '\n'; ++k) {
      if (text[k] != '/' || k == 0 || !std::isdigit(static_cast<unsigned char>(text[k - 1]))) continue;
      // Steps back from the slash to the first digit of its number; only that number is used. The
      // first slash with a digit before it decides, even if its count is refused and the old
      // beatsPerBar stays.
      size_t b = k;
      while (b > 0 && std::isdigit(static_cast<unsigned char>(text[b - 1]))) --b;
      int32_t beats = 0;
      if (Counting(text + b, text + k, &beats) && beats <= 64) tempo->beatsPerBar = beats;
      break;
    }
    return true;
  }
  return false;
}

int32_t GUIO_BeatMilliseconds(const GUIO_Tempo& tempo) {
  return static_cast<int32_t>(std::lround(60000.0 / tempo.bpm));
}

void GUIO_BarBeat(int32_t milliseconds, const GUIO_Tempo& tempo, int32_t* bar, int32_t* beat) {
  // Beats counted with a little room, so that 61.44 s at 125 BPM is beat 128 exactly.
  double beats = std::floor(static_cast<double>(milliseconds) * tempo.bpm / 60000.0 + 1e-6);
  // Times before zero count as bar 1, beat 1.
  if (beats < 0.0) beats = 0.0;
  // 128 whole beats at 4 a bar give 128 / 4 + 1 = bar 33 and 128 % 4 + 1 = beat 1.
  auto whole = static_cast<int64_t>(beats);
  *bar = static_cast<int32_t>(whole / tempo.beatsPerBar + 1);
  *beat = static_cast<int32_t>(whole % tempo.beatsPerBar + 1);
}

bool GUIO_ParseTime(const char* text, const GUIO_Tempo& tempo, int32_t* milliseconds, std::string* error) {
  const char* colon = text ? std::strchr(text, ':') : nullptr;
  if (colon) {
    int32_t bar = 0, beat = 0;
    if (!Counting(text, colon, &bar) || !Counting(colon + 1, colon + std::strlen(colon), &beat) ||
        beat > tempo.beatsPerBar) {
      *error = "a bar and a beat are counted from 1, the beat up to " + std::to_string(tempo.beatsPerBar) +
               " (as 33:1)";
      return false;
    }
    // Both counts start at 1, so 33:1 in 4/4 is 32 * 4 + 0 = 128 beats, which at 125 BPM is 61440
    // ms.
    double beats = static_cast<double>(bar - 1) * tempo.beatsPerBar + (beat - 1);
    *milliseconds = static_cast<int32_t>(std::lround(beats * 60000.0 / tempo.bpm));
    return true;
  }
  // Digits with at most one point: no sign, exponent or other number forms.
  size_t length = text ? std::strlen(text) : 0, points = 0, digits = 0;
  for (size_t i = 0; i < length; ++i) {
    points += text[i] == '.';
    digits += std::isdigit(static_cast<unsigned char>(text[i])) != 0;
  }
  // Every character must be a digit or the single point; any other form becomes -1.0, which the
  // range test below refuses.
  double seconds = digits > 0 && digits + points == length && points <= 1 && length <= 16
                       ? std::strtod(text, nullptr)
                       : -1.0;
  // The upper limit gives 2000000000 ms, which still fits in an int32_t.
  if (!(seconds >= 0.0 && seconds <= 2000000.0)) {
    *error = "a time is seconds (as 61.44) or bar:beat (as 33:1)";
    return false;
  }
  *milliseconds = static_cast<int32_t>(std::lround(seconds * 1000.0));
  return true;
}
