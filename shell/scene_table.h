// The production's scenes in one table: how each loads, registers its public
// functions with the sequencer and closes, with the progress screens shown
// before its steps and its places in the loading and closing orders. The
// production main walks it; `guio check` registers the same functions to know
// the names a script may use.
// Depends on: scenes, guio (registration), shell/volume.
#pragma once
#include <cstdint>

// One scene (or the screen effects, or the volume control, which load nothing).
struct DEMO_Scene {
  const char* name;               // for the log
  bool (*load)();                 // null when there is nothing to load
  void (*close)();                // null when there is nothing to close
  void (*registerFunctions)();    // calls GUIO_AddPublicFunction for each of its functions
  int32_t loadProgress;           // progress screen shown before loading; -1 for none
  int32_t registerProgress;       // progress screen shown before registering
  int32_t loadRank;               // place in the loading order (0 first), -1 when load is null
  int32_t closeRank;              // place in the closing order (0 first), -1 when close is null
  const char* publicPrefix;       // how its public names start: a script without one leaves it
                                  // unloaded; null for what always loads
};

// The most scenes the table holds.
constexpr uint32_t DEMO_MAX_SCENES = 16;

// The scenes in registration order; *count receives their number.
const DEMO_Scene* DEMO_Scenes(uint32_t* count);
// Registers every scene's functions in order, without progress screens.
void DEMO_RegisterPublicFunctions();
// Registers "GetVolumen" and "VolumenDown".
void DEMO_RegisterVolume();
