// System services on Linux: stderr, SDL message boxes, pthreads, dlopen.
#include "platform/sys.h"
#include "platform/window.h"

#include <SDL.h>
#include <cpuid.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

std::atomic<SYS_DebugHook> debugHook{nullptr};
std::atomic<SYS_MessageBoxHook> messageBoxHook{nullptr};
const std::thread::id mainThreadId = std::this_thread::get_id();

bool EnvironmentFlag(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0] && std::strcmp(value, "0") != 0;
}

bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0];
}

}  // namespace

void SYS_DebugOutput(const char* text) {
  if (SYS_DebugHook hook = debugHook.load()) hook(text);
  if (EnvironmentFlag("TAVOLEN_DEBUG")) std::fputs(text, stderr);
}

void SYS_SetDebugHook(SYS_DebugHook hook) { debugHook.store(hook); }

void SYS_MessageBox(const char* text, const char* caption, bool owned) {
  if (SYS_MessageBoxHook hook = messageBoxHook.load()) {
    hook(text, caption);
    return;
  }
  if (SYS_IsHeadless()) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
    return;
  }
  // SDL's video functions belong to the main thread; other threads ask it.
  if (!SYS_IsMainThread() && SYS_WindowExists()) {
    SYS_WindowShowMessageBox(text, caption);
    return;
  }
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption, text,
                               owned ? static_cast<SDL_Window*>(SYS_WindowSdlHandle()) : nullptr) != 0)
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

void SYS_SetMessageBoxHook(SYS_MessageBoxHook hook) { messageBoxHook.store(hook); }

bool SYS_IsHeadless() { return !EnvironmentSet("DISPLAY") && !EnvironmentSet("WAYLAND_DISPLAY"); }

std::string SYS_DisplayName() {
  if (EnvironmentSet("DISPLAY")) return std::getenv("DISPLAY");
  if (EnvironmentSet("WAYLAND_DISPLAY")) return std::getenv("WAYLAND_DISPLAY");
  return "";
}

void SYS_PrepareDrivers() {
  if (!SYS_IsHeadless()) {
    // Only the windowing system the environment names is tried (unless the user
    // chose a driver), so that a display that cannot be opened fails plainly.
    const bool x11 = EnvironmentSet("DISPLAY"), wayland = EnvironmentSet("WAYLAND_DISPLAY");
    if (!EnvironmentSet("SDL_VIDEODRIVER") && x11 != wayland)
      SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 ? "x11" : "wayland");
    return;
  }
  // Left to itself SDL would pick "offscreen", which goes through EGL.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (!EnvironmentSet("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// ---- Threads ---------------------------------------------------------------

struct SYS_Thread {
  std::thread thread;
  std::atomic<pid_t> tid{0};
};

SYS_Thread* SYS_InvalidThread() { return reinterpret_cast<SYS_Thread*>(~uintptr_t{0}); }

SYS_Thread* SYS_StartThread(void (*fn)(void*), void* arg) {
  auto* handle = new SYS_Thread;
  try {
    handle->thread = std::thread([handle, fn, arg] {
      handle->tid.store(static_cast<pid_t>(syscall(SYS_gettid)));
      fn(arg);
      // SDL keeps per-thread data (its error text) for threads it did not start;
      // free it here, or it leaks when the thread ends.
      SDL_TLSCleanup();
    });
  } catch (...) {
    delete handle;
    return nullptr;
  }
  // The priority is applied through the thread's id: have it before returning.
  while (handle->tid.load() == 0) std::this_thread::yield();
  return handle;
}

void SYS_JoinThread(SYS_Thread* thread) {
  if (!thread || thread == SYS_InvalidThread()) return;
  if (thread->thread.joinable()) thread->thread.join();
  delete thread;
}

bool SYS_SetThreadPriority(SYS_Thread* thread, int priority) {
  static const int kNice[6] = {10, 5, 0, -5, -10, -15};
  if (priority < 0 || priority > 5) return true;
  // No thread (or one that has ended): the calling thread.
  pid_t tid = thread && thread != SYS_InvalidThread() ? thread->tid.load() : 0;
  if (tid == 0) tid = static_cast<pid_t>(syscall(SYS_gettid));
  return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), kNice[priority]) == 0;
}

bool SYS_IsMainThread() { return std::this_thread::get_id() == mainThreadId; }

// ---- Processor -------------------------------------------------------------

bool SYS_CpuHasMMX() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  return (edx & 0x800000u) != 0;
#else
  return false;
#endif
}

bool SYS_CpuHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return avx2;
#else
  return false;
#endif
}

// ---- Run-time libraries ----------------------------------------------------

std::string SYS_ExecutableFolder() {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length <= 0) return "./";
  path[length] = 0;
  char* slash = std::strrchr(path, '/');
  if (slash) slash[1] = 0;
  return path;
}

void* SYS_LoadLibrary(const char* baseName) {
  if (!baseName || !baseName[0]) return nullptr;
  const std::string file = std::string("lib") + baseName + ".so", folder = SYS_ExecutableFolder();
  // Beside the program (the build), then in the installed layout's folder of
  // its own (bin/../lib/<name>/), then wherever the system looks.
  for (const std::string& path : {folder + file, folder + "../lib/" + baseName + "/" + file})
    if (void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return library;
  return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

std::string SYS_LibrarySearchPlaces(const char* baseName) {
  const std::string name = baseName ? baseName : "", file = "lib" + name + ".so", folder = SYS_ExecutableFolder();
  return folder + file + ", " + folder + "../lib/" + name + "/" + file + " and the system's library path";
}

void* SYS_GetProcAddress(void* library, const char* name) {
  if (!library || !name) return nullptr;
  return dlsym(library, name);
}

void SYS_FreeLibrary(void* library) {
  if (library) dlclose(library);
}
