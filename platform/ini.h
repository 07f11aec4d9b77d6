// INI profile functions with the Windows semantics the program relies on:
// case-insensitive section and key names, the first matching entry wins,
// decimal integers by their leading digits, the default when a key is missing,
// texts cut to the caller's buffer, and writes that keep every other line and
// replace the file only by a complete new copy.
// Depends on: platform/names.h.
#pragma once
#include <cstdint>
#include <string>

// Reads a key as an integer: optional blanks and sign, then leading decimal
// digits (none gives 0). Returns `defaultValue` when the section or key is missing.
int SYS_GetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                             const char* fileName);
// Copies a key's text (or the default) into out, cut to size - 1 characters and
// always terminated. Surrounding blanks and one pair of matching quotes are
// removed. Returns the number of characters copied.
uint32_t SYS_GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                     char* out, uint32_t size, const char* fileName);
// The key's text as the file holds it after the '=' (surrounding blanks
// removed, quotes kept), whatever its length; false when the key is missing.
// The configuration keeps it to write an unchanged value back as it stood.
bool SYS_GetPrivateProfileRaw(const char* section, const char* key, std::string* raw, const char* fileName);
// Sets a key's value, adding the section (at the end of the file) or the key
// (after the section's last entry) when missing; creates the file when needed.
// Returns false when the file cannot be written (SYS_ProfileError says why).
bool SYS_WritePrivateProfileString(const char* section, const char* key, const char* value,
                                   const char* fileName);

// One key to set by SYS_WritePrivateProfileStrings.
struct SYS_ProfileWrite {
  const char* section;
  const char* key;
  const char* value;
};
// Sets the keys in order, each as SYS_WritePrivateProfileString would, and
// writes the file once (not at all when it already holds them all as set). The file is replaced only by a complete new copy: on
// failure the temporary copy is removed, the old file stays as it was, and
// the result is false (SYS_ProfileError says why).
// The keys are found through an index of the file's names, in one pass.
bool SYS_WritePrivateProfileStrings(const SYS_ProfileWrite* writes, int count, const char* fileName);
// The same file made the plain way: each key looked for line by line and set
// before the next is (the reference the one-pass write is held to).
bool SYS_WritePrivateProfileStringsOneByOne(const SYS_ProfileWrite* writes, int count, const char* fileName);
// Why the last failed write failed ("cannot write tavolen.cfg.new: No space
// left on device"); empty after a write that succeeded.
const char* SYS_ProfileError();
// Reads `fileName` once; the look-ups that follow (until
// SYS_ProfileReadsEnd) answer from that reading. The configuration's load
// wraps its few dozen reads in it. Writes in between are not seen.
void SYS_ProfileReadsBegin(const char* fileName);
void SYS_ProfileReadsEnd();
// Whether a write waits for the new copy to reach the disk (fsync) before it
// replaces the file: on by default; the fuzz target turns it off.
void SYS_SetProfileWritesDurable(bool on);
