// Configuration file: reads and writes every setting of GBL_Config in the INI
// file ".\tavolen.cfg" of the working directory. The keys, their sections,
// defaults and order live in one table, CFG_KEYS, that CFG_Load, CFG_Save and
// the tests read. Texts are kept as written: a text that nothing changed since
// CFG_Load is written back exactly as it stood in the file (quotes, blanks
// and length included), and a changed text is quoted when it needs it to read
// back the same.
// Depends on: runtime (settings, globals, log), platform/ini.h.
#pragma once
#include <cstddef>
#include <cstdint>

// Path of the configuration file, as the program names it.
constexpr const char* CFG_FILE_NAME = ".\\tavolen.cfg";

// The warning that CFG_Save writes first.
constexpr const char* CFG_WARNING_SECTION = "00 Touching This File Is Very Dangerous 00";
constexpr const char* CFG_WARNING_KEY = "Do it At your own risk!";
constexpr const char* CFG_WARNING_VALUE = "Make a backup of this file before touch anything";

// What a row of the table holds.
enum CFG_Kind : uint8_t {
  CFG_BOOL,          // int32_t field, 0 or 1 (any non-zero number reads as 1)
  CFG_INT,           // int32_t field
  CFG_BYTE,          // uint8_t field, the low 8 bits of the number
  CFG_TEXT,          // char field of `capacity` bytes, terminator included
  CFG_SCREEN_COUNT,  // DefaultScreenCount: read before the list, written after it
  CFG_SCREEN_LIST,   // the screen list: three keys per entry, the index appended
};

// One setting: where it lives in the file and in GBL_Config, and its default.
struct CFG_Key {
  const char* section;
  const char* name;          // the key; for the screen list, null (see CFG_SCREEN_LIST_KEYS)
  CFG_Kind kind;
  bool readFirst;            // read before every other key (Save)
  int32_t defaultNumber;     // numbers
  const char* defaultText;   // texts
  size_t offset;             // of the field in TConfig
  uint32_t capacity;         // text fields: bytes, terminator included
};

// The settings in the order of the file: [screen], the screen list, [config],
// [pctriangle], and Save. CFG_Load reads the readFirst row, then the others in
// this order; CFG_Save writes the warning, then the rows in this order with
// DefaultScreenCount after the list.
extern const CFG_Key CFG_KEYS[];
extern const int CFG_KEY_COUNT;
// The three keys of a screen list entry, each followed by the entry's index
// in decimal; their defaults are DefaultWidth, DefaultHeight and DefaultBpp.
extern const char* const CFG_SCREEN_LIST_KEYS[3];

// Reads every key with its default (missing file or keys give the defaults);
// always returns true. Called first thing by the program entry.
bool CFG_Load();
// Gives every setting its default without reading the file (the capture
// program, whose frames must not depend on a user's file).
void CFG_LoadDefaults();
// Writes every key back in the fixed order, in one replacement of the file.
// A failure leaves the old file as it was and is logged with its reason.
// Called at start-up when Save is on.
void CFG_Save();
