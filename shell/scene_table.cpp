// The production's scenes: load, registration, progress and closing order.
#include "shell/scene_table.h"
#include "guio/timeline.h"
#include "scenes/effects.h"
#include "scenes/final.h"
#include "scenes/flare.h"
#include "scenes/lletres.h"
#include "scenes/physics.h"
#include "scenes/scroll.h"
#include "shell/volume.h"

namespace {

// The scroll text loads first: the progress screens draw with its font, so no
// progress screen comes before it. The closing order is not the reverse of the
// loading order.
constexpr DEMO_Scene kScenes[] = {
    {"letters", LLETRES_Init, LLETRES_Close, LLETRES_Register, 0, 3, 1, 3, "dunorLLETRES_"},
    {"scroll text", SCROLL_Init, SCROLL_Close, SCROLL_Register, -1, 2, 0, 2, nullptr},
    {"physics", PHYSICS_Init, PHYSICS_Close, PHYSICS_Register, 1, 3, 2, 4, "dunorPHYSICS_"},
    {"cubes", FINAL_Init, FINAL_Close, FINAL_Register, 2, 4, 3, 1, "dunorFINAL_"},
    {"screen effects", nullptr, nullptr, EFFECT_Register, -1, 5, -1, -1, nullptr},
    {"Bezier flare", FLARE_Init, FLARE_Close, FLARE_Register, 3, 6, 4, 0, "dunorBEZIER_"},
    {"volume", nullptr, nullptr, DEMO_RegisterVolume, -1, 7, -1, -1, nullptr},
};
static_assert(sizeof(kScenes) / sizeof(kScenes[0]) <= DEMO_MAX_SCENES);

}  // namespace

const DEMO_Scene* DEMO_Scenes(uint32_t* count) {
  *count = sizeof(kScenes) / sizeof(kScenes[0]);
  return kScenes;
}

void DEMO_RegisterPublicFunctions() {
  for (const DEMO_Scene& scene : kScenes) scene.registerFunctions();
}

void DEMO_RegisterVolume() {
  GUIO_AddPublicFunction(DEMO_GetVolumen, "GetVolumen");
  GUIO_AddPublicFunction(DEMO_VolumenDown, "VolumenDown");
}
