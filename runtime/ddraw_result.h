// Result codes of the display calls (the DirectDraw values) and their names.
// The display layer stores the result of each call in VIDEO_LastResult; the log's
// video error line prints its name.
// Depends on: nothing.
#pragma once
#include <cstdint>

enum : int32_t {
  DD_OK = 0,
  DDERR_UNSUPPORTED = static_cast<int32_t>(0x80004001u),
  DDERR_GENERIC = static_cast<int32_t>(0x80004005u),
  DDERR_INVALIDPARAMS = static_cast<int32_t>(0x80070057u),
  DDERR_INVALIDCAPS = static_cast<int32_t>(0x88760064u),
  DDERR_INVALIDCLIPLIST = static_cast<int32_t>(0x8876006Eu),
  DDERR_INVALIDOBJECT = static_cast<int32_t>(0x88760082u),
  DDERR_INVALIDPIXELFORMAT = static_cast<int32_t>(0x88760091u),
  DDERR_INVALIDRECT = static_cast<int32_t>(0x88760096u),
  DDERR_NOALPHAHW = static_cast<int32_t>(0x887600B4u),
  DDERR_NOCLIPLIST = static_cast<int32_t>(0x887600CDu),
  DDERR_NOMIRRORHW = static_cast<int32_t>(0x887600FAu),
  DDERR_NORASTEROPHW = static_cast<int32_t>(0x88760118u),
  DDERR_NOROTATIONHW = static_cast<int32_t>(0x88760122u),
  DDERR_NOSTRETCHHW = static_cast<int32_t>(0x88760136u),
  DDERR_NOZBUFFERHW = static_cast<int32_t>(0x88760154u),
  DDERR_SURFACEBUSY = static_cast<int32_t>(0x887601AEu),
  DDERR_SURFACELOST = static_cast<int32_t>(0x887601C2u),
  DDERR_WASSTILLDRAWING = static_cast<int32_t>(0x8876021Cu),
  DDERR_NOBLTHW = static_cast<int32_t>(0x8876023Fu),
  DDERR_NODDROPSHW = static_cast<int32_t>(0x88760240u),
  DDERR_INVALIDSURFACETYPE = static_cast<int32_t>(0x88760250u),
};

// Result of the last display call; 0 (DD_OK) is success.
extern int32_t VIDEO_LastResult;

// Symbolic name of a result code, "Undefined" for codes outside the table.
const char* VIDEO_ErrorName(int32_t code);
