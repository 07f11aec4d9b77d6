// A tiny ProTracker ("M.K.") module writer: one pattern, four channels and one
// looped square-wave sample. The tests and the stand-in data use it, since no
// Debian package ships a tracker module.
// Depends on: the C++ standard library only.
#pragma once
#include <string>
#include <vector>

// One filled cell of the pattern: row 0-63, channel 0-3, Amiga period (0 for no
// note), effect 0-15 and its parameter. A note always plays sample 1.
struct MODW_Cell {
  int row, channel, period, effect, parameter;
};

// The bytes of a module named `title` whose single pattern holds `cells`.
std::string MODW_Build(const std::string& title, const std::vector<MODW_Cell>& cells);
