// The production's public functions in registration order.
#include "shell/public_table.h"
#include "guio/timeline.h"
#include "scenes/effects.h"
#include "scenes/final.h"
#include "scenes/flare.h"
#include "scenes/lletres.h"
#include "scenes/physics.h"
#include "scenes/scroll.h"
#include "shell/volume.h"

namespace {

// One constant table fixes the order in which names reach the sequencer, and callers either walk
// its rows themselves, with a progress number for each, or have them all registered in one pass.
constexpr DEMO_PublicGroup kGroups[] = {
    {"letters", LLETRES_Register, 3},
    {"scroll text", SCROLL_Register, 2},
    {"physics", PHYSICS_Register, 3},
    {"cubes", FINAL_Register, 4},
    {"screen effects", EFFECT_Register, 5},
    {"Bezier flare", FLARE_Register, 6},
    {"volume", DEMO_RegisterVolume, 7},
};

}  // namespace

// The count comes from the array's size, so a new row needs no change here; the rows are static
// and must not be freed.
const DEMO_PublicGroup* DEMO_PublicGroups(uint32_t* count) {
  *count = sizeof(kGroups) / sizeof(kGroups[0]);
  return kGroups;
}

void DEMO_RegisterPublicFunctions() {
  for (const DEMO_PublicGroup& group : kGroups) group.registerGroup();
}

void DEMO_RegisterVolume() {
  GUIO_AddPublicFunction(DEMO_GetVolumen, "GetVolumen");
  GUIO_AddPublicFunction(DEMO_VolumenDown, "VolumenDown");
}
