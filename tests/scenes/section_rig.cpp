/*
 * Plays one of nine sections of the production by itself, drawing into a pixel buffer in memory.
 * The constructor sets up the views and the renderer before it starts the scenes, and the
 * destructor takes them down again. Start must come before the first Frame of a section, since it
 * clears the picture and runs the section's start function; Frame then runs the section's layers
 * in their drawing order for a position f. The current views and the working folder are shared by
 * the whole process.
 */
#include "tests/scenes/section_rig.h"
#include "render/render.h"
#include "render/view3d.h"
#include "render/zview.h"
#include "scene3d/fastmath.h"
#include "scene3d/texture.h"
#include "scenes/effects.h"
#include "scenes/final.h"
#include "scenes/flare.h"
#include "scenes/frame_scale.h"
#include "scenes/lletres.h"
#include "scenes/physics.h"
#include "scenes/scroll.h"
#include "video/view.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace {

// Gives sections without preparation a start function, so Start can call the table entry without a
// null test.
void Nothing() {}

// The smoke and light with the band open (as from bar 5 of the opening).
void OpenBand() { LLETRES_Action1(0.0f); }
void OpeningFrame(float f) {
  LLETRES_Layer3(f);
  LLETRES_Scene1(f);
  LLETRES_Layer2(f);
}
// The 3D letters over the smoke, the light pulsing.
void RiseFrame(float f) {
  LLETRES_Scene1(f);
  LLETRES_Layer2(f);
  LLETRES_Layer4(f);
  // Passes the fractional part, a ramp that restarts 16 times while f goes from 0 to 1: f = 0.30
  // gives 4.8, so 0.8.
  LLETRES_Layer9(f * 16.0f - static_cast<float>(static_cast<int>(f * 16.0f)));
  LLETRES_Layer6(f);
}
void FlaresFrame(float f) {
  EFFECT_Nothing(f);
  FLARE_Scene1(f);
}
// The soft bodies awake and the boxes turning.
void WakePhysics() {
  PHYSICS_OnOff(0.0f);
  PHYSICS_Rotate(0.0f);
}
void PhysicsFrame(float f) { PHYSICS_MakeScene(f); }
void ScrollFlaresFrame(float f) {
  FlaresFrame(f);
  SCROLL_Scene1(f);
}
void BreakFrame(float f) {
  LLETRES_Scene1(f);
  LLETRES_Layer9(f * 4.0f - static_cast<float>(static_cast<int>(f * 4.0f)));
  LLETRES_Layer2(f);
  SCROLL_Scene1(f);
}
void BuildFrame(float f) {
  FlaresFrame(f);
  EFFECT_XorPar(f);
}
void FinaleFrame(float f) {
  FINAL_Scene(f);
  FINAL_Cubs(f);
}

}  // namespace

// The position in this table is the index that Start and Frame take. Physics and Climax run the
// same pair of functions.
const ProductionSection kProductionSections[9] = {
    {"Opening", OpenBand, OpeningFrame},  {"Rise", OpenBand, RiseFrame},
    {"Theme", Nothing, FlaresFrame},      {"Physics", WakePhysics, PhysicsFrame},
    {"SecondTheme", Nothing, ScrollFlaresFrame}, {"Break", OpenBand, BreakFrame},
    {"Build", Nothing, BuildFrame},       {"Climax", WakePhysics, PhysicsFrame},
    {"Finale", Nothing, FinaleFrame},
};

SectionRig::SectionRig(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0) {
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(TAVOLEN_ASSET_DIR);
  FASTMATH_Init();
  TEXTURE_InitSloter(32);
  view_ = VIEW_Create(width, height, width / 2, height / 2, width, pixels.data());
  VIEW_SetCurrent(view_);
  view3d_ = VIEW3D_CreateCentred(width, height, 1.0f, 10000.0f, SCALE_FieldOfView(75.0f, width, height), 1.0f);
  GBL3D_MainView = view3d_;
  VIEW3D_SetCurrent(view3d_);
  zview_ = ZVIEW_Create(width, height, width, nullptr);
  ZVIEW_SetCurrent(zview_);
  RENDER_Init(&zorder_, &clipper_, &shared_);
  // The chain stops at the first failure, leaving ok_ false and the later scenes without their
  // Init, yet the destructor still calls every Close.
  ok_ = view_ && view3d_ && zview_ && SCROLL_Init() && LLETRES_Init() && PHYSICS_Init() && FINAL_Init() && FLARE_Init();
}

SectionRig::~SectionRig() {
  FLARE_Close();
  FINAL_Close();
  PHYSICS_Close();
  LLETRES_Close();
  SCROLL_Close();
  // The renderer holds addresses of this object's members, so they are replaced before those
  // members go.
  RENDER_Init(nullptr, nullptr, nullptr);
  GBL3D_MainView = nullptr;
  ZVIEW_Free(zview_);
  VIEW3D_Free(view3d_);
  VIEW_Free(view_);
  TEXTURE_FreeSloter();
  std::filesystem::current_path(previous_);
}

void SectionRig::Start(int index) {
  std::fill(pixels.begin(), pixels.end(), 0u);
  SCROLL_Restart();
  kProductionSections[index].start();
}

// Does not clear the pixels, so each frame draws over the last. The index is unchecked and must be
// 0 to 8.
void SectionRig::Frame(int index, float f) {
  VIEW_SetCurrent(view_);
  VIEW3D_SetCurrent(view3d_);
  kProductionSections[index].frame(f);
}

bool SectionRig::SavePng(const std::string& path) const {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  // Drops the top byte: 0x00123456 becomes 0x12, 0x34, 0x56.
  for (size_t i = 0; i < pixels.size(); ++i) {
    rgb[i * 3] = static_cast<uint8_t>(pixels[i] >> 16);
    rgb[i * 3 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(pixels[i]);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}
