// System services standing in for the Windows kernel and user interface:
// debugger output, message boxes, display detection, threads and priority,
// processor tests and run-time library loading.
// Depends on: SDL2 (message boxes), POSIX threads, dlopen.
#pragma once
#include <cstdint>
#include <string>

// ---- Debugger output -------------------------------------------------------
// Like OutputDebugString without a debugger: silent unless TAVOLEN_DEBUG=1 is set
// (then each line goes to standard error) or a test hook listens.
void SYS_DebugOutput(const char* text);
using SYS_DebugHook = void (*)(const char* text);
// Installs a listener for every debugger-output line (null removes it). Tests call this.
void SYS_SetDebugHook(SYS_DebugHook hook);

// ---- Message boxes ---------------------------------------------------------
// Shows a modal message box with one OK button and returns when it is closed.
// `owned` says whether the main window owns it. Headless (or with a test hook
// installed) nothing is shown: "caption: text" goes to standard error and the
// call returns at once.
void SYS_MessageBox(const char* text, const char* caption, bool owned);
using SYS_MessageBoxHook = void (*)(const char* text, const char* caption);
// Installs a listener that replaces the box (null removes it). Tests call this.
void SYS_SetMessageBoxHook(SYS_MessageBoxHook hook);

// ---- Display detection -----------------------------------------------------
// True when there is no X11 or Wayland display to show windows on: neither
// DISPLAY nor WAYLAND_DISPLAY is set.
bool SYS_IsHeadless();
// The display the environment names (DISPLAY, else WAYLAND_DISPLAY); "" headless.
std::string SYS_DisplayName();
// Chooses SDL's drivers: for a headless run dummy video, and dummy audio unless
// the user chose a driver; else the windowing system that DISPLAY or
// WAYLAND_DISPLAY names, unless the user chose one. Called before SDL's video starts.
void SYS_PrepareDrivers();

// ---- Threads ---------------------------------------------------------------
struct SYS_Thread;
// Value stored in a thread handle once the thread has ended (all bits set).
SYS_Thread* SYS_InvalidThread();
// Starts fn(arg) on a new thread with the default stack size; null on failure.
SYS_Thread* SYS_StartThread(void (*fn)(void*), void* arg);
// Waits for the thread to end and releases its handle.
void SYS_JoinThread(SYS_Thread* thread);
// Applies priority 0-5 (lowest .. time critical) as a nice value of +10, +5, 0, -5,
// -10, -15. Returns false when the system refuses; other values change nothing.
bool SYS_SetThreadPriority(SYS_Thread* thread, int priority);
// True on the thread that started the program.
bool SYS_IsMainThread();

// ---- Processor -------------------------------------------------------------
// CPUID function 1, EDX bit 23.
bool SYS_CpuHasMMX();
// AVX2 usable: the processor has it and the system saves its registers.
bool SYS_CpuHasAvx2();

// ---- Run-time libraries ----------------------------------------------------
// Loads lib<baseName>.so: next to the executable, then in ../lib/<baseName>/
// beside the executable's folder (where make install puts it), then through
// the system's search; null on failure.
void* SYS_LoadLibrary(const char* baseName);
// The places SYS_LoadLibrary tries for lib<baseName>.so, for messages: the
// two files and "the system's library path".
std::string SYS_LibrarySearchPlaces(const char* baseName);
// Looks up an exported function; null when missing.
void* SYS_GetProcAddress(void* library, const char* name);
// Unloads a library from SYS_LoadLibrary.
void SYS_FreeLibrary(void* library);
// Folder that holds the running executable (with a trailing slash).
std::string SYS_ExecutableFolder();
