// The one name comparison of the program: equal ignoring the case of ASCII
// letters only, so that the result never depends on the process's locale. The
// INI functions' sections and keys, archive entries, public functions, picture
// extensions, command-line options, T3D objects, texture files and the tools'
// names all compare through it.
// Depends on: nothing.
#pragma once

// True when two zero-terminated names are equal ignoring ASCII case.
bool NAME_EqualIgnoringCase(const char* a, const char* b);
