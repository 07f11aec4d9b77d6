// INI profile functions with the Windows semantics the program relies on:
// case-insensitive section and key names, the first matching entry wins,
// decimal integers by their leading digits, the default when a key is missing,
// texts cut to the caller's buffer, and writes that keep every other line.
// Depends on: the C++ standard library only.
#pragma once
#include <cstdint>

// Reads a key as an integer: optional blanks and sign, then leading decimal
// digits (none gives 0). Returns `defaultValue` when the section or key is missing.
int SYS_GetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                             const char* fileName);
// Copies a key's text (or the default) into out, cut to size - 1 characters and
// always terminated. Surrounding blanks and one pair of matching quotes are
// removed. Returns the number of characters copied.
uint32_t SYS_GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                     char* out, uint32_t size, const char* fileName);
// Sets a key's value, adding the section (at the end of the file) or the key
// (after the section's last entry) when missing; creates the file when needed.
// Returns false when the file cannot be written.
bool SYS_WritePrivateProfileString(const char* section, const char* key, const char* value,
                                   const char* fileName);
