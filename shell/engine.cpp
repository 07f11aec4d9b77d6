// Engine start-up and teardown.
#include "shell/engine.h"
#include "profile/fps.h"
#include "profile/profiler.h"
#include "music/music.h"
#include "render/clipper.h"
#include "render/fastmath.h"
#include "render/render.h"
#include "render/texture.h"
#include "render/transformation_buffer.h"
#include "render/view3d.h"
#include "render/viewfast.h"
#include "render/zorder.h"
#include "render/zview.h"
#include "video/select.h"
#include "video/surfaces.h"
#include "video/view.h"
#include "runtime/archive.h"
#include "runtime/settings.h"

View* ENGINE_MainView = nullptr;
View3D* ENGINE_View3D = nullptr;
ZView* ENGINE_ZView = nullptr;
TW3D_TriangleClipper* ENGINE_Clipper = nullptr;
TW3D_BufferZOrder* ENGINE_ZOrder = nullptr;
TW3D_TransformationBuffer* ENGINE_Transformation = nullptr;

namespace {

constexpr uint32_t kProfileSections = 16;
constexpr uint32_t kTextureSlots = 32;
constexpr uint32_t kFlipFromMemoryColour = 0xFF0000;  // COLORREF
constexpr uint32_t kFlipFromVideoColour = 0x0000FF;

}  // namespace

bool ENGINE_Init() {
  if (!VIDEO_Open()) return false;
  auto width = static_cast<int32_t>(VIDEO_FrameWidth), height = static_cast<int32_t>(VIDEO_FrameHeight);
  ENGINE_MainView = VIEW_Create(width, height, width / 2, height / 2, width, nullptr);
  if (!ENGINE_MainView) return false;
  ENGINE_View3D =
      VIEW3D_CreateCentred(VIDEO_FrameWidth, VIDEO_FrameHeight, 1.0f, 10000.0f, 75.0f, 1.0f);
  if (!ENGINE_View3D) return false;
  GBL3D_MainView = ENGINE_View3D;
  ENGINE_ZView = ZVIEW_Create(width, height, width, nullptr);
  if (!ENGINE_ZView) return false;
  ENGINE_Clipper = new TW3D_TriangleClipper(nullptr, nullptr, nullptr, nullptr);
  ENGINE_ZOrder = new TW3D_BufferZOrder(20000, 2000000);
  ENGINE_Transformation = new TW3D_TransformationBuffer(20000, 4);
  VIEW_SetCurrent(ENGINE_MainView);
  VIEW3D_SetCurrent(ENGINE_View3D);
  ZVIEW_SetCurrent(ENGINE_ZView);
  // The music is opened before the archive exists, so it always comes from the disk.
  if (GBL_Config.Sound) {
    MUSIC_Init(GBL_Config.SoundQuality, GBL_Config.SoundFlags);
    MUSIC_Load(GBL_Config.Music);
  }
  if (!CONCAT_Init(GBL_Config.TDFFile, GBL_Config.TDFEnabled != 0)) return false;
  FPS_Init(GBL_Config.Fps != 0);
  TEXTURE_InitSloter(kTextureSlots);
  FASTMATH_Init();
  VIEWFAST_Init();
  RENDER_Init(ENGINE_ZOrder, ENGINE_Clipper, ENGINE_Transformation);
  VIEWFAST_SetTexel(static_cast<uint32_t>(GBL_Config.Texel));
  PROFILE_Init(kProfileSections, GBL_Config.Profile != 0);
  PROFILE_SetSection(0, "Flip from Memory", kFlipFromMemoryColour);
  PROFILE_SetSection(1, "Flip from Video", kFlipFromVideoColour);
  return true;
}

void ENGINE_Close() {
  TEXTURE_FreeSloter();
  PROFILE_Close();
  if (GBL_Config.TDFEnabled) CONCAT_Free();
  if (GBL_Config.Sound) MUSIC_Free();
  VIEW3D_Free(ENGINE_View3D);
  ENGINE_View3D = nullptr;
  GBL3D_MainView = nullptr;
  ZVIEW_Free(ENGINE_ZView);
  ENGINE_ZView = nullptr;
  VIEW_Free(ENGINE_MainView);
  // The pipeline objects go too, so that the memory report ends at zero.
  delete ENGINE_Transformation;
  delete ENGINE_ZOrder;
  delete ENGINE_Clipper;
  ENGINE_Transformation = nullptr;
  ENGINE_ZOrder = nullptr;
  ENGINE_Clipper = nullptr;
  ENGINE_MainView = nullptr;
  VIDEO_Close();
}
