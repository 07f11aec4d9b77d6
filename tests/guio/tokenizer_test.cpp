// GUIO character reader, tokenizer and number reader: the quirks that
// existing scripts depend on.
#include "guio/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every token up to the end of the text (a word cut by the end is not a token).
std::vector<std::string> Tokens(const std::string& text) {
  GUIO_Reader reader;
  GUIO_ReaderInit(&reader, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
  std::vector<std::string> tokens;
  while (GUIO_ReadToken(&reader) && tokens.size() < 100) tokens.emplace_back(reader.token);
  return tokens;
}

struct TokenCase {
  std::string text;
  std::vector<std::string> tokens;
};

TEST(GuioTokenizer, Cases) {
  const TokenCase cases[] = {
      {"Version 2.0;", {"Version", "2.0", ";"}},
      {"version\n2.0\n;", {"version", "2.0", ";"}},
      {"a , b;", {"a", ",", "b", ";"}},                     // one blank each side of a comma
      {"a  ,b;", {"a", "", "b", ";"}},                       // two blanks lose the comma
      {"x);", {"x", ";"}},                                   // bracket right after a word
      {"x );", {"x", ""}},                                   // a blank before it loses the ";"
      {"GUIO_End();", {"GUIO_End", ""}},
      {"GUIO_End ( ) ;", {"GUIO_End", ""}},
      {"GUIO_End(12.9);", {"GUIO_End", "12.9", ";"}},
      {"f(a,1.5,-2);", {"f", "a", ",", "1.5", ",", "-2", ";"}},
      {"[a]#b;", {"a", "#", "b", ";"}},
      {"ab/*c*/cd;", {"abcd", ";"}},                         // comments inside words
      {"ab//note\ncd;", {"abcd", ";"}},                      // a line comment eats its line end
      {"a/*/b;", {"ab", ";"}},                               // slash, star, slash is a whole comment
      {"a/**/b;", {"ab", ";"}},
      {"a/*x*//*y*/b;", {"ay*", ";"}},                       // a second comment right after is not one
      {"a/b;", {"a", ";"}},                                  // a lone slash drops the next character
      {"a//x\n//y\nb;", {"ab", ";"}},
      {"a\r\n,b;", {"a", "", "b", ";"}},                     // CR then LF count as two separators
      {std::string("a\0b;", 4), {"a", "", "b", ";"}},        // the zero character is a token of its own
      {"a/*never closed", {}},
      {"a\x01 b;", {}},                                      // a character 1 ends the text
      {"  ", {}},
  };
  for (const TokenCase& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << "text: " << c.text;
}

TEST(GuioTokenizer, LongWordsAreCutAt199Characters) {
  std::vector<std::string> tokens = Tokens(std::string(250, 'w') + ";x;");
  ASSERT_EQ(tokens.size(), 4u);
  EXPECT_EQ(tokens[0], std::string(199, 'w'));
  EXPECT_EQ(tokens[1], ";");
  EXPECT_EQ(tokens[2], "x");
}

struct NumberCase {
  const char* token;
  bool isNumber;
  int32_t milliseconds;
};

TEST(GuioNumbers, Cases) {
  const NumberCase cases[] = {
      {"1.5", true, 1500},  {"2.675", true, 2675}, {"0.7", true, 699},    {"2.3", true, 2299},
      {"1.25", true, 1250}, {"20.0", true, 20000}, {"-0.5", true, -500},  {"", true, 0},
      {"-", true, 0},       {"007", true, 7000},   {"5.", true, 5000},    {".5", true, 500},
      {"1.2.5", true, 12500}, {"19", true, 19000}, {"12a", false, 0},     {"1-2", false, 0},
      {"--1", false, 0},    {";", false, 0},       {"1,5", false, 0},     {"1e3", false, 0},
  };
  for (const NumberCase& c : cases) {
    float value = 12345.0f;
    EXPECT_EQ(GUIO_ReadNumber(c.token, &value), c.isNumber) << c.token;
    if (c.isNumber) {
      EXPECT_EQ(GUIO_Milliseconds(value), c.milliseconds) << c.token;
    }
  }
}

TEST(GuioNumbers, HugeValuesAreHeldToTheIntRange) {
  float value = 0;
  // The digits wrap like the 32-bit integer they accumulate in: (10^20 - 1) mod 2^32.
  ASSERT_TRUE(GUIO_ReadNumber("99999999999999999999", &value));
  EXPECT_EQ(value, 1661992959.0f);
  EXPECT_EQ(GUIO_Milliseconds(value), INT32_MAX);
  ASSERT_TRUE(GUIO_ReadNumber("2147483.0", &value));
  EXPECT_EQ(GUIO_Milliseconds(value * 1000.0f), INT32_MAX);
  EXPECT_EQ(GUIO_Milliseconds(-value * 1000.0f), INT32_MIN);
  EXPECT_EQ(GUIO_Truncate(-2.9), -2);
  EXPECT_EQ(GUIO_Truncate(2.9), 2);
}

}  // namespace
