// Engine start-up and teardown.
#include "shell/engine.h"
#include "shell/exit_status.h"
#include "profile/fps.h"
#include "profile/frame.h"
#include "profile/pace.h"
#include "guio/timeline.h"
#include "profile/profiler.h"
#include "music/music.h"
#include "render/clipper.h"
#include "scene3d/fastmath.h"
#include "render/render.h"
#include "scene3d/texture.h"
#include "render/transformation_buffer.h"
#include "render/view3d.h"
#include "scene3d/viewfast.h"
#include "render/zorder.h"
#include "render/zview.h"
#include "video/select.h"
#include "video/surfaces.h"
#include "video/view.h"
#include "runtime/archive.h"
#include "runtime/mem.h"
#include "runtime/settings.h"
#include "scenes/frame_scale.h"
#include "platform/files.h"

#include <filesystem>
#include <string>
#include <system_error>

View* ENGINE_MainView = nullptr;
View3D* ENGINE_View3D = nullptr;
ZView* ENGINE_ZView = nullptr;
TW3D_TriangleClipper* ENGINE_Clipper = nullptr;
TW3D_BufferZOrder* ENGINE_ZOrder = nullptr;
TW3D_TransformationBuffer* ENGINE_Transformation = nullptr;
double ENGINE_StartSeconds = 0.0;

namespace {

constexpr uint32_t kProfileSections = 16;
// The depth-ordered triangles of a frame: nodes, and bytes of their records.
constexpr uint32_t kZOrderTriangles = 20000;
constexpr uint32_t kZOrderRecordBytes = 2000000;
// Transformed vertices held per object, and floats per vertex (x, y, z, w).
constexpr uint32_t kTransformedVertices = 20000;
constexpr uint32_t kFloatsPerVertex = 4;
constexpr uint32_t kTextureSlots = 32;
constexpr uint32_t kFlipFromMemoryColour = 0xFF0000;  // COLORREF
constexpr uint32_t kFlipFromVideoColour = 0x0000FF;

// How far ENGINE_Init came, so that ENGINE_Close releases exactly what exists.
enum class EngineStage { Down, DisplayOpen, ViewsMade, ArchiveOpen, Up };
struct State {
  EngineStage engineStage = EngineStage::Down;
};
State g;

// The sequencer's hooks belong to the engine: every production presents its
// frames, starts its music and shows its current frame the same way.
void PresentFrame() { FRAME_Present(); }
void StartMusic() { MUSIC_PlayFrom(ENGINE_StartSeconds); }
bool CurrentFrame(uint32_t** bits, int32_t* pixels) {
  *bits = GBL_Bits;
  *pixels = GBL_Pixels;
  return GBL_Bits != nullptr;
}

bool MakeViews() {
  auto width = static_cast<int32_t>(VIDEO_FrameWidth), height = static_cast<int32_t>(VIDEO_FrameHeight);
  ENGINE_MainView = VIEW_Create(width, height, width / 2, height / 2, width, nullptr);
  if (!ENGINE_MainView) return false;
  // On frames other than 400 x 300 the field of view keeps the composition (the scale rule).
  float fov = SCALE_FieldOfView(75.0f, width, height);
  ENGINE_View3D = VIEW3D_CreateCentred(VIDEO_FrameWidth, VIDEO_FrameHeight, 1.0f, 10000.0f, fov, 1.0f);
  if (!ENGINE_View3D) return false;
  GBL3D_MainView = ENGINE_View3D;
  ENGINE_ZView = ZVIEW_Create(width, height, width, nullptr);
  return ENGINE_ZView != nullptr;
}

}  // namespace

namespace {

// Without its archive the program was most likely started in the wrong
// folder: say which folder that was and how the production is played.
void TellWhereTheDataIs() {
  if (FILES_CheckReadable(GBL_Config.TDFFile) != "No such file or directory") return;
  std::error_code code;
  std::string folder = std::filesystem::current_path(code).string();
  std::string hint = std::string(GBL_Config.TDFFile) + " is not in " + folder +
                     ": start the program in the folder that holds the production's data (" + GBL_Config.TDFFile +
                     " and " + GBL_Config.Music + "); `make run` plays the build's, `dunor3` the installed one";
  EXIT_Hint(hint.c_str());
}

}  // namespace

bool ENGINE_Init() {
  if (!VIDEO_Open()) return false;
  g.engineStage = EngineStage::DisplayOpen;
  if (!MakeViews()) {
    ENGINE_Close();
    return false;
  }
  ENGINE_Clipper = MEM_New<TW3D_TriangleClipper>("the clipper", nullptr, nullptr, nullptr, nullptr);
  ENGINE_ZOrder = MEM_New<TW3D_BufferZOrder>("the depth order", kZOrderTriangles, kZOrderRecordBytes);
  ENGINE_Transformation =
      MEM_New<TW3D_TransformationBuffer>("the transformation buffer", kTransformedVertices, kFloatsPerVertex);
  if (!ENGINE_Clipper || !ENGINE_ZOrder || !ENGINE_Transformation) {
    ENGINE_Close();
    return false;
  }
  VIEW_SetCurrent(ENGINE_MainView);
  VIEW3D_SetCurrent(ENGINE_View3D);
  ZVIEW_SetCurrent(ENGINE_ZView);
  g.engineStage = EngineStage::ViewsMade;
  // The music is opened before the archive exists, so it always comes from the disk.
  if (GBL_Config.Sound) {
    MUSIC_Init(GBL_Config.SoundQuality, GBL_Config.SoundFlags);
    MUSIC_Load(GBL_Config.Music);
  }
  if (!CONCAT_Init(GBL_Config.TDFFile, GBL_Config.TDFEnabled != 0)) {
    EXIT_Fail(EXIT_ARCHIVE, nullptr);
    TellWhereTheDataIs();
    ENGINE_Close();
    return false;
  }
  g.engineStage = EngineStage::ArchiveOpen;
  FPS_Init(GBL_Config.Fps != 0);
  TEXTURE_InitSloter(kTextureSlots);
  FASTMATH_Init();
  VIEWFAST_Init();
  RENDER_Init(ENGINE_ZOrder, ENGINE_Clipper, ENGINE_Transformation);
  VIEWFAST_SetTexel(static_cast<uint32_t>(GBL_Config.Texel));
  PROFILE_Init(kProfileSections, GBL_Config.Profile != 0);
  PROFILE_SetSection(0, "Flip from Memory", kFlipFromMemoryColour);
  PROFILE_SetSection(1, "Flip from Video", kFlipFromVideoColour);
  const GUIO_Hooks hooks = {PresentFrame, StartMusic, CurrentFrame};
  GUIO_SetHooks(&hooks);
  g.engineStage = EngineStage::Up;
  return true;
}

void ENGINE_Close() {
  if (g.engineStage == EngineStage::Down) return;
  if (g.engineStage == EngineStage::Up) {
    GUIO_SetHooks(nullptr);
    TEXTURE_FreeSloter();
    PROFILE_Close();
    FRAME_PaceReport();
  }
  if (g.engineStage >= EngineStage::ArchiveOpen && GBL_Config.TDFEnabled) CONCAT_Free();
  if (g.engineStage >= EngineStage::ViewsMade && GBL_Config.Sound) MUSIC_Free();
  // After a failed start some of the views may not exist.
  if (ENGINE_View3D) VIEW3D_Free(ENGINE_View3D);
  ENGINE_View3D = nullptr;
  GBL3D_MainView = nullptr;
  ZVIEW_Free(ENGINE_ZView);
  ENGINE_ZView = nullptr;
  if (ENGINE_MainView) VIEW_Free(ENGINE_MainView);
  ENGINE_MainView = nullptr;
  // The pipeline objects go too, so that the memory report ends at zero.
  delete ENGINE_Transformation;
  delete ENGINE_ZOrder;
  delete ENGINE_Clipper;
  ENGINE_Transformation = nullptr;
  ENGINE_ZOrder = nullptr;
  ENGINE_Clipper = nullptr;
  VIDEO_Close();
  g.engineStage = EngineStage::Down;
}
