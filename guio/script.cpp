// GUIO script parser.
#include "guio/script.h"
#include "guio/timeline.h"
#include "guio/tokenizer.h"
#include "runtime/file.h"
#include "runtime/log.h"
#include "runtime/mem.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void ExitAtOnce(const char*) { std::_Exit(0); }

struct State {
  uint8_t* scriptText = nullptr;
  int scriptLength = 0;
  char scriptName[256] = "script";  // the file being parsed, for messages
  bool strict = false;              // unknown statements and names are errors
  int errorPosition = -1;
  GUIO_FatalHandler fatalHandler = ExitAtOnce;
  const GUIO_Reader* current = nullptr;  // the reader being parsed, for messages
  const GUIO_Reader* activeReader = nullptr;
};
State g;

// Where the last error of a parse stood (the reader's position), for the edit mode.
void NoteErrorPosition() { g.errorPosition = g.activeReader ? g.activeReader->position : -1; }

// Logs where the current token stands, as the reason of the error that follows.
void LogPlace(const GUIO_Reader* reader) {
  int line = 0, column = 0;
  GUIO_LineAndColumn(reader, reader->tokenAt, &line, &column);
  LOG_Reason("%s:%i:%i", g.scriptName, line, column);
}

// Reports a fatal statement error and hands over to the fatal handler.
bool Fatal(const char* format, ...) LOG_PRINTF(1, 2);
bool Fatal(const char* format, ...) {
  char message[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof(message), format, args);
  va_end(args);
  NoteErrorPosition();
  if (g.current) LogPlace(g.current);
  LOG_Error("%s", message);
  g.fatalHandler(message);
  return false;
}

// The next token; the end of the text is fatal.
bool Next(GUIO_Reader* reader) { return GUIO_ReadToken(reader) || Fatal("GUIOv2.0 Parse File"); }

// The next token must be `separator` ("," or ";").
bool Expect(GUIO_Reader* reader, const char* separator) {
  if (!Next(reader)) return false;
  if (std::strcmp(reader->token, separator) == 0) return true;
  return Fatal("Expecting \"%s\" at %s", separator, reader->token);
}

// The next token read as a number.
bool Number(GUIO_Reader* reader, float* value) {
  if (!Next(reader)) return false;
  return GUIO_ReadNumber(reader->token, value) || Fatal("Expecting number in %s", reader->token);
}

// The function a statement names; a name nobody registered is an error
// (it would play "NOTHING" where the author meant a scene).
bool Registered(const char* name) {
  if (!g.strict) return true;
  const PublicFunction* found = GUIO_FindPublicFunction(name);
  return found != GUIO_FindPublicFunction(nullptr) || GUIO_SameName(name, found->name) ||
         Fatal("No public function named \"%s\" (the registered ones are listed with guio dump)", name);
}

// name "," then the numbers, separated by commas, then ";".
bool Arguments(GUIO_Reader* reader, char* name, float* values, int count) {
  if (!Next(reader)) return false;
  std::memcpy(name, reader->token, GUIO_TOKEN_SIZE);
  int nameAt = reader->tokenAt;
  for (int i = 0; i < count; ++i)
    if (!Expect(reader, ",") || !Number(reader, &values[i])) return false;
  if (!Expect(reader, ";")) return false;
  reader->tokenAt = nameAt;  // an unknown name is reported where it stands
  return Registered(name);
}

bool BaseSequence(GUIO_Reader* reader) {
  char name[GUIO_TOKEN_SIZE];
  float v[3];
  if (!Arguments(reader, name, v, 3)) return false;
  LOG_Message("GUIO_AppendBaseSequence ( %s , %3.3f , %3.3f , %3.3f );", name, v[0], v[1], v[2]);
  GUIO_Entry entry = GUIO_AppendBase(GUIO_FindPublicFunction(name)->callback, GUIO_Milliseconds(v[0]),
                                     GUIO_Milliseconds(v[1]), GUIO_Milliseconds(v[2]));
  LOG_Message("GUIOv2 Base Append [%d][%d]", entry.start, entry.end);
  return true;
}

bool LayerSequence(GUIO_Reader* reader) {
  char name[GUIO_TOKEN_SIZE];
  float v[5];
  if (!Arguments(reader, name, v, 5)) return false;
  auto layer = static_cast<uint32_t>(GUIO_Truncate(v[0]));
  LOG_Message("GUIO_InsertLayerSequence ( %s , %d , %3.3f , %3.3f , %3.3f , %3.3f );", name,
              static_cast<int32_t>(layer), v[1], v[2], v[3], v[4]);
  GUIO_Entry entry = GUIO_InsertLayerEntry(GUIO_FindPublicFunction(name)->callback, layer, GUIO_Milliseconds(v[1]),
                                           GUIO_Milliseconds(v[2]), GUIO_Milliseconds(v[3]),
                                           GUIO_Milliseconds(v[4]));
  LOG_Message("GUIOv2 Layer Append [%d][%d]", entry.start, entry.end);
  return true;
}

bool Action(GUIO_Reader* reader) {
  char name[GUIO_TOKEN_SIZE];
  float t;
  if (!Arguments(reader, name, &t, 1)) return false;
  LOG_Message("GUIO_InsertAction  ( %s , %3.3f );", name, t);
  GUIO_InsertActionEntry(GUIO_FindPublicFunction(name)->callback, GUIO_Milliseconds(t));
  LOG_Message("GUIOv2 Action Inserted");
  return true;
}

// "Version" "2.0" ";"; errors here end the load without being fatal.
bool VersionLine(GUIO_Reader* reader) {
  if (!Next(reader)) return false;
  if (!GUIO_SameName(reader->token, "Version")) {
    NoteErrorPosition();
    LogPlace(reader);
    LOG_Error("GUIOv2.0 Can't get version File");
    return false;
  }
  if (!Next(reader)) return false;
  if (std::strcmp(reader->token, "2.0") != 0) {
    NoteErrorPosition();
    LogPlace(reader);
    LOG_Error("GUIOv2.0 Unsuported version File");
    return false;
  }
  if (!Next(reader)) return false;
  if (std::strcmp(reader->token, ";") != 0) {
    NoteErrorPosition();
    LogPlace(reader);
    LOG_Error("GUIOv2.0 Expecting \";\" at %s", reader->token);
    return false;
  }
  return true;
}

// A word written like a statement ("GUIO_" and more) that is none: a
// misspelt keyword would otherwise drop its statement silently. Other stray
// words and "#" are skipped as ever.
bool IsStatementLike(const char* token) {
  const char* prefix = "guio_";
  for (int i = 0; i < 5; ++i)
    if (std::tolower(static_cast<unsigned char>(token[i])) != prefix[i]) return false;
  return token[5] != 0;
}

// Statements until "GUIO_End", then the start offset in whole seconds.
bool Statements(GUIO_Reader* reader) {
  for (;;) {
    if (!Next(reader)) return false;
    const char* token = reader->token;
    bool ok = true;
    if (GUIO_SameName(token, "GUIO_End")) {
      float seconds;
      if (!Number(reader, &seconds)) return false;
      int64_t offset = static_cast<int64_t>(GUIO_Truncate(seconds)) * 1000;
      GUIO_SetStartOffset(static_cast<int32_t>(offset < INT32_MIN ? INT32_MIN : offset > INT32_MAX ? INT32_MAX : offset));
      return true;
    }
    if (GUIO_SameName(token, "GUIO_AppendBaseSequence") || GUIO_SameName(token, "GUIO_AppendSequence"))
      ok = BaseSequence(reader);
    else if (GUIO_SameName(token, "GUIO_InsertLayerSequence") || GUIO_SameName(token, "GUIO_InsertLayer"))
      ok = LayerSequence(reader);
    else if (GUIO_SameName(token, "GUIO_InsertAction"))
      ok = Action(reader);
    else if (g.strict && IsStatementLike(token))
      ok = Fatal("Unknown statement %s (GUIO_AppendBaseSequence, GUIO_InsertLayerSequence, GUIO_InsertAction "
                 "or GUIO_End)",
                 token);
    if (!ok) return false;
  }
}

}  // namespace

bool GUIO_ParseScript(const char* text, int length) {
  GUIO_Reader reader;
  GUIO_ReaderInit(&reader, reinterpret_cast<const uint8_t*>(text), length);
  g.current = &reader;
  g.activeReader = &reader;
  g.errorPosition = -1;
  bool ok = VersionLine(&reader) && Statements(&reader);
  g.current = nullptr;
  g.activeReader = nullptr;
  return ok;
}

int GUIO_LastErrorPosition() { return g.errorPosition; }

bool GUIO_LoadScript(const char* fileName) {
  GUIO_FreeScript();
  std::snprintf(g.scriptName, sizeof(g.scriptName), "%s", fileName ? fileName : "script");
  FileHandle file = nullptr;
  if (!fileName || !FILE_Open(&file, fileName, "rt")) {
    LOG_Error("Can't load GUIO File %s", fileName ? fileName : "");
    return false;
  }
  int size = FILE_Size(file);
  if (size > 0 && (g.scriptText = static_cast<uint8_t*>(GetMem(static_cast<uint32_t>(size))))) {
    std::memset(g.scriptText, 0, static_cast<size_t>(size));
    FILE_Read(g.scriptText, 1, size, file);
    g.scriptLength = size;
  }
  FILE_Close(file);
  return GUIO_ParseScript(reinterpret_cast<const char*>(g.scriptText), g.scriptLength);
}

void GUIO_SetStrict(bool on) { g.strict = on; }

void GUIO_SetFatalHandler(GUIO_FatalHandler handler) { g.fatalHandler = handler ? handler : ExitAtOnce; }

void GUIO_FreeScript() {
  if (g.scriptText) FreeMem(g.scriptText);
  g.scriptText = nullptr;
  g.scriptLength = 0;
}
