// The edit mode (`intro -edit [DIR]`): the production plays from a folder of
// loose files (the tree the build packs, with the module beside it) instead of
// the archive, without the setup dialog, and stays under the author's hands:
// pause, jumps by beat and bar with the music following to the sample, the
// control channel on standard input and output, reloads when a file of the
// folder changes, the timeline overlay (Tab) and the per-entry profile (F8).
// Depends on: guio, music, profile, scenes (through the production), runtime.
#pragma once
#include <cstdint>
#include <string>

// The edit mode is on (from the command line's -edit, set by the start-up).
extern bool EDIT_On;

// Turns the edit mode on for `folder` ("" for the default: build/assets, else
// ../assets) with its settings: no dialog, a window, no archive. Called by the
// start-up after the command line.
void EDIT_Configure(const std::string& folder);
// Copies the folder (and the module) into a working copy that the engine
// reads, so that a file being written never reaches it half done, and makes
// it the working folder. False, with the reason on standard error, when the
// folder or the module cannot be found. Called by the start-up after the log.
bool EDIT_Prepare();
// The script the production loads in the edit mode: the folder's only .tgf,
// else `fallback`.
std::string EDIT_ScriptName(const char* fallback);
// Plays the loaded timeline under the author's control until quit (in place
// of GUIO_Run); then removes the working copy.
void EDIT_Run(const char* scriptName);
// A key released in the window; true when the edit mode used it.
bool EDIT_KeyReleased(uint32_t key);
