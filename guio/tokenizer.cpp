// GUIO script reading.
#include "guio/tokenizer.h"

#include <climits>
#include <cmath>

namespace {

// The tokenizer's character classes.
bool IsSkip(int c) { return c == '[' || c == ']' || c == '(' || c == ')' || c == ' '; }
// A zero byte counts as a separator too, and its token reads as an empty string.
bool IsSingle(int c) { return c == '#' || c == ';' || c == ',' || c == 0; }
bool IsLineEnd(int c) { return c == '\r' || c == '\n'; }

// The next byte of the text, or the end mark.
int RawChar(GUIO_Reader* reader) {
  // The position stays put here, so reading again at the end keeps giving the end mark.
  if (reader->position >= reader->length) return GUIO_END_MARK;
  return reader->text[reader->position++];
}

// Skips a block comment whose "/*" was just read: it ends at the first "/"
// that directly follows a "*" (the opening star counts).
void SkipBlockComment(GUIO_Reader* reader) {
  int c = '*';
  for (;;) {
    while (c != '*' && c != GUIO_END_MARK) c = RawChar(reader);
    if (c == GUIO_END_MARK) return;
    c = RawChar(reader);
    if (c == '/' || c == GUIO_END_MARK) return;
  }
}

// Handles what follows a "/" that was just read.
void SkipComment(GUIO_Reader* reader, bool* blockSkipped) {
  // A line comment takes its line end with it: "ab//x", a line feed and "cd" read as the one word
  // "abcd".
  int c = RawChar(reader);
  if (c == '/') {
    while (c != GUIO_END_MARK && !IsLineEnd(c)) c = RawChar(reader);
  } else if (c == '*' && !*blockSkipped) {
    *blockSkipped = true;
    SkipBlockComment(reader);
  }
  // Any other character is dropped together with the "/".
}

}  // namespace

void GUIO_ReaderInit(GUIO_Reader* reader, const uint8_t* text, int length) {
  reader->text = text;
  reader->length = text && length > 0 ? length : 0;
  reader->position = 0;
  reader->pending = -1;
  reader->pendingAt = 0;
  reader->tokenAt = 0;
  reader->token[0] = 0;
}

int GUIO_ReadChar(GUIO_Reader* reader) {
  int c = RawChar(reader);
  bool blockSkipped = false;
  while (c == '/') {
    SkipComment(reader, &blockSkipped);
    c = RawChar(reader);
  }
  return c;
}

bool GUIO_ReadToken(GUIO_Reader* reader) {
  char* token = reader->token;
  token[0] = 0;
  // Zero is a valid pending character, hence -1 for none and the test against >= 0.
  int c = reader->pending >= 0 ? reader->pending : GUIO_ReadChar(reader);
  reader->tokenAt = reader->pending >= 0 ? reader->pendingAt : reader->position - 1;
  reader->pending = -1;
  if (c == GUIO_END_MARK) {
    reader->tokenAt = reader->length;
    return false;
  }
  if (IsSingle(c)) {
    token[0] = static_cast<char>(c);
    token[1] = 0;
    return true;
  }
  while (IsSkip(c) || IsLineEnd(c)) {
    c = GUIO_ReadChar(reader);
    reader->tokenAt = reader->position - 1;
    if (c == GUIO_END_MARK) {
      reader->tokenAt = reader->length;
      return false;
    }
  }
  // In "a  ,b" the first blank ends "a", the second enters the loop above, and the comma is
  // consumed there. With one blank the comma comes first and is returned whole.
  if (IsSingle(c)) return true;  // lost after two separators: an empty token
  int length = 0;
  for (;;) {
    // Characters past the limit are still consumed, so a long word's tail does not become another
    // token.
    if (length < GUIO_TOKEN_SIZE - 1) token[length++] = static_cast<char>(c);
    c = GUIO_ReadChar(reader);
    if (c == GUIO_END_MARK) return false;
    if (IsSkip(c) || IsLineEnd(c)) break;
    if (IsSingle(c)) {
      reader->pending = c;
      reader->pendingAt = reader->position - 1;
      break;
    }
  }
  token[length] = 0;
  return true;
}

// The last point sets the scale: "1.2.5" collects 125 with one digit after that point, giving
// 12.5. An empty token reads as 0.
bool GUIO_ReadNumber(const char* token, float* value) {
  uint32_t digits = 0;  // wraps like the 32-bit integer it stands for
  int point = -1, i = 0;
  bool negative = token[0] == '-';
  if (negative) i = 1;
  for (; token[i]; ++i) {
    if (token[i] >= '0' && token[i] <= '9') digits = digits * 10 + static_cast<uint32_t>(token[i] - '0');
    else if (token[i] == '.') point = i;
    else return false;
  }
  double result = static_cast<int32_t>(digits);
  if (point >= 0)
    for (int k = i - point - 1; k > 0; --k) result *= static_cast<double>(0.1f);
  *value = static_cast<float>(negative ? -result : result);
  return true;
}

int32_t GUIO_Truncate(double value) {
  // NaN fails both range tests below and would reach the cast, which is undefined for it.
  if (!(value == value)) return 0;
  if (value <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  if (value >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(value);
}

// 0.7 is held as a float just under 0.7, so the product is about 699.99999 and truncates to 699.
int32_t GUIO_Milliseconds(float seconds) { return GUIO_Truncate(static_cast<double>(seconds) * 1000.0); }

void GUIO_LineAndColumn(const GUIO_Reader* reader, int offset, int* line, int* column) {
  *line = 1;
  *column = 1;
  for (int i = 0; i < offset && i < reader->length; ++i) {
    if (reader->text[i] == '\n') {
      ++*line;
      *column = 1;
    } else {
      ++*column;
    }
  }
}
