// Configuration file: reads and writes every setting of GBL_Config in the INI
// file ".\tavolen.cfg" of the working directory.
// Depends on: runtime (settings, globals), platform/ini.h.
#pragma once

// Path of the configuration file, as the program names it.
constexpr const char* CFG_FILE_NAME = ".\\tavolen.cfg";

// Reads every key with its default (missing file or keys give the defaults);
// always returns true. Called first thing by the program entry.
bool CFG_Load();
// Writes every key back in the fixed order. Called at start-up when Save is on.
void CFG_Save();
