// Configuration file: the table of keys, and the load and save that walk it.
#include "shell/config.h"
#include "runtime/globals.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "platform/ini.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

constexpr const char* kScreen = "screen";
constexpr const char* kConfig = "config";
constexpr const char* kTriangle = "pctriangle";

constexpr CFG_Key Number(const char* section, const char* name, CFG_Kind kind, int32_t value, size_t offset) {
  return CFG_Key{section, name, kind, false, value, nullptr, offset, 0};
}
constexpr CFG_Key Text(const char* name, const char* value, size_t offset, uint32_t capacity) {
  return CFG_Key{kConfig, name, CFG_TEXT, false, 0, value, offset, capacity};
}

#define CFG_FIELD(field) offsetof(TConfig, field)
#define CFG_TEXT_FIELD(field) offsetof(TConfig, field), sizeof(TConfig::field)

}  // namespace

const CFG_Key CFG_KEYS[] = {
    Number(kScreen, "No8bpp", CFG_BOOL, 1, CFG_FIELD(No8bpp)),
    Number(kScreen, "FixedScreen", CFG_BOOL, 1, CFG_FIELD(FixedScreen)),
    Number(kScreen, "FixedScaled", CFG_BOOL, 0, CFG_FIELD(FixedScaled)),
    Number(kScreen, "FixedWidth", CFG_INT, 400, CFG_FIELD(FixedWidth)),
    Number(kScreen, "FixedHeight", CFG_INT, 300, CFG_FIELD(FixedHeight)),
    Number(kScreen, "DefaultWidth", CFG_INT, 400, CFG_FIELD(DefaultWidth)),
    Number(kScreen, "DefaultHeight", CFG_INT, 300, CFG_FIELD(DefaultHeight)),
    Number(kScreen, "DefaultBpp", CFG_BYTE, 32, CFG_FIELD(DefaultBpp)),
    Number(kScreen, "DefaultScreenCount", CFG_SCREEN_COUNT, 0, CFG_FIELD(DefaultScreenCount)),
    Number(kScreen, nullptr, CFG_SCREEN_LIST, 0, CFG_FIELD(Screens)),
    Number(kConfig, "TDFEnabled", CFG_BOOL, 1, CFG_FIELD(TDFEnabled)),
    Text("TDFFile", "dunor3.tdf", CFG_TEXT_FIELD(TDFFile)),
    Text("Caption", "(- Dunor-3 Intro -)", CFG_TEXT_FIELD(Caption)),
    Text("ScrollText", "Talorvex presents Dunor-3 Intro", CFG_TEXT_FIELD(ScrollText)),
    Text("Music", "dunor3.it", CFG_TEXT_FIELD(Music)),
    Number(kConfig, "Menu", CFG_BOOL, 1, CFG_FIELD(Menu)),
    Number(kConfig, "FullScreen", CFG_BOOL, 0, CFG_FIELD(FullScreen)),
    Number(kConfig, "Profile", CFG_BOOL, 0, CFG_FIELD(Profile)),
    Number(kConfig, "Sound", CFG_BOOL, 1, CFG_FIELD(Sound)),
    Number(kConfig, "Looped", CFG_BOOL, 0, CFG_FIELD(Looped)),
    Number(kConfig, "MMX", CFG_BOOL, 1, CFG_FIELD(MMX)),
    Number(kConfig, "Logs", CFG_BOOL, 0, CFG_FIELD(Logs)),
    Number(kConfig, "SoundVolume", CFG_INT, 255, CFG_FIELD(SoundVolume)),
    Number(kConfig, "SoundFlags", CFG_INT, 6, CFG_FIELD(SoundFlags)),
    Number(kConfig, "SoundQuality", CFG_INT, 44100, CFG_FIELD(SoundQuality)),
    Number(kConfig, "Priority", CFG_INT, 1, CFG_FIELD(Priority)),
    Number(kConfig, "MaxFps", CFG_INT, 70, CFG_FIELD(MaxFps)),
    Number(kConfig, "Threads", CFG_INT, 0, CFG_FIELD(Threads)),
    Number(kConfig, "Fps", CFG_BOOL, 0, CFG_FIELD(Fps)),
    Number(kTriangle, "Texel", CFG_INT, 16, CFG_FIELD(Texel)),
    CFG_Key{kConfig, "Save", CFG_BOOL, true, 0, nullptr, CFG_FIELD(Save), 0},
};
const int CFG_KEY_COUNT = static_cast<int>(sizeof(CFG_KEYS) / sizeof(CFG_KEYS[0]));
const char* const CFG_SCREEN_LIST_KEYS[3] = {"DefaultScreenWidth", "DefaultScreenHeight", "DefaultScreenBpp"};

namespace {

// What CFG_Load found for a text key: the value it gave the field and the
// text as it stood in the file (when the key was there).
struct KeptText {
  std::string loaded;
  std::string raw;
  bool inFile = false;
};
struct State {
  KeptText keptTexts[sizeof(CFG_KEYS) / sizeof(CFG_KEYS[0])];
  // Set while CFG_LoadDefaults runs: the file is not read, every key takes its default.
  bool defaultsOnly = false;
};
State g;

int32_t& IntField(TConfig& cfg, const CFG_Key& key) {
  return *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(&cfg) + key.offset);
}
uint8_t& ByteField(TConfig& cfg, const CFG_Key& key) {
  return *reinterpret_cast<uint8_t*>(reinterpret_cast<char*>(&cfg) + key.offset);
}
char* TextField(TConfig& cfg, const CFG_Key& key) { return reinterpret_cast<char*>(&cfg) + key.offset; }


int ReadInt(const char* section, const char* key, int defaultValue) {
  return g.defaultsOnly ? defaultValue : SYS_GetPrivateProfileInt(section, key, defaultValue, CFG_FILE_NAME);
}

// "DefaultScreenWidth" + 3 -> "DefaultScreenWidth3", made in place (a load
// looks up to 189 of them).
struct IndexedKey {
  char text[40];
  IndexedKey(const char* key, int index) {
    size_t length = std::strlen(key);
    if (length > sizeof(text) - 12) length = sizeof(text) - 12;
    std::memcpy(text, key, length);
    char digits[12];
    int count = 0;
    unsigned value = index < 0 ? 0u : static_cast<unsigned>(index);
    do digits[count++] = static_cast<char>('0' + value % 10); while ((value /= 10) != 0);
    while (count > 0) text[length++] = digits[--count];
    text[length] = 0;
  }
  const char* c_str() const { return text; }
};

void LoadScreenList(TConfig& cfg) {
  // The list has 64 slots and the last one always ends it, so at most 63 entries.
  int count = cfg.DefaultScreenCount;
  if (count < 0) count = 0;
  if (count > CFG_SCREEN_LIST_SIZE - 1) count = CFG_SCREEN_LIST_SIZE - 1;
  const int32_t defaults[3] = {cfg.DefaultWidth, cfg.DefaultHeight, cfg.DefaultBpp};
  for (int n = 0; n < count; ++n) {
    int32_t* values[3] = {&cfg.Screens[n].width, &cfg.Screens[n].height, &cfg.Screens[n].bpp};
    for (int k = 0; k < 3; ++k) *values[k] = ReadInt(kScreen, IndexedKey(CFG_SCREEN_LIST_KEYS[k], n).c_str(), defaults[k]);
  }
  cfg.Screens[count] = TScreenEntry{0, 0, 0};
}

void LoadKey(TConfig& cfg, int row) {
  const CFG_Key& key = CFG_KEYS[row];
  switch (key.kind) {
    case CFG_BOOL: IntField(cfg, key) = ReadInt(key.section, key.name, key.defaultNumber) != 0 ? 1 : 0; break;
    case CFG_INT:
    case CFG_SCREEN_COUNT: IntField(cfg, key) = ReadInt(key.section, key.name, key.defaultNumber); break;
    case CFG_BYTE: ByteField(cfg, key) = static_cast<uint8_t>(ReadInt(key.section, key.name, key.defaultNumber)); break;
    case CFG_SCREEN_LIST: LoadScreenList(cfg); break;
    case CFG_TEXT: {
      char* field = TextField(cfg, key);
      KeptText& kept = g.keptTexts[row];
      if (g.defaultsOnly) {
        std::snprintf(field, key.capacity, "%s", key.defaultText);
        kept = KeptText{field, "", false};
        break;
      }
      SYS_GetPrivateProfileString(key.section, key.name, key.defaultText, field, key.capacity, CFG_FILE_NAME);
      kept.loaded = field;
      kept.inFile = SYS_GetPrivateProfileRaw(key.section, key.name, &kept.raw, CFG_FILE_NAME);
      break;
    }
  }
}

// A text as the file must hold it to read back the same: reading removes
// surrounding blanks and one pair of matching quotes, so such a text is
// written inside a pair of double quotes.
std::string QuotedWhenNeeded(const std::string& text) {
  if (text.empty()) return text;
  auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  bool quoted = text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front();
  if (blank(text.front()) || blank(text.back()) || quoted) return '"' + text + '"';
  return text;
}

// The keys CFG_Save writes, in order, with the texts they own.
class SaveList {
 public:
  void Add(const char* section, const char* key, std::string value) {
    values_.push_back(std::move(value));
    writes_.push_back(SYS_ProfileWrite{section, key, nullptr});
  }
  void AddNumber(const char* section, const char* key, int32_t value) { Add(section, key, std::to_string(value)); }
  // Keys made up at save time (the screen list) are kept here.
  const char* Keep(const IndexedKey& key) {
    madeKeys_.push_back(key);
    return madeKeys_.back().c_str();
  }
  bool Write() {
    for (size_t i = 0; i < writes_.size(); ++i) writes_[i].value = values_[i].c_str();
    return SYS_WritePrivateProfileStrings(writes_.data(), static_cast<int>(writes_.size()), CFG_FILE_NAME);
  }

 private:
  std::deque<std::string> values_;
  std::deque<IndexedKey> madeKeys_;
  std::vector<SYS_ProfileWrite> writes_;
};

void SaveScreenList(const TConfig& cfg, SaveList& out) {
  int count = 0;
  while (count < CFG_SCREEN_LIST_SIZE - 1 && cfg.Screens[count].width != 0) {
    const TScreenEntry& entry = cfg.Screens[count];
    const int32_t values[3] = {entry.width, entry.height, entry.bpp};
    for (int k = 0; k < 3; ++k)
      out.AddNumber(kScreen, out.Keep(IndexedKey(CFG_SCREEN_LIST_KEYS[k], count)), values[k]);
    ++count;
  }
  out.AddNumber(kScreen, "DefaultScreenCount", count);
}

void SaveKey(TConfig& cfg, int row, SaveList& out) {
  const CFG_Key& key = CFG_KEYS[row];
  switch (key.kind) {
    case CFG_BOOL:
    case CFG_INT: out.AddNumber(key.section, key.name, IntField(cfg, key)); break;
    case CFG_BYTE: out.AddNumber(key.section, key.name, ByteField(cfg, key)); break;
    case CFG_SCREEN_COUNT: break;  // written after the list
    case CFG_SCREEN_LIST: SaveScreenList(cfg, out); break;
    case CFG_TEXT: {
      const KeptText& kept = g.keptTexts[row];
      std::string value = TextField(cfg, key);
      // Unchanged since the load: back as it stood, even when it was cut (a
      // zero byte, which the field ends at, cannot stand in the file's line).
      if (kept.inFile && value == kept.loaded && kept.raw.find('\0') == std::string::npos)
        out.Add(key.section, key.name, kept.raw);
      else out.Add(key.section, key.name, QuotedWhenNeeded(value));
      break;
    }
  }
}

}  // namespace

bool CFG_Load() {
  TConfig& cfg = GBL_Config;
  // The file is read once; every key is looked up in that reading.
  if (!g.defaultsOnly) SYS_ProfileReadsBegin(CFG_FILE_NAME);
  for (int row = 0; row < CFG_KEY_COUNT; ++row)
    if (CFG_KEYS[row].readFirst) LoadKey(cfg, row);
  for (int row = 0; row < CFG_KEY_COUNT; ++row)
    if (!CFG_KEYS[row].readFirst) LoadKey(cfg, row);
  SYS_ProfileReadsEnd();
  if (!GBL_MMXDetected) cfg.MMX = 0;
  return true;
}

void CFG_LoadDefaults() {
  g.defaultsOnly = true;
  CFG_Load();
  g.defaultsOnly = false;
}

void CFG_Save() {
  SaveList out;
  out.Add(CFG_WARNING_SECTION, CFG_WARNING_KEY, CFG_WARNING_VALUE);
  for (int row = 0; row < CFG_KEY_COUNT; ++row) SaveKey(GBL_Config, row, out);
  if (!out.Write()) LOG_Message("Could not save the configuration %s: %s", CFG_FILE_NAME, SYS_ProfileError());
}
