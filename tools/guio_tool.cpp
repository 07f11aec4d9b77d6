// guio: checks and dumps GUIO scripts with the engine's own parser, against a
// registry holding "NOTHING" and the production's public functions, registered
// by the production's own table in its order (nothing is called).
// Depends on: shell (public table), guio (parser, timeline), runtime (settings), platform (clock, sys).
#include "guio/script.h"
#include "guio/timeline.h"
#include "platform/clock.h"
#include "platform/sys.h"
#include "runtime/settings.h"
#include "shell/scene_table.h"
#include "tools/tool_report.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char kUsage[] =
    "usage: guio check SCRIPT   parse the script; status 0 when it is valid\n"
    "       guio dump SCRIPT    print the timeline the script makes\n";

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
  if (argc == 2 && TOOL_AsksForHelp(argv[1])) return TOOL_Help(kUsage);
  if (argc < 2) return TOOL_UsageError("guio", "", kUsage);
  if (std::strcmp(argv[1], "dump") != 0 && std::strcmp(argv[1], "check") != 0)
    return TOOL_UsageError("guio", std::string("unknown command \"") + argv[1] + "\"", kUsage);
  if (argc != 3) return TOOL_UsageError("guio", std::string(argv[1]) + " takes one SCRIPT", kUsage);
  TOOL_PrintErrorBoxes("guio");
  SYS_Clock clock = SYS_RealClock();
  clock.sleep = NoSleep;
  SYS_SetClock(&clock);
  GBL_Config.Priority = -1;  // leave the tool's priority alone
  GUIO_SetFatalHandler(FailAtOnce);
  GUIO_SetStrict(true);
  GUIO_Init();
  DEMO_RegisterPublicFunctions();
  if (!GUIO_LoadScript(argv[2])) return 1;
  if (std::strcmp(argv[1], "dump") == 0) Dump();
  else std::printf("%s: valid GUIO 2.0 script\n", argv[2]);
  GUIO_Close();
  return 0;
}
