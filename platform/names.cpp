// Name comparison.
#include "platform/names.h"

// Compares byte by byte, folding A-Z to lower case, up to the first difference; neither pointer
// may be null.
bool NAME_EqualIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
    // x equals y here, so a zero means both names ended together.
    if (!x) return true;
  }
}
