// Command line: splitting the Windows-style command line into the argument
// array, the option parser, and the texts of the help and information boxes.
// Depends on: runtime/settings.h, platform/names.h.
#pragma once
#include <string>
#include <vector>

constexpr int CMD_MAX_ARGUMENTS = 50;  // entry 0 is the program path

enum CMD_Result { CMD_HELP = 0, CMD_RUN = 1, CMD_INFO = 2 };

// Cuts `commandLine` in place: entry 0 is the program path between the opening
// double quote and the next one (up to the first blank when it is not quoted),
// then one entry per run of non-blank characters. Words past the array's 50
// entries are dropped. Returns the count. Called by the program entry.
int CMD_SplitCommandLine(char* commandLine, char** arguments, int capacity);
// Applies the options to GBL_Config (and GBL_AltScrollText) in order; returns
// CMD_HELP or CMD_INFO at the first help or information word, else CMD_RUN.
int CMD_Parse(int count, char** arguments);
// -edit [DIR]: the edit mode was asked for, with its folder ("" for the default).
extern bool CMD_Edit;
extern std::string CMD_EditFolder;
// What CMD_Check finds in a command line that CMD_Parse runs with.
struct CMD_Problems {
  std::string refused;                // a value that cannot work; empty when none
  std::vector<std::string> ignored;   // words that match no option (CMD_Parse skips them)
};
// Looks over the words CMD_Parse applies, without changing any setting: a
// width or height that is not a whole number from 1 to 16384, a depth other
// than 8, 15, 16, 24 or 32, a priority outside 0-5, a value option with no
// value, and the words that match nothing. Called by the program entry after
// CMD_Parse gave CMD_RUN.
CMD_Problems CMD_Check(int count, char** arguments);
// Reads a decimal integer as the options do: blanks, sign, leading digits; 0 otherwise.
int CMD_ReadInteger(const char* text);
// Text of the help box.
const char* CMD_HelpText();
// Text of the information (credits) box.
const char* CMD_InfoText();
