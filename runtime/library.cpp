// Dynamic library calls on the platform's run-time loader.
#include "runtime/library.h"
#include "runtime/log.h"
#include "platform/sys.h"

// Wraps the platform loader: null arguments, failed loads and failed lookups go to LOG_Error and
// come back as null or false. The handle from DLL_Load is passed to DLL_GetFunction and last to
// DLL_Close, after which addresses found through it must not be called.
void* DLL_Load(const char* name) {
  if (!name) {
    LOG_Error("Init of NULL dll name");
    return nullptr;
  }
  LOG_Message("Calling DLL %s", name);
  void* library = SYS_LoadLibrary(name);
  if (!library) {
    LOG_Error("Calling DLL %s", name);
    return nullptr;
  }
  return library;
}

bool DLL_GetFunction(void* library, void** out, const char* name) {
  if (!name) {
    LOG_Error("Call to empty string function in DLL");
    return false;
  }
  if (!library) {
    LOG_Error("Call with NULL handle of DLL function %s", name);
    return false;
  }
  if (!out) {
    LOG_Error("Variable function is NULL in dll call of %s", name);
    return false;
  }
  LOG_Message("Searching DLL function %s", name);
  *out = SYS_GetProcAddress(library, name);
  // A failed lookup has already overwritten *out with null, while the argument checks above return
  // with it untouched.
  if (!*out) {
    LOG_Error("Searching DLL function %s", name);
    return false;
  }
  return true;
}

bool DLL_Close(void* library) {
  if (!library) {
    LOG_Error("Close of NULL handle of DLL");
    return false;
  }
  SYS_FreeLibrary(library);
  LOG_Message("DLL closed!");
  return true;
}
