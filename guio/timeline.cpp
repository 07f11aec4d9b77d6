// GUIO timeline runtime.
#include "guio/timeline.h"
#include "guio/script.h"
#include "platform/clock.h"
#include "runtime/cpu.h"
#include "runtime/globals.h"
#include "runtime/log.h"
#include "platform/names.h"

#include <climits>
#include <cmath>
#include <cstring>

// Keeps the timeline in one shared State and calls each entry's routine when its time has come.
// GUIO_Init comes first, then the registration of functions, then the script parser's appends and
// inserts, then GUIO_Run, which calls GUIO_PlayFrame until the end or a quit. A frame moves the
// clock, then runs actions, bases and layers in that order, so layers draw after the bases.
// Playing uses the lists up: finished entries are removed, and a replay needs the timeline filled
// again.
float GUIO_Seconds = 0.0f;

namespace {

struct State {
  bool initialised = false;
  List registry, bases, layers, actions;
  // All in milliseconds. The next base starts at timelineEnd, while layers and actions are placed
  // relative to lastBaseStart.
  int32_t now = 0, timelineEnd = 0, lastBaseStart = 0, startOffset = 0;
  double cpuSpeed = 0.0;
  bool running = false;
  GUIO_Hooks hooks = {nullptr, nullptr, nullptr};
  GUIO_CallObserver callObserver = nullptr;
};
State g;

// Calls an entry's routine, with the observer (the per-entry profile) around it.
void Call(const GUIO_Entry& entry, float fraction) {
  if (g.callObserver) g.callObserver(&entry, false);
  entry.callback(fraction);
  if (g.callObserver) g.callObserver(&entry, true);
}

// Millisecond sums saturate instead of wrapping, whatever a script asks for.
int32_t AddTimes(int64_t a, int64_t b) {
  int64_t sum = a + b;
  return static_cast<int32_t>(sum < INT32_MIN ? INT32_MIN : sum > INT32_MAX ? INT32_MAX : sum);
}

// The built-in "NOTHING": white over the first fraction of the frame, black
// below. Fractions outside 0..1 are held to the frame.
void Nothing(float fraction) {
  uint32_t* bits = nullptr;
  int32_t pixels = 0;
  if (!g.hooks.currentFrame || !g.hooks.currentFrame(&bits, &pixels) || !bits || pixels <= 0) return;
  double wanted = std::trunc(static_cast<double>(pixels) * fraction);
  // The tests come before the cast because converting a double outside the int32_t range is
  // undefined; the negated comparison also turns a NaN into 0. A fraction of 0.25 over 1000 pixels
  // gives 250 white ones.
  int32_t white = !(wanted > 0.0) ? 0 : wanted >= pixels ? pixels : static_cast<int32_t>(wanted);
  for (int32_t i = 0; i < white; ++i) bits[i] = 0xFFFFFFFFu;
  std::memset(bits + white, 0, static_cast<size_t>(pixels - white) * sizeof(uint32_t));
}

// An entry from its start and the statement's a, b, c (b = 0 means a).
GUIO_Entry MakeEntry(GUIO_Callback callback, int32_t start, int32_t a, int32_t b, int32_t c) {
  GUIO_Entry entry;
  entry.start = start;
  entry.scale = a;
  // The duration sets the end and the scale sets the pace: a = 4000 with b = 2000 ends halfway,
  // near fraction 0.5. The delay moves neither.
  entry.duration = b == 0 ? a : b;
  entry.delay = c;
  entry.end = AddTimes(start, entry.duration);
  entry.callback = callback;
  return entry;
}

// The elapsed fraction of an entry; an entry without a scale gets 0.
float Fraction(const GUIO_Entry& entry) {
  if (entry.scale == 0) return 0.0f;
  // Measured from the start, not from start plus delay: with start 1000, scale 2000 and delay 500,
  // the first call at 1500 receives 0.25.
  return static_cast<float>(static_cast<double>(static_cast<int64_t>(g.now) - entry.start) / entry.scale);
}

// Calls every due action once with 0.0, in script order, and removes it.
void RunActions() {
  ListIterator it;
  LIST_Begin(&it, &g.actions);
  // The count is taken once, because removals shorten the list during the walk.
  for (uint32_t i = 0, count = g.actions.count; i < count; ++i, LIST_Next(&it)) {
    ListNode* node = LIST_Current(&it);
    auto* entry = static_cast<GUIO_Entry*>(LIST_NodeData(node));
    if (entry->start > g.now) continue;
    if (entry->callback) Call(*entry, 0.0f);
    LIST_Remove(&g.actions, node);
  }
}

// Calls every running sequence with its fraction; removes the finished ones.
void RunSequences(List* list, bool sorted) {
  ListIterator it;
  LIST_Begin(&it, list);
  for (uint32_t i = 0, count = list->count; i < count; ++i, LIST_Next(&it)) {
    ListNode* node = LIST_Current(&it);
    void* data = LIST_NodeData(node);
    auto* entry = static_cast<GUIO_Entry*>(sorted ? LIST_SortedRecord(data) : data);
    // An entry still ahead of its start plus delay fails both tests and stays. One that falls
    // wholly between two frames, say 1000 to 1040 with frames at 990 and 1050, is removed without
    // a call.
    if (AddTimes(entry->start, entry->delay) <= g.now && g.now < entry->end) {
      if (entry->callback) Call(*entry, Fraction(*entry));
    } else if (entry->end <= g.now) {
      LIST_Remove(list, node);
    }
  }
}

}  // namespace

void GUIO_SetHooks(const GUIO_Hooks* newHooks) { g.hooks = newHooks ? *newHooks : GUIO_Hooks{nullptr, nullptr, nullptr}; }

void GUIO_Init() {
  if (g.initialised) return;
  g.initialised = true;
  g.now = g.timelineEnd = g.lastBaseStart = 0;
  LIST_Init(&g.registry);
  LIST_Init(&g.bases);
  LIST_Init(&g.layers);
  LIST_Init(&g.actions);
  // Must be the first registration: GUIO_FindPublicFunction returns the first record for names it
  // cannot find.
  GUIO_AddPublicFunction(Nothing, "NOTHING");
  g.cpuSpeed = MISC_CpuSpeed();
  LOG_Message("GUIOv20 initialized!");
}

void GUIO_AddPublicFunction(GUIO_Callback callback, const char* name) {
  PublicFunction record;
  std::memset(&record, 0, sizeof(record));
  // Copying one character less than the field into a zeroed record keeps the name terminated; a
  // longer name is cut.
  if (name) std::strncpy(record.name, name, GUIO_NAME_SIZE - 1);
  record.callback = callback;
  LIST_Append(&g.registry, &record, sizeof(record));
  LOG_Message("GUIOv2 Public Function[%s] Added", record.name);
}

bool GUIO_SameName(const char* a, const char* b) { return NAME_EqualIgnoringCase(a, b); }

const PublicFunction* GUIO_FindPublicFunction(const char* name) {
  static const PublicFunction kNothing = {"NOTHING", Nothing};
  if (g.registry.count == 0) return &kNothing;
  ListIterator it;
  LIST_Begin(&it, &g.registry);
  const auto* first = static_cast<const PublicFunction*>(LIST_CurrentData(&it));
  // Starts at 1 because the first record is the fallback anyway. A null name skips the search, and
  // of equal names the earliest registered is found.
  for (uint32_t i = 1; name && i < g.registry.count; ++i) {
    LIST_Next(&it);
    const auto* record = static_cast<const PublicFunction*>(LIST_CurrentData(&it));
    if (GUIO_SameName(record->name, name)) return record;
  }
  return first;
}

void GUIO_Run() {
  // The offset serves one run only: it is cleared below, so another run begins at 0 unless a
  // script sets it again.
  g.now = g.startOffset;
  uint32_t previous = SYS_GetTickCount();
  g.startOffset = 0;
  g.running = true;
  if (g.hooks.startMusic) g.hooks.startMusic();
  while (g.now < g.timelineEnd && !GBL_Quit) {
    uint32_t tick = SYS_GetTickCount();
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is
    // 32 ms.
    GUIO_PlayFrame(tick - previous);
    previous = tick;
    if (g.hooks.presentFrame) g.hooks.presentFrame();
  }
  g.running = false;
}

void GUIO_PlayFrame(uint32_t delta) {
  g.now = AddTimes(g.now, delta);
  // Sums the deltas alone. Neither the start offset nor GUIO_SetNow changes it, so it is time
  // played, not the position in the timeline.
  GUIO_Seconds = GUIO_Seconds + static_cast<float>(delta) * 0.001f;
  RunActions();
  RunSequences(&g.bases, false);
  RunSequences(&g.layers, true);
}

// The registry stays, so a new script can be parsed at once. Clear before parsing, since this also
// resets the start offset that "GUIO_End" sets.
void GUIO_ClearTimeline() {
  LIST_Free(&g.bases);
  LIST_Free(&g.layers);
  LIST_Free(&g.actions);
  g.now = g.timelineEnd = g.lastBaseStart = g.startOffset = 0;
}

// Only moves the clock: nothing is called, and entries already removed do not come back.
void GUIO_SetNow(int32_t milliseconds, bool playing) {
  g.now = milliseconds;
  g.running = playing;
}

void GUIO_SetCallObserver(GUIO_CallObserver observer) { g.callObserver = observer; }

void GUIO_Close() {
  if (!g.initialised) return;
  g.initialised = false;
  LIST_Free(&g.registry);
  LIST_Free(&g.bases);
  LIST_Free(&g.layers);
  LIST_Free(&g.actions);
  GUIO_FreeScript();
  LOG_Message("GUIOv20 closed. Final Time[%4.3f]", g.now * 0.001);
}

GUIO_Entry GUIO_AppendBase(GUIO_Callback callback, int32_t a, int32_t b, int32_t c) {
  // Bases lie end to end: after one of 8000 ms, the next starts at 8000 and moves timelineEnd on
  // by its own duration.
  GUIO_Entry entry = MakeEntry(callback, g.timelineEnd, a, b, c);
  LIST_Append(&g.bases, &entry, sizeof(entry));
  g.lastBaseStart = entry.start;
  g.timelineEnd = entry.end;
  return entry;
}

GUIO_Entry GUIO_InsertLayerEntry(GUIO_Callback callback, uint32_t layer, int32_t t, int32_t a, int32_t b,
                                 int32_t c) {
  // Counted from the latest base, so statement order matters: with that base at 8000, t = 500
  // starts at 8500. A layer does not extend timelineEnd, so GUIO_Run can stop before the layer
  // ends.
  GUIO_Entry entry = MakeEntry(callback, AddTimes(g.lastBaseStart, t), a, b, c);
  LIST_InsertSorted(&g.layers, &entry, sizeof(entry), layer);
  return entry;
}

GUIO_Entry GUIO_InsertActionEntry(GUIO_Callback callback, int32_t t) {
  // RunActions looks only at the start and the callback, so scale and duration do not affect when
  // an action fires.
  GUIO_Entry entry = MakeEntry(callback, AddTimes(g.lastBaseStart, t), 10000, 10000, 0);
  LIST_Append(&g.actions, &entry, sizeof(entry));
  return entry;
}

// Takes effect at the next GUIO_Run; GUIO_PlayFrame does not read it.
void GUIO_SetStartOffset(int32_t milliseconds) { g.startOffset = milliseconds; }

GUIO_State GUIO_GetState() {
  // The lists are pointers to the live ones and change as frames play; the other values are copies
  // from this moment.
  return GUIO_State{g.initialised, &g.registry, &g.bases, &g.layers, &g.actions,
                    g.now, g.timelineEnd, g.lastBaseStart, g.startOffset, g.cpuSpeed, g.running};
}
