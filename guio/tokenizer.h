// GUIO script reading: the character reader that drops comments, the
// tokenizer with its fixed separator classes, and the number reader. Their
// quirks are part of the language (existing scripts depend on them): two
// blanks before a comma lose it, comments may stand inside words, 0.7 reads
// as 699 ms.
// Depends on: nothing.
#pragma once
#include <cstdint>

constexpr int GUIO_TOKEN_SIZE = 200;  // 199 characters and the terminator
constexpr int GUIO_END_MARK = 1;      // what the character reader gives at the end

// Reader state over one script text.
struct GUIO_Reader {
  const uint8_t* text;
  int length;
  int position;
  int pending;                   // a character put back by the tokenizer, or -1
  int pendingAt;                 // its offset in the text
  int tokenAt;                   // offset of the current token's first character (for messages)
  char token[GUIO_TOKEN_SIZE];   // the current token (longer words are cut)
};

// Starts reading `text` of `length` bytes.
void GUIO_ReaderInit(GUIO_Reader* reader, const uint8_t* text, int length);
// The next character with comments removed, or GUIO_END_MARK at the end (a
// character 1 in the text counts as the end too; so does an unclosed comment).
int GUIO_ReadChar(GUIO_Reader* reader);
// Reads the next token into reader->token; false when the text ends first.
bool GUIO_ReadToken(GUIO_Reader* reader);
// Reads a token as a number ("-" first, digits and points); false when it is not one.
bool GUIO_ReadNumber(const char* token, float* value);
// Whole milliseconds of a time in seconds: trunc(t × 1000), held to the int range.
int32_t GUIO_Milliseconds(float seconds);
// Line and column (both from 1) of byte `offset` of the text, for messages.
void GUIO_LineAndColumn(const GUIO_Reader* reader, int offset, int* line, int* column);
// A float truncated toward zero and held to the int range.
int32_t GUIO_Truncate(double value);
