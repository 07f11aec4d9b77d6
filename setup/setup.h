// The interface of the setup library libtavolen.so: the twelve functions that
// intro looks up by name after loading the library at run time. The program
// adds the display drivers with their modes, runs the modal dialog with
// SETUP_Init and reads the choices back through the getters.
// Depends on: nothing (plain C types only).
#pragma once
#include <cstdint>
#include <type_traits>

extern "C" {
// Appends a driver with no resolutions; the following resolutions belong to it.
void SETUP_AddDriver(const char* description);
// Appends a mode to the last added driver; only the low byte of depth is kept.
void SETUP_AddResolution(int32_t width, int32_t height, int32_t depth);
// Shows the dialog modally with these start values; true when the user pressed
// RUN. Depth and the four switches are used as bytes.
bool SETUP_Init(int32_t driver, int32_t width, int32_t height, int32_t depth, int32_t fullScreen,
                int32_t looped, int32_t sound, int32_t mmx);
// Chosen driver index.
int32_t SETUP_GetDriver();
// Chosen mode.
void SETUP_GetResolution(int32_t* width, int32_t* height, uint8_t* depth);
// State of "Full screen".
bool SETUP_GetFullScreen();
// State of the box labelled "Bilinear Filter" (the program's Looped setting).
bool SETUP_GetLooped();
// State of the box labelled "Original Ratio" (the program's Sound setting).
bool SETUP_GetSound();
// Music device flags: 4, minus 2 without "Stereo", minus 4 without "3D".
int32_t SETUP_GetSoundFlags();
// Sample rate: 44100, 22050 or 11000.
int32_t SETUP_GetSoundQuality();
// State of "MMX", 0 or 1.
int32_t SETUP_GetMMX();
// Thread priority index 0 (LOWEST) to 5 (CRITICAL).
int32_t SETUP_GetPriority();
}

// The dialog's start value of the sound flags ("Stereo" and "3D" on): what a
// run that never shows the dialog (the capture) takes as its sound.
constexpr int32_t SETUP_START_SOUND_FLAGS = 4;

// The type of each function, for callers that look them up by name (intro's
// device selection, the test host): taken from the declarations above, so a
// caller's pointer cannot disagree with the library.
using SETUP_AddDriverFn = decltype(&SETUP_AddDriver);
using SETUP_AddResolutionFn = decltype(&SETUP_AddResolution);
using SETUP_InitFn = decltype(&SETUP_Init);
using SETUP_GetDriverFn = decltype(&SETUP_GetDriver);
using SETUP_GetResolutionFn = decltype(&SETUP_GetResolution);
using SETUP_GetFullScreenFn = decltype(&SETUP_GetFullScreen);
using SETUP_GetLoopedFn = decltype(&SETUP_GetLooped);
using SETUP_GetSoundFn = decltype(&SETUP_GetSound);
using SETUP_GetSoundFlagsFn = decltype(&SETUP_GetSoundFlags);
using SETUP_GetSoundQualityFn = decltype(&SETUP_GetSoundQuality);
using SETUP_GetMMXFn = decltype(&SETUP_GetMMX);
using SETUP_GetPriorityFn = decltype(&SETUP_GetPriority);

// The twelve functions of a loaded library.
struct SETUP_Functions {
  SETUP_InitFn init;
  SETUP_AddDriverFn addDriver;
  SETUP_GetDriverFn getDriver;
  SETUP_AddResolutionFn addResolution;
  SETUP_GetResolutionFn getResolution;
  SETUP_GetFullScreenFn getFullScreen;
  SETUP_GetLoopedFn getLooped;
  SETUP_GetSoundFn getSound;
  SETUP_GetSoundQualityFn getSoundQuality;
  SETUP_GetSoundFlagsFn getSoundFlags;
  SETUP_GetMMXFn getMMX;
  SETUP_GetPriorityFn getPriority;
};

// Fills `f` through `lookUp(library, name)` (null: not found), in the order
// above; false at the first function missing.
inline bool SETUP_LookUpFunctions(void* library, void* (*lookUp)(void* library, const char* name),
                                  SETUP_Functions* f) {
  auto find = [&](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(lookUp(library, name));
    return slot != nullptr;
  };
  return find(f->init, "SETUP_Init") && find(f->addDriver, "SETUP_AddDriver") &&
         find(f->getDriver, "SETUP_GetDriver") && find(f->addResolution, "SETUP_AddResolution") &&
         find(f->getResolution, "SETUP_GetResolution") && find(f->getFullScreen, "SETUP_GetFullScreen") &&
         find(f->getLooped, "SETUP_GetLooped") && find(f->getSound, "SETUP_GetSound") &&
         find(f->getSoundQuality, "SETUP_GetSoundQuality") && find(f->getSoundFlags, "SETUP_GetSoundFlags") &&
         find(f->getMMX, "SETUP_GetMMX") && find(f->getPriority, "SETUP_GetPriority");
}
