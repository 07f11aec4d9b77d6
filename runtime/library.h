// Dynamic library calls: load a shared library by its base name, look up its
// functions by name and unload it, with argument checks and log lines.
// Depends on: log.h, platform/sys.h (run-time library loading).
#pragma once

// Loads lib<name>.so (next to the executable first); null, with an error box,
// when the name is null or the library cannot be loaded. Used by the video
// device selection to reach the setup dialog library.
void* DLL_Load(const char* name);
// Looks up `name` in the library and stores its address in *out; false, with an
// error box, on a null argument or a missing function.
bool DLL_GetFunction(void* library, void** out, const char* name);
// Unloads a library from DLL_Load; false, with an error box, for null.
bool DLL_Close(void* library);
