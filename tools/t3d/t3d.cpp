// t3d: inspects T3D scene files with the engine's own loader.
//   t3d info FILE [--at FRAME]
//   t3d render FILE OUT.png [options]   (tools/t3d/t3d_render.h)
// Subcommands are listed in one table; each takes the arguments after its name.
// Depends on: scene3d (T3DScene, texture slots, fast math), runtime (log), platform (message box hook),
// tools/t3d/t3d_render.h.
#include "scene3d/fastmath.h"
#include "scene3d/texture.h"
#include "runtime/log.h"
#include "scene3d/t3d.h"
#include "tools/t3d/t3d_render.h"
#include "platform/sys.h"
#include "tools/tool_report.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Picks a subcommand by its first argument and runs it with the rest; info loads a scene through
// the engine and prints its parts as lines of text, with matrices at a frame on request. main
// installs PrintError as the message hook before a command runs, so engine errors land on standard
// error and raise errorCount. Info reads that count after loading, so a scene that loads but
// raised an error still ends with 1. Both commands return 0 for success, 1 for a failure and 2 for
// bad arguments.
int errorCount = 0;

// Errors of the engine go to standard error instead of a message box.
void PrintError(const char* text, const char*) {
  ++errorCount;
  std::fputs(text, stderr);
  size_t length = std::strlen(text);
  // A newline is added just when the message lacks one. The length test comes first, as an empty
  // text has no last character to look at.
  if (length == 0 || text[length - 1] != '\n') std::fputs("\n", stderr);
}

void PrintMatrix(const char* what, const char* name, const Matrix& m) {
  std::printf("matrix %s %s", what, name);
  for (float value : m.m) std::printf(" %.6g", static_cast<double>(value));
  std::printf("\n");
}

void PrintScene(const T3DScene& scene) {
  std::printf("scene start=%d end=%d frames=%d ticks_per_frame=%d frames_per_second=%d sample_step=%d "
              "objects=%d cameras=%d lights=%d textures=%d\n",
              scene.startFrame, scene.endFrame, scene.frameCount, scene.ticksPerFrame, scene.framesPerSecond,
              scene.sampleStep, scene.objectCount, scene.cameraCount, scene.lightCount, scene.textureCount);
  for (int i = 0; i < scene.objectCount; ++i) {
    const T3DObject& o = scene.objects[i];
    std::printf("object %d %s parent=%d vertices=%u faces=%u flags=0x%02x\n", i, o.name, o.parent, o.vertexCount,
                o.faceCount, o.flags);
  }
  for (int i = 0; i < scene.cameraCount; ++i) {
    const T3DCamera& c = scene.cameras[i];
    int animated = ((c.cameraFlags | c.targetFlags) & 0x01) ? 1 : 0;
    std::printf("camera %d %s target=%s animated=%d\n", i, c.name, c.targetName, animated);
  }
  for (int i = 0; i < scene.lightCount; ++i) std::printf("light %d %s\n", i, scene.lights[i].name);
}

void PrintMatrices(T3DScene& scene, float frame) {
  for (int i = 0; i < scene.objectCount; ++i) {
    Matrix m = {};
    // Objects are looked up by name, cameras below by index. The matrix starts as zeros, so
    // whatever the call leaves unset prints as 0.
    scene.GetObjectMatrix(&m, scene.objects[i].name, frame, SPLINE_LOOP_SCENE);
    PrintMatrix("object", scene.objects[i].name, m);
  }
  for (int i = 0; i < scene.cameraCount; ++i) {
    Matrix m = {};
    scene.GetCameraMatrix(&m, static_cast<uint16_t>(i), frame, SPLINE_LOOP_SCENE);
    char index[16];
    std::snprintf(index, sizeof(index), "%d", i);
    PrintMatrix("camera", index, m);
  }
}

// A frame number: finite and within ±2^31.
bool ParseFrame(const char* text, float* frame) {
  char* end = nullptr;
  double value = std::strtod(text, &end);
  // Text without a number leaves end at its start, and "12x" stops at the x; both are refused, as
  // are "nan" and "inf". The limit is 2^31 - 128, the largest float below 2^31, so rounding to
  // float cannot reach 2^31.
  if (end == text || *end || !std::isfinite(value) || std::fabs(value) > 2147483520.0) return false;
  *frame = static_cast<float>(value);
  return true;
}

int Info(int argc, char** argv) {
  const char* path = nullptr;
  bool atFrame = false;
  float frame = 0;
  for (int i = 0; i < argc; ++i) {
    // A trailing --at has no value to read, so it drops to the last branch and is refused. The
    // value is taken before the dash test, so --at -5 is a valid frame.
    if (std::strcmp(argv[i], "--at") == 0 && i + 1 < argc) {
      if (!ParseFrame(argv[++i], &frame)) {
        std::fprintf(stderr, "t3d info: bad frame \"%s\"\n", argv[i]);
        return 2;
      }
      atFrame = true;
    } else if (!path && argv[i][0] != '-') {
      path = argv[i];
    } else {
      std::fprintf(stderr, "t3d info: unexpected argument \"%s\"\n", argv[i]);
      return 2;
    }
  }
  if (!path) {
    std::fprintf(stderr, "usage: t3d info FILE [--at FRAME]\n");
    return 2;
  }
  TEXTURE_InitSloter(32);
  FASTMATH_Init();
  int result = 1;
  {
    // The inner block ends the scene's life before TEXTURE_FreeSloter, so its destructor still
    // runs with the texture slots in place.
    T3DScene scene;
    if (scene.Load(path, "")) {
      PrintScene(scene);
      if (atFrame) PrintMatrices(scene, frame);
      result = errorCount ? 1 : 0;
    }
  }
  TEXTURE_FreeSloter();
  return result;
}

struct Command {
  const char* name;
  // Gets the arguments after the command name and must return 0 or more: main keeps -1 for a name
  // that matched nothing.
  int (*run)(int argc, char** argv);
  const char* usage;
};

const Command kCommands[] = {
    {"info", Info, "t3d info FILE [--at FRAME]   scene info, objects, cameras, lights (and matrices at FRAME)"},
    {"render", T3D_RenderCommand,
     "t3d render FILE OUT.png [--object NAME] [--frame F] [--mode pipeline,cull,shading,blend,zflags] "
     "[--size WxH]   draws the objects into a PNG picture"},
};

// Both commands' usage, one line each.
std::string UsageText() {
  std::string text;
  for (const Command& command : kCommands) text += std::string(text.empty() ? "usage: " : "       ") + command.usage + "\n";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && TOOL_AsksForHelp(argv[1])) return TOOL_Help(UsageText().c_str());
  if (argc < 2) return TOOL_UsageError("t3d", "", UsageText().c_str());
  SYS_SetMessageBoxHook(PrintError);
  LOG_Init(false, nullptr);
  int result = -1;
  for (const Command& command : kCommands)
    if (std::strcmp(argv[1], command.name) == 0) result = command.run(argc - 2, argv + 2);
  LOG_Close();
  if (result < 0) return TOOL_UsageError("t3d", std::string("unknown command \"") + argv[1] + "\"", UsageText().c_str());
  return result;
}
