// Names of parameterised test cases.
#include "tests/support/case_name.h"

#include <cctype>
#include <cstdio>

std::string CaseName(const std::string& text) {
  std::string name;
  auto separate = [&name] {
    // Adds "_" only after another character, so runs collapse to one and no name begins with it.
    if (!name.empty() && name.back() != '_') name += '_';
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool digitFollows = i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]));
    if (std::isalnum(c)) {
      name += static_cast<char>(c);
    } else if (c == '-' && digitFollows) {
      // "width -5": the space gives "width_", no second "_" is added, and the result is
      // "width_minus5".
      separate();
      name += "minus";
    } else if (c == '+' || c == '/' || c == '%') {
      separate();
      // Only the slash brings its own "_": "a/b" becomes "a_slash_b", but "+1" becomes "plus1".
      name += c == '+' ? "plus" : c == '/' ? "slash_" : "percent";
    } else {
      separate();
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  if (!name.empty() && name.front() == '_') name.erase(0, 1);
  return name.empty() ? "empty" : name;
}

std::string CaseNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", value);
  return text;
}
