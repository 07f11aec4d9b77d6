// guio: checks and dumps GUIO scripts with the engine's own parser, against a
// registry holding "NOTHING" and the production's public functions in their
// registration order.
// Depends on: guio (parser, timeline), runtime (settings), platform (clock, sys).
#include "guio/script.h"
#include "guio/timeline.h"
#include "platform/clock.h"
#include "platform/sys.h"
#include "runtime/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

const char kUsage[] =
    "usage: guio check SCRIPT   parse the script; status 0 when it is valid\n"
    "       guio dump SCRIPT    print the timeline the script makes\n";

// The production's public functions, in registration order.
const char* const kPublicNames[] = {
    "dunorLLETRES_Scene1", "dunorLLETRES_Action1", "dunorLLETRES_Layer1", "dunorLLETRES_Layer2",
    "dunorLLETRES_Layer3", "dunorLLETRES_Layer4", "dunorLLETRES_Layer5", "dunorLLETRES_Layer6",
    "dunorLLETRES_Layer7", "dunorLLETRES_Layer9", "dunorSCROLL_Scene1", "dunorPHYSICS_MakeScene",
    "dunorPHYSICS_ON_OFF", "dunorPHYSICS_ROTATE", "dunorPHYSICS_PosUpD", "dunorPHYSICS_PosDownD",
    "dunorPHYSICS_PosSetD", "dunorPHYSICS_PosUpU", "dunorPHYSICS_PosDownU", "dunorPHYSICS_PosSetU",
    "dunorPHYSICS_PosUpN", "dunorPHYSICS_PosDownN", "dunorPHYSICS_PosSetN", "dunorPHYSICS_PosUpO",
    "dunorPHYSICS_PosDownO", "dunorPHYSICS_PosSetO", "dunorPHYSICS_PosUpR", "dunorPHYSICS_PosDownR",
    "dunorPHYSICS_PosSetR", "dunorFINAL_Scene", "dunorFINAL_Cubs", "dunorNothing", "dunorFadeABlanco",
    "dunorFadeDeBlanco", "dunorFadeANegro", "dunorFadeDeNegro", "dunorXor", "dunorXorPar", "dunorXorImPar",
    "dunorBEZIER_Scene1", "GetVolumen", "VolumenDown"};
constexpr int kPublicCount = sizeof(kPublicNames) / sizeof(kPublicNames[0]);

// One distinct routine per name, so that an entry's routine tells its name.
float sink[kPublicCount];
template <int N>
void Stub(float fraction) { sink[N] = fraction; }
template <int... N>
void RegisterAll(std::integer_sequence<int, N...>) {
  (GUIO_AddPublicFunction(Stub<N>, kPublicNames[N]), ...);
}

// The engine reports errors in message boxes; here they go to standard error.
void PrintBox(const char* text, const char*) {
  std::string line = text;
  if (line.rfind("ERROR - ", 0) == 0) line.erase(0, 8);
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  std::fprintf(stderr, "guio: %s\n", line.c_str());
}

// A statement error ends the tool with status 1 (its text is already printed).
void FailAtOnce(const char*) { std::exit(1); }

// The CPU speed measurement sleeps 2 s; the tool does not need it.
void NoSleep(uint32_t) {}

// The registered name of a routine (the first registration that has it).
const char* NameOf(GUIO_Callback callback) {
  ListIterator it;
  LIST_Begin(&it, GUIO_GetState().registry);
  for (uint32_t i = 0; i < GUIO_GetState().registry->count; ++i, LIST_Next(&it)) {
    const auto* record = static_cast<const PublicFunction*>(LIST_CurrentData(&it));
    if (record->callback == callback) return record->name;
  }
  return "?";
}

// One line per entry of a timeline list.
void DumpList(const List* list, const char* kind, bool sorted) {
  ListIterator it;
  LIST_Begin(&it, list);
  for (uint32_t i = 0; i < list->count; ++i, LIST_Next(&it)) {
    void* data = LIST_CurrentData(&it);
    const auto* e = static_cast<const GUIO_Entry*>(sorted ? LIST_SortedRecord(data) : data);
    if (std::strcmp(kind, "action") == 0) {
      std::printf("action %d %s\n", e->start, NameOf(e->callback));
      continue;
    }
    std::printf("%s ", kind);
    if (sorted) std::printf("%u ", LIST_SortedKey(data));
    std::printf("%d %d %d %d %d %s\n", e->start, e->end, e->scale, e->duration, e->delay, NameOf(e->callback));
  }
}

// guio dump: bases, layers, actions, then the end and the start offset.
void Dump() {
  GUIO_State state = GUIO_GetState();
  DumpList(state.bases, "base", false);
  DumpList(state.layers, "layer", true);
  DumpList(state.actions, "action", false);
  std::printf("end %d\noffset %d\n", state.timelineEnd, state.startOffset);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "dump") != 0 && std::strcmp(argv[1], "check") != 0)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  SYS_SetMessageBoxHook(PrintBox);
  SYS_Clock clock = SYS_RealClock();
  clock.sleep = NoSleep;
  SYS_SetClock(&clock);
  GBL_Config.Priority = -1;  // leave the tool's priority alone
  GUIO_SetFatalHandler(FailAtOnce);
  GUIO_Init();
  RegisterAll(std::make_integer_sequence<int, kPublicCount>{});
  if (!GUIO_LoadScript(argv[2])) return 1;
  if (std::strcmp(argv[1], "dump") == 0) Dump();
  else std::printf("%s: valid GUIO 2.0 script\n", argv[2]);
  GUIO_Close();
  return 0;
}
