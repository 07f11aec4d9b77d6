// Command-line options.
#include "shell/cmdline.h"
#include "runtime/settings.h"
#include "platform/names.h"

#include <string>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Turns the words of a command line into settings. CMD_SplitCommandLine cuts the line into words,
// CMD_Parse writes what they ask for into GBL_Config and a few globals, and CMD_Check then walks
// the same words, changes no setting and reports those that cannot work. Both walks must step over
// the same words, such as the value after -width or the folder after -edit, or the check would
// report on other words than those applied. The two switch tables serve both walks; an option
// handled outside them has to be added to each.
bool Is(const char* word, const char* option) { return NAME_EqualIgnoringCase(word, option); }

bool IsAnyOf(const char* word, std::initializer_list<const char*> options) {
  for (const char* option : options)
    if (Is(word, option)) return true;
  return false;
}

// Switches "-noX" / "-X" and the setting each sets.
struct Switch {
  const char* off;
  const char* on;
  int32_t TConfig::*setting;
};

// In the order the options are tried.
const Switch kLeadingSwitches[] = {
    {"-noloop", "-loop", &TConfig::Looped},
    {"-nosound", "-sound", &TConfig::Sound},
    {"-windowed", "-fullscreen", &TConfig::FullScreen},
};
const Switch kTrailingSwitches[] = {
    {"-nologs", "-logs", &TConfig::Logs},
    {"-nommx", "-mmx", &TConfig::MMX},
    {"-nofps", "-fps", &TConfig::Fps},
    {"-nomenu", "-menu", &TConfig::Menu},
    {"-noprofile", "-profile", &TConfig::Profile},
};

// Stops at the first match and returns whether the word was used up. Words are applied in order,
// so the last of "-loop -noloop" wins and Looped ends as 0.
bool ApplySwitch(const char* word, const Switch* switches, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (Is(word, switches[i].off)) { GBL_Config.*switches[i].setting = 0; return true; }
    if (Is(word, switches[i].on)) { GBL_Config.*switches[i].setting = 1; return true; }
  }
  return false;
}

// Applies a value option; false when `word` is not one.
bool ApplyValue(const char* word, const char* value) {
  TConfig& cfg = GBL_Config;
  if (Is(word, "-width")) cfg.DefaultWidth = CMD_ReadInteger(value);
  else if (Is(word, "-height")) cfg.DefaultHeight = CMD_ReadInteger(value);
  else if (Is(word, "-bpp")) cfg.DefaultBpp = static_cast<uint8_t>(CMD_ReadInteger(value));
  else if (Is(word, "-music")) {
    // The setting holds 255 characters; a longer name is cut.
    std::strncpy(cfg.Music, value, sizeof(cfg.Music) - 1);
    // strncpy adds no terminator when the value fills the space it was given, so the last byte is
    // set by hand.
    cfg.Music[sizeof(cfg.Music) - 1] = 0;
  } else if (Is(word, "-priority")) cfg.Priority = CMD_ReadInteger(value);
  else return false;
  return true;
}

// CMD_Parse takes the next word as a value on this answer alone and ignores what ApplyValue
// returns, so this list and the branches there must name the same options.
bool IsValueOption(const char* word) {
  return IsAnyOf(word, {"-width", "-height", "-bpp", "-music", "-priority"});
}

}  // namespace

namespace {

// A whole number in [low, high] written with digits only; false otherwise.
bool WholeNumberIn(const char* text, long low, long high) {
  // Nine digits at most keep the sum at 999999999 or less, which fits a 32-bit long, so the loop
  // cannot overflow. Signs and blanks fail the digit test: "+5" is refused.
  if (!*text || std::strlen(text) > 9) return false;
  long value = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + (*c - '0');
  }
  return value >= low && value <= high;
}

// Why `value` cannot work for the value option `word`; "" when it can.
std::string RefusedValue(const char* word, const char* value) {
  auto quoted = [&] { return std::string(" (got \"") + value + "\")"; };
  if ((Is(word, "-width") || Is(word, "-height")) && !WholeNumberIn(value, 1, 16384))
    return std::string(word) + " needs a whole number of pixels from 1 to 16384" + quoted();
  if (Is(word, "-bpp") && !(WholeNumberIn(value, 8, 8) || WholeNumberIn(value, 15, 16) ||
                            WholeNumberIn(value, 24, 24) || WholeNumberIn(value, 32, 32)))
    return std::string(word) + " needs 8, 15, 16, 24 or 32 bits per pixel" + quoted();
  if (Is(word, "-priority") && !WholeNumberIn(value, 0, 5)) return std::string(word) + " needs 0 to 5" + quoted();
  if (Is(word, "-music") && !*value) return std::string(word) + " needs a file name";
  return "";
}

bool IsSwitch(const char* word) {
  for (const Switch& s : kLeadingSwitches)
    if (Is(word, s.off) || Is(word, s.on)) return true;
  for (const Switch& s : kTrailingSwitches)
    if (Is(word, s.off) || Is(word, s.on)) return true;
  return IsAnyOf(word, {"-scaled", "-noscaled", "-gay"});
}

}  // namespace

CMD_Problems CMD_Check(int count, char** arguments) {
  CMD_Problems problems;
  for (int i = 1; i < count; ++i) {
    const char* word = arguments[i];
    if (IsValueOption(word)) {
      if (i + 1 >= count) {
        if (problems.refused.empty()) problems.refused = std::string(word) + " needs a value";
        break;
      }
      // The value is stepped over even when a refusal is already held, which keeps this walk in
      // step with CMD_Parse. The first refusal is the one kept. In "-width -loop" the word -loop
      // is taken as the width and refused.
      std::string refused = RefusedValue(word, arguments[++i]);
      if (problems.refused.empty()) problems.refused = refused;
    } else if (Is(word, "-edit")) {
      if (i + 1 < count && arguments[i + 1][0] != '-') ++i;  // its folder
    } else if (!IsSwitch(word)) {
      problems.ignored.push_back(word);
    }
  }
  return problems;
}

// Stops at the first character that is not a digit: "12abc" gives 12 and "abc" gives 0. The sum is
// kept unsigned so that a long number wraps instead of overflowing a signed type: 4294967297 gives
// 1.
int CMD_ReadInteger(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  uint32_t value = 0;
  while (*text >= '0' && *text <= '9') value = value * 10u + static_cast<uint32_t>(*text++ - '0');
  return static_cast<int>(negative ? 0u - value : value);
}

// The entries point into `line`, which must be writable and outlive them. With a null line or no
// room nothing is written; an empty line still gives a count of 1, with an empty entry 0.
int CMD_SplitCommandLine(char* line, char** arguments, int capacity) {
  if (!line || capacity < 1) return 0;
  char* p = line;
  if (*p == '"') {
    arguments[0] = ++p;
    while (*p && *p != '"') ++p;
  } else {
    arguments[0] = p;
    while (*p && *p != ' ') ++p;
  }
  if (*p) *p++ = 0;
  int count = 1;
  while (*p) {
    while (*p == ' ') ++p;
    if (!*p) break;
    char* word = p;
    while (*p && *p != ' ') ++p;
    if (*p) *p++ = 0;
    if (count < capacity) arguments[count++] = word;
  }
  return count;
}

bool CMD_Edit = false;
std::string CMD_EditFolder;

int CMD_Parse(int count, char** arguments) {
  TConfig& cfg = GBL_Config;  for (int i = 1; i < count; ++i) {
    const char* word = arguments[i];
    // Help and information words return at once, and settings from the words before them stay
    // applied. A word taken as a value is not tested here, so "-music -help" names a file.
    if (IsAnyOf(word, {"-?", "-h", "-help", "-ayuda", "/?", "/h", "/help", "/ayuda"})) return CMD_HELP;
    if (IsAnyOf(word, {"-info", "/info"})) return CMD_INFO;
    if (ApplySwitch(word, kLeadingSwitches, std::size(kLeadingSwitches))) continue;
    if (IsValueOption(word)) {
      if (i + 1 >= count) break;  // no value follows: ignored
      ApplyValue(word, arguments[++i]);
      continue;
    }
    if (ApplySwitch(word, kTrailingSwitches, std::size(kTrailingSwitches))) continue;
    if (Is(word, "-scaled")) cfg.FixedScaled = 1;
    else if (Is(word, "-noscaled")) cfg.FixedScaled = 0;
    else if (Is(word, "-gay")) GBL_AltScrollText = true;
    else if (Is(word, "-edit")) {
      // The edit mode, with the folder to play when one follows.
      CMD_Edit = true;
      // "-edit demo" takes demo as the folder, while "-edit -loop" leaves -loop to be read as a
      // switch.
      if (i + 1 < count && arguments[i + 1][0] != '-') CMD_EditFolder = arguments[++i];
    }
  }
  return CMD_RUN;
}

const char* CMD_HelpText() {
  return "Comand line parameters:\n\r"
         " -nosound | sound\n\r"
         " -fullscreen | windowed\n\r"
         " -scaled | noscaled\n\r"
         " -width [Value]\n\r"
         " -height [Value]\n\r"
         " -bpp [\"8\"/15/16/24/32]\n\r"
         " -noloop | loop\n\r"
         " -music [FileName]\n\r"
         " -nologs | logs\n\r"
         " -nommx | mmx\n\r"
         " -nofps | fps\n\r"
         " -noprofile | profile\n\r"
         " -priority [0..5]\n\r"
         " -nomenu | menu (needs tavolen.dll)\n\r"
         " \n\r"
         " This Help Dialog [- | /][?/h/help/ayuda]\n\r"
         " Information Dialog [- | /][info]\n\r"
         "\n\r"
         " Case Insensitive!\n\r";
}

const char* CMD_InfoText() {
  return "Dunor-3 Intro by Talorvex\n\r"
         "\n\r"
         " Code: Talorvex coding team\n\r"
         " Graphics: Talorvex graphics team\n\r"
         " Music: Talorvex music team\n\r"
         "\n\r"
         " Contact: talorvex@talorvex.org\n\r"
         " Web page: http://www.talorvex.org\n\r";
}
