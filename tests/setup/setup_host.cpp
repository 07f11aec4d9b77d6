// Test host for libtavolen.so: loads the library at run time and performs the
// caller's sequence exactly as intro's display set-up does (test load, load,
// lookup of the twelve functions in order, drivers and modes with a (0, 0, 0)
// placeholder for a driver without modes, SETUP_Init, the getters in order,
// unload), then prints what it got.
//
// Usage: setup_host [--lib PATH] [--driver TEXT [--mode WxHxD]...]...
//                   [--init DEVICE W H BPP WINDOWED LOOPED SOUND MMX] [--sdl] [--sdl-before]
// Exit codes: 0 accepted, 3 cancelled, 4 library or export missing, 2 usage.
// --sdl opens an SDL window after the unload, as intro does next (here also
// after a cancel, to check the unload without a display); --sdl-before starts
// SDL's video before the library is loaded, as a program whose platform layer
// is already up.
#include "setup/setup.h"

#include <SDL.h>
#include <dlfcn.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Mode {
  int32_t w, h, bpp;
};
struct Device {
  std::string description;
  std::vector<Mode> modes;
};

// What the command line asks for.
struct Options {
  std::string library = TAVOLEN_BIN_DIR "/libtavolen.so";
  std::vector<Device> devices;
  int32_t device = 0, width = 640, height = 480, bpp = 16;
  int32_t windowed = 0, looped = 1, sound = 1, mmx = 1;
  bool sdl = false;
  bool sdlBefore = false;
};


bool ParseArgs(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--lib" && i + 1 < argc) {
      o.library = argv[++i];
    } else if (a == "--driver" && i + 1 < argc) {
      o.devices.push_back({argv[++i], {}});
    } else if (a == "--mode" && i + 1 < argc && !o.devices.empty()) {
      Mode m{};
      if (std::sscanf(argv[++i], "%dx%dx%d", &m.w, &m.h, &m.bpp) != 3) return false;
      o.devices.back().modes.push_back(m);
    } else if (a == "--init" && i + 8 < argc) {
      int32_t* v[8] = {&o.device, &o.width, &o.height, &o.bpp, &o.windowed, &o.looped, &o.sound, &o.mmx};
      for (int32_t* p : v) *p = static_cast<int32_t>(std::strtol(argv[++i], nullptr, 0));
    } else if (a == "--sdl") {
      o.sdl = true;
    } else if (a == "--sdl-before") {
      o.sdlBefore = true;
    } else {
      return false;
    }
  }
  return true;
}

// Hands the devices and their modes over; a device without modes gets the placeholder.
void Transfer(const Options& o, const SETUP_Functions& e) {
  std::printf("Transfering info to DLL. DeviceNumber %i.\n", static_cast<int>(o.devices.size()));
  for (const Device& d : o.devices) {
    e.addDriver(d.description.c_str());
    for (const Mode& m : d.modes) e.addResolution(m.w, m.h, m.bpp);
    if (d.modes.empty()) e.addResolution(0, 0, 0);
  }
}

// Reads the choices back in the caller's order and prints them.
void TakeChoices(const Options& o, const SETUP_Functions& e) {
  const int32_t device = e.getDriver();
  const bool sound = e.getSound(), looped = e.getLooped();
  const int32_t flags = e.getSoundFlags(), quality = e.getSoundQuality();
  const int32_t mmx = e.getMMX(), priority = e.getPriority();
  int32_t windowed = e.getFullScreen() ? 0 : 1;
  int32_t w = 0, h = 0, width = o.width, height = o.height, bpp = o.bpp;
  uint8_t b = 0;
  e.getResolution(&w, &h, &b);
  if (w == 0) {
    windowed = 1;
  } else {
    width = w, height = h, bpp = b;
  }
  std::printf("Setup accepted! (Width %i Height %i Bpp %i Flags (%i)\n", width, height, bpp, windowed);
  std::printf("RESULT device=%d width=%d height=%d bpp=%d windowed=%d sound=%d looped=%d "
              "soundflags=%d quality=%d mmx=%d priority=%d\n",
              device, width, height, bpp, windowed, sound, looped, flags, quality, mmx, priority);
}

// Opens and shows an SDL window for a moment, as intro does after the dialog.
bool ShowSdlWindow() {
  if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  SDL_Window* window = SDL_CreateWindow("after setup", 0, 0, 160, 120, 0);
  bool ok = window != nullptr;
  for (int i = 0; ok && i < 10; ++i) {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    ok = surface && SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 64, 128)) == 0 &&
         SDL_UpdateWindowSurface(window) == 0;
    SDL_Delay(20);
  }
  if (window) SDL_DestroyWindow(window);
  SDL_Quit();
  return ok;
}

// After the unload: the environment and locale are still intact.
void ReportProcessState() {
  const char* scheme = std::getenv("FLTK_SCHEME");
  const char* locale = std::setlocale(LC_ALL, nullptr);
  std::printf("ENV scheme=%s locale=%s\n", scheme ? scheme : "(none)", locale ? locale : "(none)");
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseArgs(argc, argv, o)) {
    std::fprintf(stderr, "usage: setup_host [--lib PATH] [--driver TEXT [--mode WxHxD]...]... "
                         "[--init DEVICE W H BPP WINDOWED LOOPED SOUND MMX] [--sdl] [--sdl-before]\n");
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (o.sdlBefore && SDL_Init(SDL_INIT_VIDEO) != 0) return 2;
  void* probe = dlopen(o.library.c_str(), RTLD_NOW);  // the test load
  if (probe) dlclose(probe);
  void* lib = probe ? dlopen(o.library.c_str(), RTLD_NOW) : nullptr;
  if (!lib) {
    std::printf("Video Initializing DLL menu\n");
    return 4;
  }
  SETUP_Functions e{};
  if (!SETUP_LookUpFunctions(lib, dlsym, &e)) {
    std::printf("Video Initializing, getting functions from DLL\n");
    return 4;
  }
  Transfer(o, e);
  std::printf("Calling DLL functions\n");
  if (!e.init(o.device, o.width, o.height, o.bpp, !o.windowed, o.looped, o.sound, o.mmx)) {
    std::printf("CANCELED Display Mode Selection\n");
    std::printf("AFTER fullscreen=%d looped=%d sound=%d mmx=%d\n", e.getFullScreen(), e.getLooped(),
                e.getSound(), e.getMMX());
    dlclose(lib);
    std::printf("UNLOADED %s\n", dlopen(o.library.c_str(), RTLD_NOW | RTLD_NOLOAD) ? "no" : "yes");
    ReportProcessState();
    if (o.sdl) std::printf("SDL window %s\n", ShowSdlWindow() ? "ok" : "failed");
    return 3;
  }
  TakeChoices(o, e);
  dlclose(lib);
  std::printf("UNLOADED %s\n", dlopen(o.library.c_str(), RTLD_NOW | RTLD_NOLOAD) ? "no" : "yes");
  ReportProcessState();
  if (o.sdl) std::printf("SDL window %s\n", ShowSdlWindow() ? "ok" : "failed");
  return 0;
}
