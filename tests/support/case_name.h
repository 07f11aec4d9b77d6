// Test helper: readable names for the cases of parameterised tests, so that
// ctest and --gtest_filter show "width_minus5" instead of "/12".
#pragma once
#include <string>

// `text` as a GoogleTest name: letters and digits kept, "-" before a digit
// read "minus", "+" read "plus", "/" read "slash", "%" read "percent", every
// other run of characters one "_"; "empty" for nothing.
std::string CaseName(const std::string& text);
// A number as the shortest decimal text ("0.03", "-10"), for CaseName.
std::string CaseNumber(double value);
