// The last display result, the names of the result codes and the video error line.
#include "video/ddraw_result.h"

#include <cstdarg>

// Turns the result of the last display call into a named line in the log. Callers store the code
// in VIDEO_LastResult first; LOG_VideoError then reads it, looks its name up in the table and
// hands name, format and arguments to the log. Reporting does not reset the code.
int32_t VIDEO_LastResult = DD_OK;

namespace {

struct NamedCode {
  int32_t code;
  const char* name;
};

constexpr NamedCode kNames[] = {
    {DD_OK, "DD_OK"},
    {DDERR_UNSUPPORTED, "DDERR_UNSUPPORTED"},
    {DDERR_GENERIC, "DDERR_GENERIC"},
    {DDERR_INVALIDPARAMS, "DDERR_INVALIDPARAMS"},
    {DDERR_INVALIDCAPS, "DDERR_INVALIDCAPS"},
    {DDERR_INVALIDCLIPLIST, "DDERR_INVALIDCLIPLIST"},
    {DDERR_INVALIDOBJECT, "DDERR_INVALIDOBJECT"},
    {DDERR_INVALIDPIXELFORMAT, "DDERR_INVALIDPIXELFORMAT"},
    {DDERR_INVALIDRECT, "DDERR_INVALIDRECT"},
    {DDERR_NOALPHAHW, "DDERR_NOALPHAHW"},
    {DDERR_NOCLIPLIST, "DDERR_NOCLIPLIST"},
    {DDERR_NOMIRRORHW, "DDERR_NOMIRRORHW"},
    {DDERR_NORASTEROPHW, "DDERR_NORASTEROPHW"},
    {DDERR_NOROTATIONHW, "DDERR_NOROTATIONHW"},
    {DDERR_NOSTRETCHHW, "DDERR_NOSTRETCHHW"},
    {DDERR_NOZBUFFERHW, "DDERR_NOZBUFFERHW"},
    {DDERR_SURFACEBUSY, "DDERR_SURFACEBUSY"},
    {DDERR_SURFACELOST, "DDERR_SURFACELOST"},
    {DDERR_WASSTILLDRAWING, "DDERR_WASSTILLDRAWING"},
    {DDERR_NOBLTHW, "DDERR_NOBLTHW"},
    {DDERR_NODDROPSHW, "DDERR_NODDROPSHW"},
    {DDERR_INVALIDSURFACETYPE, "DDERR_INVALIDSURFACETYPE"},
};

}  // namespace

const char* VIDEO_ErrorName(int32_t code) {
  for (const NamedCode& entry : kNames)
    if (entry.code == code) return entry.name;
  // Unlisted codes still give printable text, so callers need no null check.
  return "Undefined";
}

bool LOG_VideoError(const char* format, ...) {
  if (VIDEO_LastResult == DD_OK) return false;
  va_list args;
  va_start(args, format);
  // The log has to use args within this call, as va_end ends its life.
  LOG_NamedError(VIDEO_ErrorName(VIDEO_LastResult), format, args);
  va_end(args);
  return true;
}
