// The production's public functions: the groups that register them with the
// sequencer, in the production's order. The production main registers them
// group by group between its progress screens; `guio check` registers the same
// groups to know the names a script may use.
// Depends on: scenes, shell/volume.
#pragma once
#include <cstdint>

// One scene's (or the volume control's) registration step.
struct DEMO_PublicGroup {
  const char* owner;        // what registers, for the log
  void (*registerGroup)();  // calls GUIO_AddPublicFunction for each of its functions
  int32_t progress;         // the progress screen shown before it
};

// The groups in registration order; *count receives their number.
const DEMO_PublicGroup* DEMO_PublicGroups(uint32_t* count);
// Registers every group in order, without progress screens.
void DEMO_RegisterPublicFunctions();
// Registers "GetVolumen" and "VolumenDown".
void DEMO_RegisterVolume();
