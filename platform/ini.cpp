// INI profile functions. A file is read once per call (or once for a run of
// reads), its lines are sorted out once, and every look-up goes through an
// index of the names; a write of many keys sets them all in that one reading
// and writes the file once.
#include "platform/ini.h"
#include "platform/names.h"
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---- Reading ------------------------------------------------------------------

// The file's bytes, or why it could not be read.
struct FileText {
  std::string text;
  bool read = false;  // the file was there and read whole
  int readError = 0;  // errno when the file is there but cannot be read
};

std::string NativePath(const char* fileName) {
  std::string path = fileName ? fileName : "";
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// `native` is `fileName` with its backslashes as slashes.
bool SamePath(const std::string& native, const char* fileName) {
  if (!fileName) return native.empty();
  size_t i = 0;
  for (; fileName[i]; ++i)
    if (i >= native.size() || native[i] != (fileName[i] == '\\' ? '/' : fileName[i])) return false;
  return i == native.size();
}

// The whole file in one reading; a missing file is empty.
void ReadText(const char* fileName, FileText* file) {
  std::string path = NativePath(fileName);
  // Only a regular file is read: a FIFO named here would block the start.
  size_t expected = 0;
  int descriptor = FILES_OpenToRead(path.c_str(), nullptr, &expected);
  if (descriptor < 0) {
    int code = errno;
    if (access(path.c_str(), F_OK) == 0) file->readError = code && code != ENOENT ? code : EIO;
    return;
  }
  // One more byte than the size, so that a file that did not change since it
  // was opened is read in one call.
  file->text.resize(expected + 1);
  size_t used = 0;
  for (;;) {
    if (used == file->text.size()) file->text.resize(used * 2 + 4096);
    ssize_t got = read(descriptor, file->text.data() + used, file->text.size() - used);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) file->readError = errno ? errno : EIO;
    if (got <= 0) break;
    used += static_cast<size_t>(got);
    // Short of the room given, at the size it had: that is its end.
    if (used == expected && used < file->text.size()) break;
  }
  file->text.resize(used);
  file->read = file->readError == 0;
  close(descriptor);
}

// ---- Lines ----------------------------------------------------------------------

// Byte tables, so that the tests of every byte of a file cost no branches:
// blanks as isspace gives them in the C locale, and ASCII letters folded to
// lower case as NAME_EqualIgnoringCase compares them.
struct ByteTables {
  bool blank[256] = {};
  unsigned char fold[256] = {};
  constexpr ByteTables() {
    for (int c = 0; c < 256; ++c) fold[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (char c : {' ', '\t', '\n', '\v', '\f', '\r'}) blank[static_cast<unsigned char>(c)] = true;
  }
};
constexpr ByteTables kBytes;

bool IsBlank(char c) { return kBytes.blank[static_cast<unsigned char>(c)]; }
unsigned char Fold(char c) { return kBytes.fold[static_cast<unsigned char>(c)]; }

// [*begin, *end) without the blanks at either end.
void TrimRange(std::string_view text, size_t* begin, size_t* end) {
  while (*begin < *end && IsBlank(text[*begin])) ++*begin;
  while (*end > *begin && IsBlank(text[*end - 1])) --*end;
}

bool IsBlankLine(std::string_view line) {
  size_t b = 0, e = line.size();
  TrimRange(line, &b, &e);
  return b == e;
}

// The text in [begin, end) equals `name` ignoring ASCII case, read as a C
// string (up to a zero byte), as NAME_EqualIgnoringCase compares names.
bool RangeIsNamed(std::string_view text, size_t begin, size_t end, const char* name) {
  for (size_t i = begin; i < end && text[i]; ++i, ++name)
    if (!*name || Fold(text[i]) != Fold(*name)) return false;
  return *name == 0;
}

// "[name]": the range of the name between "[" and the first "]" (blanks removed).
bool SectionRange(std::string_view line, size_t* begin, size_t* end) {
  size_t b = 0, e = line.size();
  TrimRange(line, &b, &e);
  if (e - b < 2 || line[b] != '[') return false;
  size_t close = line.find(']', b);
  if (close == std::string_view::npos || close >= e) return false;
  *begin = b + 1;
  *end = close;
  TrimRange(line, begin, end);
  return true;
}

// "key=value" (not a comment): the range of the key before the first "=".
bool KeyRange(std::string_view line, size_t* begin, size_t* end) {
  size_t b = 0, e = line.size();
  TrimRange(line, &b, &e);
  if (b == e || line[b] == ';') return false;
  size_t equals = line.find('=', b);
  if (equals == std::string_view::npos || equals >= e) return false;
  *begin = b;
  *end = equals;
  TrimRange(line, begin, end);
  return true;
}

// An entry's value: after the first "=", blanks removed.
std::string_view EntryValue(std::string_view line) {
  size_t b = line.find('=') + 1, e = line.size();
  TrimRange(line, &b, &e);
  return line.substr(b, e - b);
}

// One line as read up to its line feed (a carriage return stays), and what it is.
struct Line {
  enum Kind : uint8_t { kOther, kSection, kEntry };
  std::string_view text;
  Kind kind = kOther;
  uint32_t nameBegin = 0, nameEnd = 0;  // the section's or the key's name in text
};

// SectionRange, else KeyRange, with the line's blanks trimmed once.
Line Classify(std::string_view text) {
  Line line;
  line.text = text;
  size_t b = 0, e = text.size();
  TrimRange(text, &b, &e);
  if (b == e) return line;
  size_t mark = std::string_view::npos;
  if (text[b] == '[' && e - b >= 2 && (mark = text.find(']', b)) < e) {
    line.kind = Line::kSection;
    ++b;
  } else if (text[b] != ';' && (mark = text.find('=', b)) < e) {
    line.kind = Line::kEntry;
  } else {
    return line;
  }
  TrimRange(text, &b, &mark);
  line.nameBegin = static_cast<uint32_t>(b);
  line.nameEnd = static_cast<uint32_t>(mark);
  return line;
}

bool LineIsNamed(const Line& line, const char* name) { return RangeIsNamed(line.text, line.nameBegin, line.nameEnd, name); }

// ---- The index of names ------------------------------------------------------

// Names hash as they compare: ASCII case folded, up to a zero byte.
constexpr uint64_t kHashStart = 1469598103934665603ull;
uint64_t HashByte(uint64_t hash, char c) { return (hash ^ Fold(c)) * 1099511628211ull; }
uint64_t HashRange(uint64_t hash, std::string_view text, size_t begin, size_t end) {
  for (size_t i = begin; i < end && text[i]; ++i) hash = HashByte(hash, text[i]);
  return hash;
}
uint64_t HashName(uint64_t hash, const char* name) {
  for (; *name; ++name) hash = HashByte(hash, *name);
  return hash;
}
// A section's name, then a key's: the separator keeps "ab"+"c" apart from "a"+"bc".
uint64_t HashKey(uint64_t sectionHash) { return (sectionHash ^ 0x100) * 1099511628211ull; }

// The first line of each name, by the hash of the name (open addressing).
class NameTable {
 public:
  struct Slot {
    uint64_t hash = 0;
    uint32_t line = 0;
    uint32_t section = 0;  // for an entry, its section's line; kUnused in a free slot
  };
  static constexpr uint32_t kUnused = ~0u;
  // Room for `count` names.
  void Reset(size_t count) {
    size_t capacity = 8;
    while (capacity < count * 2) capacity *= 2;
    slots_.assign(capacity, Slot{0, 0, kUnused});
  }
  // Stores `slot` unless a slot for which `same` holds has the same hash;
  // returns the slot that stays.
  template <typename Same>
  const Slot& Insert(const Slot& slot, Same same) {
    size_t mask = slots_.size() - 1;
    for (size_t at = slot.hash & mask;; at = (at + 1) & mask) {
      Slot& here = slots_[at];
      if (here.section == kUnused) {
        here = slot;
        return here;
      }
      if (here.hash == slot.hash && same(here)) return here;
    }
  }
  // The slot with this hash for which `match` holds, or null.
  template <typename Match>
  const Slot* Find(uint64_t hash, Match match) const {
    if (slots_.empty()) return nullptr;
    size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask; slots_[at].section != kUnused; at = (at + 1) & mask)
      if (slots_[at].hash == hash && match(slots_[at])) return &slots_[at];
    return nullptr;
  }

 private:
  std::vector<Slot> slots_;
};

// Two names in lines are the same as NAME_EqualIgnoringCase compares them.
bool SameName(const Line& a, const Line& b) {
  size_t i = a.nameBegin, j = b.nameBegin;
  for (; i < a.nameEnd && a.text[i] && j < b.nameEnd && b.text[j]; ++i, ++j)
    if (Fold(a.text[i]) != Fold(b.text[j])) return false;
  return (i == a.nameEnd || !a.text[i]) && (j == b.nameEnd || !b.text[j]);
}

// A file's lines sorted out once, with the first section line of each name
// and the first entry of each key in it.
struct IniFile {
  FileText file;
  std::vector<Line> lines;
  bool crlf = false;          // the first line ends with CR LF: new lines do too
  bool lastLineOpen = false;  // the file's last line has no line feed: it keeps none
  NameTable sections, entries;
  std::vector<uint32_t> sectionLines;  // in file order
};

// A section's name hashed, and the hash of a key in it.
uint64_t SectionHash(const char* section) { return HashName(kHashStart, section); }
uint64_t EntryHash(uint64_t sectionHash, const char* key) { return HashName(HashKey(sectionHash), key); }

// The first section line of that name (hashed by SectionHash), or -1.
long FindSection(const IniFile& ini, const char* section, uint64_t hash) {
  const NameTable::Slot* slot =
      ini.sections.Find(hash, [&](const NameTable::Slot& s) { return LineIsNamed(ini.lines[s.line], section); });
  return slot ? static_cast<long>(slot->line) : -1;
}

// The first entry of the key in the first section of that name (hashed by
// EntryHash), or -1.
long FindEntry(const IniFile& ini, const char* section, const char* key, uint64_t hash) {
  const NameTable::Slot* slot = ini.entries.Find(hash, [&](const NameTable::Slot& s) {
    return LineIsNamed(ini.lines[s.line], key) && LineIsNamed(ini.lines[s.section], section);
  });
  return slot ? static_cast<long>(slot->line) : -1;
}

// Reads `fileName` into `ini` (which must stay where it is: the lines point
// into its text) and sorts its lines out.
void ReadIni(const char* fileName, IniFile* ini) {
  ReadText(fileName, &ini->file);
  std::string_view text = ini->file.text;
  ini->lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      ini->lines.push_back(Classify(text.substr(start)));
      ini->lastLineOpen = true;
      break;
    }
    ini->lines.push_back(Classify(text.substr(start, end - start)));
    start = end + 1;
  }
  if (!ini->lines.empty()) ini->crlf = !ini->lines[0].text.empty() && ini->lines[0].text.back() == '\r';
  size_t sectionCount = 0, entryCount = 0;
  for (const Line& line : ini->lines) {
    sectionCount += line.kind == Line::kSection;
    entryCount += line.kind == Line::kEntry;
  }
  ini->sectionLines.reserve(sectionCount);
  ini->sections.Reset(sectionCount);
  ini->entries.Reset(entryCount);
  // Entries count only in the first section of a name: the one a look-up finds.
  bool inFirst = false;
  uint64_t keyHash = 0;
  uint32_t header = 0;
  for (uint32_t i = 0; i < ini->lines.size(); ++i) {
    const Line& line = ini->lines[i];
    if (line.kind == Line::kSection) {
      ini->sectionLines.push_back(i);
      uint64_t hash = HashRange(kHashStart, line.text, line.nameBegin, line.nameEnd);
      const NameTable::Slot& kept = ini->sections.Insert(
          NameTable::Slot{hash, i, i}, [&](const NameTable::Slot& s) { return SameName(ini->lines[s.line], line); });
      inFirst = kept.line == i;
      keyHash = HashKey(hash);
      header = i;
    } else if (line.kind == Line::kEntry && inFirst) {
      ini->entries.Insert(NameTable::Slot{HashRange(keyHash, line.text, line.nameBegin, line.nameEnd), i, header},
                          [&](const NameTable::Slot& s) {
                            return SameName(ini->lines[s.line], line) &&
                                   SameName(ini->lines[s.section], ini->lines[header]);
                          });
    }
  }
}

// A file read once for a run of look-ups (SYS_ProfileReadsBegin).
struct CachedFile {
  bool active = false;
  std::string path;
  std::deque<IniFile> ini;  // one file, or none; a deque never moves it
};
struct State {
  CachedFile cached;
  // Writes fsync the new copy before it replaces the file (off only for fuzzing).
  bool durableWrites = true;
  std::string lastError;
};
State g;

// Calls `use` with the key's value (a view that lasts the call); false,
// without calling it, when the section or key is missing.
template <typename Use>
bool LookUp(const char* section, const char* key, const char* fileName, Use&& use) {
  if (!section || !key) return false;
  auto find = [&](const IniFile& ini) {
    long line = FindEntry(ini, section, key, EntryHash(SectionHash(section), key));
    if (line < 0) return false;
    use(EntryValue(ini.lines[static_cast<size_t>(line)].text));
    return true;
  };
  if (g.cached.active && !g.cached.ini.empty() && SamePath(g.cached.path, fileName)) return find(g.cached.ini.front());
  IniFile ini;
  ReadIni(fileName, &ini);
  return find(ini);
}

bool LookUp(const char* section, const char* key, const char* fileName, std::string& value) {
  return LookUp(section, key, fileName, [&](std::string_view found) { value = found; });
}

// ---- Writing --------------------------------------------------------------------

// Writes `content` to `fileName` through a temporary copy beside it, which
// replaces the file only once it is complete on the disk. On failure the copy
// is removed and lastError says why.
bool WriteWhole(const std::string& content, const char* fileName) {
  std::string path = NativePath(fileName);
  std::string temporary = path + ".new";
  auto fail = [&](const std::string& what, int code) {
    g.lastError = what + ": " + std::strerror(code);
    std::remove(temporary.c_str());
    return false;
  };
  // Written straight through the descriptor: no stream buffer to fill first.
  int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    int code = errno;
    g.lastError = "cannot create " + temporary + ": " + std::strerror(code);
    return false;
  }
  bool written = true;
  for (size_t done = 0; written && done < content.size();) {
    ssize_t put = write(out, content.data() + done, content.size() - done);
    if (put < 0 && errno == EINTR) continue;
    written = put > 0;
    if (written) done += static_cast<size_t>(put);
    else if (put == 0) errno = EIO;
  }
  written = written && (!g.durableWrites || fsync(out) == 0);
  int code = errno;
  if (close(out) != 0 && written) {
    written = false;
    code = errno;
  }
  if (!written) return fail("cannot write " + temporary, code);
  if (std::rename(temporary.c_str(), path.c_str()) != 0) return fail("cannot replace " + path, errno);
  g.lastError.clear();
  return true;
}

// The lines joined by line feeds; the last keeps none when `lastLineOpen`.
// Every byte of a line, zero bytes and its own carriage returns included:
// lines nobody set stay as they were.
std::string JoinLines(const std::vector<std::string_view>& lines, bool lastLineOpen) {
  size_t total = 0;
  for (std::string_view line : lines) total += line.size() + 1;
  std::string content;
  content.reserve(total);
  for (size_t i = 0; i < lines.size(); ++i) {
    content.append(lines[i]);
    if (i + 1 < lines.size() || !lastLineOpen) content += '\n';
  }
  return content;
}

// A changed value keeps the line's spelling of the key, its blanks around
// "=" and its own end.
std::string WithValue(std::string_view old, std::string_view value) {
  size_t valueStart = old.find('=') + 1;
  while (valueStart < old.size() && (old[valueStart] == ' ' || old[valueStart] == '\t')) ++valueStart;
  bool carriageReturn = !old.empty() && old.back() == '\r';
  std::string line(old.substr(0, valueStart));
  line.append(value);
  if (carriageReturn) line += '\r';
  return line;
}

// -- One key at a time over the lines (the reference) --

// The lines as text, changed and added one key at a time.
struct TextLines {
  std::vector<std::string> lines;
  bool crlf = false, lastLineOpen = false;
};

long FindSectionIn(const TextLines& ini, const char* section) {
  size_t b, e;
  for (size_t i = 0; i < ini.lines.size(); ++i)
    if (SectionRange(ini.lines[i], &b, &e) && RangeIsNamed(ini.lines[i], b, e, section)) return static_cast<long>(i);
  return -1;
}

size_t SectionEndIn(const TextLines& ini, long start) {
  size_t b, e;
  size_t i = static_cast<size_t>(start) + 1;
  while (i < ini.lines.size() && !SectionRange(ini.lines[i], &b, &e)) ++i;
  return i;
}

long FindKeyIn(const TextLines& ini, long sectionLine, const char* key) {
  size_t b, e;
  size_t end = SectionEndIn(ini, sectionLine);
  for (size_t i = static_cast<size_t>(sectionLine) + 1; i < end; ++i)
    if (KeyRange(ini.lines[i], &b, &e) && RangeIsNamed(ini.lines[i], b, e, key)) return static_cast<long>(i);
  return -1;
}

// Sets one key in the lines: a value that did not change leaves its line as
// it is; a missing key goes after its section's last non-blank line, a missing
// section at the end of the file.
void SetKeyIn(TextLines& ini, const char* section, const char* key, const char* value) {
  const char* newEnd = ini.crlf ? "\r" : "";
  std::string newValue = value ? value : "";
  std::string line = std::string(key) + "=" + newValue + newEnd;
  long sectionLine = FindSectionIn(ini, section);
  if (sectionLine < 0) {
    ini.lastLineOpen = false;  // lines follow the old last one
    ini.lines.push_back(std::string("[") + section + "]" + newEnd);
    ini.lines.push_back(line);
    return;
  }
  long keyLine = FindKeyIn(ini, sectionLine, key);
  if (keyLine >= 0) {
    std::string& old = ini.lines[static_cast<size_t>(keyLine)];
    if (EntryValue(old) != newValue) old = WithValue(old, newValue);
    return;
  }
  size_t insertAt = SectionEndIn(ini, sectionLine);
  while (insertAt > static_cast<size_t>(sectionLine) + 1 && IsBlankLine(ini.lines[insertAt - 1])) --insertAt;
  if (insertAt == ini.lines.size()) ini.lastLineOpen = false;
  ini.lines.insert(ini.lines.begin() + static_cast<long>(insertAt), line);
}

std::string SetKeysOneByOne(const IniFile& ini, const SYS_ProfileWrite* writes, int count) {
  TextLines text;
  for (const Line& line : ini.lines) text.lines.emplace_back(line.text);
  text.crlf = ini.crlf;
  text.lastLineOpen = ini.lastLineOpen;
  for (int i = 0; i < count; ++i) SetKeyIn(text, writes[i].section, writes[i].key, writes[i].value);
  std::vector<std::string_view> views(text.lines.begin(), text.lines.end());
  return JoinLines(views, text.lastLineOpen);
}

// -- Every key through the index --

// Where a line set by a write goes: before original line `before` (the
// number of lines: after the last), in the order of the writes.
struct Added {
  uint32_t before;
  std::string_view text;
};
// A section the file lacks, added at its end with its keys.
struct NewSection {
  const char* name;
  std::vector<std::string_view> lines;
};

// The keys of two writes are the same (section and key, ignoring case).
bool SameKey(const SYS_ProfileWrite& a, const SYS_ProfileWrite& b) {
  return NAME_EqualIgnoringCase(a.section, b.section) && NAME_EqualIgnoringCase(a.key, b.key);
}

// Sets every key in one pass over the indexed lines, with the result of
// setting them one at a time. False (nothing made) where that result could
// differ from a single pass: a key written twice, or a line made that would
// read as something else than the key or section it was made for (a key
// that starts with "[", a name with an "="); the caller then sets them one
// at a time.
bool SetKeysIndexed(const IniFile& ini, const SYS_ProfileWrite* writes, int count, std::string* content) {
  // The hashes of each write's section and key; a section is hashed again
  // only where it differs from the one before.
  std::vector<uint64_t> sectionHashes(static_cast<size_t>(count)), keyHashes(static_cast<size_t>(count));
  NameTable keys;
  keys.Reset(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    size_t at = static_cast<size_t>(i);
    sectionHashes[at] = i > 0 && std::strcmp(writes[i].section, writes[i - 1].section) == 0 ? sectionHashes[at - 1]
                                                                                           : SectionHash(writes[i].section);
    keyHashes[at] = EntryHash(sectionHashes[at], writes[i].key);
    const NameTable::Slot& kept = keys.Insert(NameTable::Slot{keyHashes[at], static_cast<uint32_t>(i), 0},
                                              [&](const NameTable::Slot& s) { return SameKey(writes[s.line], writes[i]); });
    if (kept.line != static_cast<uint32_t>(i)) return false;
  }

  const uint32_t lineCount = static_cast<uint32_t>(ini.lines.size());
  const char* newEnd = ini.crlf ? "\r" : "";
  bool lastLineOpen = ini.lastLineOpen;
  std::vector<std::string_view> current(lineCount);
  for (uint32_t i = 0; i < lineCount; ++i) current[i] = ini.lines[i].text;
  std::deque<std::string> made;  // the text of every line set or added (a deque never moves them)
  std::vector<Added> added;
  std::vector<NewSection> newSections;
  // The line a made line must be: a key's entry or a section's header.
  auto reads = [](std::string_view text, Line::Kind kind, const char* name) {
    Line line = Classify(text);
    return line.kind == kind && LineIsNamed(line, name);
  };

  for (int i = 0; i < count; ++i) {
    const SYS_ProfileWrite& write = writes[i];
    std::string_view value = write.value ? write.value : "";
    long section = FindSection(ini, write.section, sectionHashes[static_cast<size_t>(i)]);
    if (section >= 0) {
      long entry = FindEntry(ini, write.section, write.key, keyHashes[static_cast<size_t>(i)]);
      if (entry >= 0) {
        if (EntryValue(current[static_cast<size_t>(entry)]) == value) continue;
        made.push_back(WithValue(current[static_cast<size_t>(entry)], value));
        if (!reads(made.back(), Line::kEntry, write.key)) return false;
        current[static_cast<size_t>(entry)] = made.back();
        continue;
      }
      made.push_back(std::string(write.key) + "=" + std::string(value) + newEnd);
      if (!reads(made.back(), Line::kEntry, write.key)) return false;
      // After the section's last non-blank line.
      auto next = std::upper_bound(ini.sectionLines.begin(), ini.sectionLines.end(), static_cast<uint32_t>(section));
      uint32_t before = next == ini.sectionLines.end() ? lineCount : *next;
      while (before > static_cast<uint32_t>(section) + 1 && IsBlankLine(ini.lines[before - 1].text)) --before;
      if (before == lineCount) lastLineOpen = false;
      added.push_back(Added{before, made.back()});
      continue;
    }
    NewSection* target = nullptr;
    for (NewSection& other : newSections)
      if (NAME_EqualIgnoringCase(other.name, write.section)) target = &other;
    if (!target) {
      made.push_back(std::string("[") + write.section + "]" + newEnd);
      if (!reads(made.back(), Line::kSection, write.section)) return false;
      newSections.push_back(NewSection{write.section, {made.back()}});
      target = &newSections.back();
    }
    made.push_back(std::string(write.key) + "=" + std::string(value) + newEnd);
    if (!reads(made.back(), Line::kEntry, write.key)) return false;
    target->lines.push_back(made.back());
    lastLineOpen = false;
  }

  std::stable_sort(added.begin(), added.end(), [](const Added& a, const Added& b) { return a.before < b.before; });
  std::vector<std::string_view> lines;
  lines.reserve(lineCount + added.size());
  size_t next = 0;
  for (uint32_t i = 0; i <= lineCount; ++i) {
    for (; next < added.size() && added[next].before == i; ++next) lines.push_back(added[next].text);
    if (i < lineCount) lines.push_back(current[i]);
  }
  for (const NewSection& section : newSections) lines.insert(lines.end(), section.lines.begin(), section.lines.end());
  *content = JoinLines(lines, lastLineOpen);
  return true;
}

// Reads the file, sets the keys (through the index, or one at a time) and
// writes the file once.
bool WriteKeys(const SYS_ProfileWrite* writes, int count, const char* fileName, bool oneByOne) {
  for (int i = 0; i < count; ++i)
    if (!writes[i].section || !writes[i].key) {
      g.lastError = "a key without a section or a name";
      return false;
    }
  IniFile ini;
  ReadIni(fileName, &ini);
  if (ini.file.readError) {
    // Writing without its lines would lose them.
    g.lastError = "cannot read " + NativePath(fileName) + ": " + std::strerror(ini.file.readError);
    return false;
  }
  std::string content;
  if (oneByOne || !SetKeysIndexed(ini, writes, count, &content)) content = SetKeysOneByOne(ini, writes, count);
  // A file that already holds every key as set is left as it is: nothing
  // to write, nothing that a crash could cut.
  if (ini.file.read && content == ini.file.text) {
    g.lastError.clear();
    return true;
  }
  return WriteWhole(content, fileName);
}

}  // namespace

int SYS_GetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                             const char* fileName) {
  int result = defaultValue;
  LookUp(section, key, fileName, [&](std::string_view value) {
    // The value ends at a zero byte, as a C string would.
    value = value.substr(0, value.find('\0'));
    size_t p = 0;
    while (p < value.size() && (value[p] == ' ' || value[p] == '\t')) ++p;
    bool negative = false;
    if (p < value.size() && (value[p] == '+' || value[p] == '-')) negative = value[p++] == '-';
    uint32_t number = 0;
    for (; p < value.size() && value[p] >= '0' && value[p] <= '9'; ++p)
      number = number * 10u + static_cast<uint32_t>(value[p] - '0');
    if (negative) number = 0u - number;
    result = static_cast<int>(number);
  });
  return result;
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
  return WriteKeys(writes, count, fileName, false);
}

bool SYS_WritePrivateProfileStringsOneByOne(const SYS_ProfileWrite* writes, int count, const char* fileName) {
  return WriteKeys(writes, count, fileName, true);
}

const char* SYS_ProfileError() { return g.lastError.c_str(); }

void SYS_ProfileReadsBegin(const char* fileName) {
  g.cached.ini.clear();
  g.cached.ini.emplace_back();
  ReadIni(fileName, &g.cached.ini.front());
  g.cached.path = NativePath(fileName);
  g.cached.active = true;
}

void SYS_ProfileReadsEnd() {
  g.cached.active = false;
  g.cached.ini.clear();
}

void SYS_SetProfileWritesDurable(bool on) { g.durableWrites = on; }
