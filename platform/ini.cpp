// INI profile functions: the whole file is read for each call (the program
// touches its configuration a few dozen times at start-up only).
#include "platform/ini.h"
#include "platform/names.h"
#include "platform/files.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct IniFile {
  std::vector<std::string> lines;  // as read up to each line feed: a carriage return stays
  bool crlf = false;               // the first line ends with CR LF: new lines do too
  bool lastLineOpen = false;       // the file's last line has no line feed: it keeps none
  int readError = 0;               // errno when the file is there but cannot be read
};

// One line of a file read once: a section header, an entry or neither.
struct ParsedLine {
  enum Kind { kOther, kSection, kEntry } kind = kOther;
  std::string name;   // section or key, trimmed
  std::string value;  // the entry's value, trimmed
};

// A file read and parsed once for a run of look-ups (SYS_ProfileReadsBegin).
struct CachedFile {
  bool active = false;
  std::string path;
  std::vector<ParsedLine> lines;
};
struct State {
  CachedFile cached;
  // Writes fsync the new copy before it replaces the file (off only for fuzzing).
  bool durableWrites = true;
  std::string lastError;
};
State g;


std::string NativePath(const char* fileName) {
  std::string path = fileName ? fileName : "";
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

IniFile ReadIni(const char* fileName) {
  IniFile ini;
  std::string path = NativePath(fileName);
  // Only a regular file is read: a FIFO named here would block the start.
  std::string reason;
  std::FILE* file = FILES_Open(path.c_str(), "rb", &reason);
  if (!file) {
    if (access(path.c_str(), F_OK) == 0) ini.readError = errno && errno != ENOENT ? errno : EIO;
    return ini;
  }
  std::string text;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, got);
  if (std::ferror(file)) ini.readError = errno ? errno : EIO;
  std::fclose(file);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      ini.lines.push_back(text.substr(start));
      ini.lastLineOpen = true;
      break;
    }
    ini.lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (!ini.lines.empty()) ini.crlf = !ini.lines[0].empty() && ini.lines[0].back() == '\r';
  return ini;
}



std::string Trim(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

bool SameName(const std::string& a, const char* b) { return NAME_EqualIgnoringCase(a.c_str(), b); }

// "[name]" -> name; false for other lines.
bool SectionName(const std::string& line, std::string& name) {
  std::string trimmed = Trim(line);
  if (trimmed.size() < 2 || trimmed.front() != '[') return false;
  size_t close = trimmed.find(']');
  if (close == std::string::npos) return false;
  name = Trim(trimmed.substr(1, close - 1));
  return true;
}

// "key=value" -> key and value; false for other lines.
bool KeyValue(const std::string& line, std::string& key, std::string& value) {
  std::string trimmed = Trim(line);
  if (trimmed.empty() || trimmed[0] == ';') return false;
  size_t equals = trimmed.find('=');
  if (equals == std::string::npos) return false;
  key = Trim(trimmed.substr(0, equals));
  value = Trim(trimmed.substr(equals + 1));
  return true;
}

// Allocation-free tests of a line, for the look-ups a save makes per key.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// [*begin, *end) without the blanks at either end.
void TrimRange(const std::string& text, size_t* begin, size_t* end) {
  while (*begin < *end && IsBlank(text[*begin])) ++*begin;
  while (*end > *begin && IsBlank(text[*end - 1])) --*end;
}

// The text in [begin, end) equals `name` ignoring case, read as a C string
// (up to a zero byte), as SameName compares the names KeyValue cuts out.
bool RangeIsNamed(const std::string& text, size_t begin, size_t end, const char* name) {
  for (size_t i = begin; i < end && text[i]; ++i, ++name) {
    unsigned char x = static_cast<unsigned char>(text[i]), y = static_cast<unsigned char>(*name);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (!y || x != y) return false;
  }
  return *name == 0;
}

// SectionName's test: the range of the name between "[" and "]".
bool SectionRange(const std::string& line, size_t* begin, size_t* end) {
  size_t b = 0, e = line.size();
  TrimRange(line, &b, &e);
  if (e - b < 2 || line[b] != '[') return false;
  size_t close = line.find(']', b);
  if (close == std::string::npos || close >= e) return false;
  *begin = b + 1;
  *end = close;
  TrimRange(line, begin, end);
  return true;
}

// KeyValue's test: the range of the key before "=".
bool KeyRange(const std::string& line, size_t* begin, size_t* end) {
  size_t b = 0, e = line.size();
  TrimRange(line, &b, &e);
  if (b == e || line[b] == ';') return false;
  size_t equals = line.find('=', b);
  if (equals == std::string::npos || equals >= e) return false;
  *begin = b;
  *end = equals;
  TrimRange(line, begin, end);
  return true;
}

// Index of the section line, or -1.
long FindSection(const IniFile& ini, const char* section) {
  size_t b, e;
  for (size_t i = 0; i < ini.lines.size(); ++i)
    if (SectionRange(ini.lines[i], &b, &e) && RangeIsNamed(ini.lines[i], b, e, section)) return static_cast<long>(i);
  return -1;
}

// One past the last line of the section that starts at `start`.
size_t SectionEnd(const IniFile& ini, long start) {
  size_t b, e;
  size_t i = static_cast<size_t>(start) + 1;
  while (i < ini.lines.size() && !SectionRange(ini.lines[i], &b, &e)) ++i;
  return i;
}

// Index of the key's line inside the section, or -1.
long FindKey(const IniFile& ini, long sectionLine, const char* key) {
  size_t b, e;
  size_t end = SectionEnd(ini, sectionLine);
  for (size_t i = static_cast<size_t>(sectionLine) + 1; i < end; ++i)
    if (KeyRange(ini.lines[i], &b, &e) && RangeIsNamed(ini.lines[i], b, e, key)) return static_cast<long>(i);
  return -1;
}

// LookUp over the parsed lines of a run of reads: the first section of that
// name, then the first entry of that key before the next section.
bool LookUpCached(const char* section, const char* key, std::string& value) {
  size_t i = 0, count = g.cached.lines.size();
  while (i < count && !(g.cached.lines[i].kind == ParsedLine::kSection && SameName(g.cached.lines[i].name, section))) ++i;
  for (++i; i < count && g.cached.lines[i].kind != ParsedLine::kSection; ++i)
    if (g.cached.lines[i].kind == ParsedLine::kEntry && SameName(g.cached.lines[i].name, key)) {
      value = g.cached.lines[i].value;
      return true;
    }
  return false;
}

bool LookUp(const char* section, const char* key, const char* fileName, std::string& value) {
  if (!section || !key) return false;
  if (g.cached.active && g.cached.path == NativePath(fileName)) return LookUpCached(section, key, value);
  IniFile ini = ReadIni(fileName);
  long sectionLine = FindSection(ini, section);
  if (sectionLine < 0) return false;
  long keyLine = FindKey(ini, sectionLine, key);
  if (keyLine < 0) return false;
  std::string name;
  return KeyValue(ini.lines[static_cast<size_t>(keyLine)], name, value);
}


// Writes every line to `fileName` through a temporary copy beside it, which
// replaces the file only once it is complete on the disk. On failure the copy
// is removed and lastError says why.
bool WriteIni(const IniFile& ini, const char* fileName) {
  std::string path = NativePath(fileName);
  std::string temporary = path + ".new";
  auto fail = [&](const std::string& what, int code) {
    g.lastError = what + ": " + std::strerror(code);
    std::remove(temporary.c_str());
    return false;
  };
  FILE* out = std::fopen(temporary.c_str(), "wb");
  if (!out) {
    int code = errno;
    g.lastError = "cannot create " + temporary + ": " + std::strerror(code);
    return false;
  }
  bool written = true;
  // Every byte of a line, zero bytes and its own carriage returns included:
  // lines nobody set stay as they were.
  for (size_t i = 0; i < ini.lines.size(); ++i) {
    const std::string& line = ini.lines[i];
    bool lineFeed = i + 1 < ini.lines.size() || !ini.lastLineOpen;
    written = written && std::fwrite(line.data(), 1, line.size(), out) == line.size() &&
              (!lineFeed || std::fputc('\n', out) != EOF);
  }
  written = written && std::fflush(out) == 0 && (!g.durableWrites || fsync(fileno(out)) == 0);
  int code = errno;
  if (std::fclose(out) != 0 && written) {
    written = false;
    code = errno;
  }
  if (!written) return fail("cannot write " + temporary, code);
  if (std::rename(temporary.c_str(), path.c_str()) != 0) return fail("cannot replace " + path, errno);
  g.lastError.clear();
  return true;
}

// Sets one key in the lines read from the file.
void SetKey(IniFile& ini, const char* section, const char* key, const char* value) {
  const char* newEnd = ini.crlf ? "\r" : "";
  std::string line = std::string(key) + "=" + (value ? value : "") + newEnd;
  long sectionLine = FindSection(ini, section);
  if (sectionLine < 0) {
    ini.lastLineOpen = false;  // lines follow the old last one
    std::string header = "[";
    header += section;
    header += ']';
    ini.lines.push_back(header + newEnd);
    ini.lines.push_back(line);
    return;
  }
  long keyLine = FindKey(ini, sectionLine, key);
  if (keyLine >= 0) {
    // A value that did not change leaves its line as it is. Another keeps the
    // line's spelling of the key, its blanks around "=" and its own end.
    std::string& old = ini.lines[static_cast<size_t>(keyLine)];
    std::string name, oldValue;
    KeyValue(old, name, oldValue);
    std::string newValue = value ? value : "";
    if (oldValue == newValue) return;
    size_t valueStart = old.find('=') + 1;
    while (valueStart < old.size() && (old[valueStart] == ' ' || old[valueStart] == '\t')) ++valueStart;
    bool carriageReturn = !old.empty() && old.back() == '\r';
    old = old.substr(0, valueStart) + newValue + (carriageReturn ? "\r" : "");
    return;
  }
  // After the section's last non-blank line.
  size_t insertAt = SectionEnd(ini, sectionLine);
  while (insertAt > static_cast<size_t>(sectionLine) + 1 && Trim(ini.lines[insertAt - 1]).empty()) --insertAt;
  if (insertAt == ini.lines.size()) ini.lastLineOpen = false;
  ini.lines.insert(ini.lines.begin() + static_cast<long>(insertAt), line);
}

}  // namespace

int SYS_GetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                             const char* fileName) {
  std::string value;
  if (!LookUp(section, key, fileName, value)) return defaultValue;
  const char* p = value.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint32_t result = 0;
  while (*p >= '0' && *p <= '9') result = result * 10u + static_cast<uint32_t>(*p++ - '0');
  if (negative) result = 0u - result;
  return static_cast<int>(result);
}

uint32_t SYS_GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                     char* out, uint32_t size, const char* fileName) {
  if (!out || size == 0) return 0;
  std::string value;
  if (!LookUp(section, key, fileName, value)) value = defaultValue ? defaultValue : "";
  else if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  uint32_t length = static_cast<uint32_t>(value.size() < size - 1 ? value.size() : size - 1);
  std::memcpy(out, value.data(), length);
  out[length] = 0;
  return length;
}

bool SYS_GetPrivateProfileRaw(const char* section, const char* key, std::string* raw, const char* fileName) {
  return raw && LookUp(section, key, fileName, *raw);
}

bool SYS_WritePrivateProfileString(const char* section, const char* key, const char* value,
                                   const char* fileName) {
  SYS_ProfileWrite write{section, key, value};
  return SYS_WritePrivateProfileStrings(&write, 1, fileName);
}

bool SYS_WritePrivateProfileStrings(const SYS_ProfileWrite* writes, int count, const char* fileName) {
  for (int i = 0; i < count; ++i)
    if (!writes[i].section || !writes[i].key) {
      g.lastError = "a key without a section or a name";
      return false;
    }
  IniFile ini = ReadIni(fileName);
  if (ini.readError) {
    // Writing without its lines would lose them.
    g.lastError = "cannot read " + NativePath(fileName) + ": " + std::strerror(ini.readError);
    return false;
  }
  for (int i = 0; i < count; ++i) SetKey(ini, writes[i].section, writes[i].key, writes[i].value);
  return WriteIni(ini, fileName);
}

const char* SYS_ProfileError() { return g.lastError.c_str(); }

void SYS_ProfileReadsBegin(const char* fileName) {
  IniFile ini = ReadIni(fileName);
  g.cached.lines.assign(ini.lines.size(), ParsedLine());
  for (size_t i = 0; i < ini.lines.size(); ++i) {
    ParsedLine& parsed = g.cached.lines[i];
    if (SectionName(ini.lines[i], parsed.name)) parsed.kind = ParsedLine::kSection;
    else if (KeyValue(ini.lines[i], parsed.name, parsed.value)) parsed.kind = ParsedLine::kEntry;
  }
  g.cached.path = NativePath(fileName);
  g.cached.active = true;
}

void SYS_ProfileReadsEnd() {
  g.cached.active = false;
  g.cached.lines.clear();
}

void SYS_SetProfileWritesDurable(bool on) { g.durableWrites = on; }
