// Name comparison shared by the archive's entry names and the sequencer's
// public functions: equal ignoring the case of ASCII letters only, so that the
// result never depends on the process's locale.
// Depends on: nothing.
#pragma once

// True when two zero-terminated names are equal ignoring ASCII case.
bool NAME_EqualIgnoringCase(const char* a, const char* b);
