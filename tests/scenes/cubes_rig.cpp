// Test helper for the cubes scenes.
#include "tests/scenes/cubes_rig.h"
#include "guio/timeline.h"
#include "platform/clock.h"
#include "render/render.h"
#include "render/zview.h"
#include "runtime/settings.h"
#include "scene3d/fastmath.h"
#include "scene3d/texture.h"
#include "tools/cubes_scene/cubes_scene.h"
#include "tools/dusk_backdrop/dusk_backdrop.h"
#include "video/view.h"

#include <gtest/gtest.h>

#include <filesystem>

uint32_t CubesRig::tick = 0;

namespace {

uint32_t ScriptedTick() { return CubesRig::tick; }
// Sleeping advances the scripted count instead of waiting, so code that sleeps until a tick is
// reached ends at once and repeatably.
void ScriptedSleep(uint32_t ms) { CubesRig::tick += ms; }

SYS_Clock ScriptedClock() {
  // Starting from the real clock keeps its other functions; only the tick count and the sleep are
  // replaced.
  SYS_Clock clock = SYS_RealClock();
  clock.tickCount = ScriptedTick;
  clock.sleep = ScriptedSleep;
  return clock;
}

}  // namespace

CubesRig::CubesRig(int w, int h, bool data) : width(w), height(h) {
  // SYS_SetClock receives a pointer, so the clock is static and outlives each rig that installs
  // it.
  static const SYS_Clock clock = ScriptedClock();
  SYS_SetClock(&clock);
  tick = 1000;
  GUIO_Seconds = 0.0f;
  GBL_Config.Priority = -1;  // the sequencer's start leaves the test's thread priority alone
  FASTMATH_Init();
  TEXTURE_InitSloter(32);
  view = VIEW_Create(w, h, w / 2, h / 2, w, nullptr);
  VIEW_SetCurrent(view);
  zview = ZVIEW_Create(w, h, w, nullptr);
  ZVIEW_SetCurrent(zview);
  // The renderer is handed the addresses of the rig's own members, one reason why a rig must not
  // be copied or moved.
  RENDER_Init(&zorder, &clipper, &shared);
  if (data) {
    WriteScene(Scene());
    WriteBackdrop();
  }
  // The messages of the set-up are dropped, so a test sees only what it causes itself.
  log.clear();
}

CubesRig::~CubesRig() {
  ZVIEW_Free(zview);
  VIEW_Free(view);
  TEXTURE_FreeSloter();
  SYS_SetClock(nullptr);
}

const T3DW_Scene& CubesRig::Scene() {
  // Built once and shared by all rigs. A test that needs a changed scene edits its own copy and
  // passes that to WriteScene.
  static const T3DW_Scene scene = [] {
    T3DW_Scene s;
    std::string error;
    EXPECT_TRUE(CUBES_Build(CUBES_Params{}, &s, &error)) << error;
    return s;
  }();
  return scene;
}

void CubesRig::WriteScene(const T3DW_Scene& scene) {
  std::filesystem::create_directories(dir.file("cubs"));
  std::string error;
  EXPECT_TRUE(T3DW_Save(scene, dir.file("cubs/dun.t3d"), &error)) << error;
}

void CubesRig::WriteBackdrop(int w, int h) {
  // One missing size is enough to select the backdrop's own width and height together.
  if (w <= 0 || h <= 0) {
    w = DUSK_WIDTH;
    h = DUSK_HEIGHT;
  }
  std::filesystem::create_directories(dir.file("fons"));
  std::string error;
  EXPECT_TRUE(DUSK_WriteJpeg(DUSK_Render(w, h), w, h, DUSK_QUALITY, dir.file("fons/fons2.jpg"), &error)) << error;
  // The wide picture for frames other than 400 x 300 (smaller than the production's, to be quick).
  EXPECT_TRUE(DUSK_WriteJpeg(DUSK_RenderWide(640, 360), 640, 360, DUSK_QUALITY, dir.file("fons/fons2_wide.jpg"), &error))
      << error;
}

std::vector<uint32_t> CubesRig::Pixels() const {
  // Width × height texels in one run are the whole picture because the view was created with a row
  // step equal to its width.
  return std::vector<uint32_t>(view->bits, view->bits + static_cast<size_t>(width) * height);
}

uint32_t CubesRig::At(int x, int y) const { return view->bits[static_cast<size_t>(y) * width + x]; }

void CubesRig::Fill(uint32_t colour) {
  std::fill(view->bits, view->bits + static_cast<size_t>(width) * height, colour);
}
