// The production's script, data/dunor3.tgf, read by the engine's own parser
// with the production's public functions registered (the scene table's, read
// back from the sequencer's registry): every name it uses is registered, it
// plays every public function of the production, its cuts fall
// on bar lines of the music and its effects on the grid of sixteenths, and it
// ends with the music's fade and a fade to black when the module ends.
#include "guio/script.h"
#include "guio/timeline.h"
#include "platform/clock.h"
#include "runtime/list.h"
#include "runtime/settings.h"
#include "shell/scene_table.h"
#include "tools/itwriter/itwriter.h"
#include "tools/soundtrack/song.h"
#include "tests/support/capture.h"
#include "tests/support/public_names.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

const int kBarMs = 1920, kRowMs = 120;

void NoSleep(uint32_t) {}

// One timeline entry with the name of its routine.
struct Entry {
  std::string kind, name;
  int32_t start, end;
};

class ProductionScript : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = SYS_RealClock();
    clock_.sleep = NoSleep;  // the CPU measurement of GUIO_Init waits otherwise
    SYS_SetClock(&clock_);
    GBL_Config.Priority = -1;
    GUIO_Init();
    // The production's public functions: what the scene table registers
    // beyond the sequencer's own.
    std::vector<std::string> own = RegisteredPublicNames();
    DEMO_RegisterPublicFunctions();
    for (const std::string& name : RegisteredPublicNames())
      if (std::find(own.begin(), own.end(), name) == own.end()) production_.push_back(name);
    ASSERT_FALSE(production_.empty());
    text_ = ReadWholeFile(TAVOLEN_SOURCE_DIR "/data/dunor3.tgf");
    ASSERT_FALSE(text_.empty());
  }
  void TearDown() override {
    GUIO_Close();
    SYS_SetClock(nullptr);
  }

  // Registered names by routine, and all registered names.
  std::map<GUIO_Callback, std::string> Registry(std::set<std::string>* names) {
    std::map<GUIO_Callback, std::string> byRoutine;
    const List* list = GUIO_GetState().registry;
    for (ListNode* node = list->first; node; node = node->next) {
      const auto* record = static_cast<const PublicFunction*>(LIST_NodeData(node));
      byRoutine.emplace(record->callback, record->name);
      names->insert(record->name);
    }
    return byRoutine;
  }
  std::vector<Entry> Entries() {
    std::set<std::string> names;
    std::map<GUIO_Callback, std::string> byRoutine = Registry(&names);
    std::vector<Entry> entries;
    GUIO_State state = GUIO_GetState();
    auto walk = [&](const List* list, const char* kind, bool sorted) {
      for (ListNode* node = list->first; node; node = node->next) {
        void* data = LIST_NodeData(node);
        const auto* e = static_cast<const GUIO_Entry*>(sorted ? LIST_SortedRecord(data) : data);
        entries.push_back({kind, byRoutine[e->callback], e->start, e->end});
      }
    };
    walk(state.bases, "base", false);
    walk(state.layers, "layer", true);
    walk(state.actions, "action", false);
    return entries;
  }
  // The names as the script writes them, in order.
  std::vector<std::string> NamesWritten() {
    std::string code = std::regex_replace(text_, std::regex("//[^\n]*"), "");
    std::regex statement(R"(GUIO_(?:AppendBaseSequence|AppendSequence|InsertLayerSequence|InsertLayer|InsertAction)\((\w+),)");
    std::vector<std::string> names;
    for (std::sregex_iterator it(code.begin(), code.end(), statement), end; it != end; ++it) names.push_back((*it)[1]);
    return names;
  }
  static double ModuleSeconds() {
    ITW_Module song;
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(SONG_Build(&song, &error) && ITW_Build(song, &bytes, &error)) << error;
    return openmpt::module(bytes).get_duration_seconds();
  }

  SYS_Clock clock_;
  std::vector<std::string> production_;
  std::string text_;
  LogCapture log;
};

TEST_F(ProductionScript, ParsesAndNamesOnlyRegisteredFunctions) {
  ASSERT_TRUE(GUIO_ParseScript(text_.data(), static_cast<int>(text_.size())));
  std::vector<std::string> written = NamesWritten();
  ASSERT_GT(written.size(), 50u);
  std::set<std::string> production(production_.begin(), production_.end());
  // Every name the script writes is one the production registers, under
  // exactly this spelling.
  for (const std::string& name : written) {
    EXPECT_TRUE(production.count(name)) << name << " is not a public function of the production";
  }
}

TEST_F(ProductionScript, PlaysEveryPublicFunctionOfTheProduction) {
  std::vector<std::string> written = NamesWritten();
  std::set<std::string> used(written.begin(), written.end());
  for (const std::string& name : production_) EXPECT_TRUE(used.count(name)) << name << " never plays";
}

TEST_F(ProductionScript, CutsOnBarLinesEffectsOnSixteenths) {
  ASSERT_TRUE(GUIO_ParseScript(text_.data(), static_cast<int>(text_.size())));
  // Times read from the script may land a millisecond early (float seconds).
  auto onGrid = [](int32_t ms, int grid) { return std::min(ms % grid, grid - ms % grid) <= 1; };
  int bases = 0;
  int32_t previousEnd = 0;
  for (const Entry& e : Entries()) {
    SCOPED_TRACE(e.kind + " " + e.name + " at " + std::to_string(e.start));
    EXPECT_TRUE(onGrid(e.start, e.kind == "base" ? kBarMs : kRowMs));
    if (e.kind == "base") {
      EXPECT_TRUE(onGrid(e.end, kBarMs));
      EXPECT_EQ(e.start, previousEnd);
      previousEnd = e.end, ++bases;
    } else if (e.kind == "layer") {
      EXPECT_TRUE(onGrid(e.end, kRowMs));
    }
  }
  EXPECT_GE(bases, 6);
}

TEST_F(ProductionScript, LastsAsLongAsTheMusicAndEndsWithBothFades) {
  ASSERT_TRUE(GUIO_ParseScript(text_.data(), static_cast<int>(text_.size())));
  int32_t end = GUIO_GetState().timelineEnd;
  double music = ModuleSeconds();
  EXPECT_LE(std::fabs(end - music * 1000), kBarMs) << "script " << end << " ms, music " << music << " s";
  int32_t lastEnd = 0, volumeAction = -1, volumeDownStart = -1, volumeDownEnd = -1, blackEnd = -1;
  for (const Entry& e : Entries()) {
    if (e.kind != "action") lastEnd = std::max(lastEnd, e.end);
    if (e.name == "GetVolumen") volumeAction = e.start;
    if (e.name == "VolumenDown") volumeDownStart = e.start, volumeDownEnd = e.end;
    if (e.name == "dunorFadeANegro") blackEnd = std::max(blackEnd, e.end);
  }
  EXPECT_LE(std::abs(lastEnd - end), 1);
  ASSERT_GE(volumeAction, 0);
  EXPECT_LE(volumeAction, volumeDownStart);  // the volume is read before it falls
  EXPECT_LE(std::abs(volumeDownEnd - end), 1);
  EXPECT_LE(std::abs(blackEnd - end), 1);
}

TEST_F(ProductionScript, StatesTheTempoItIsTimedBy) {
  std::smatch tempo, bar;
  ASSERT_TRUE(std::regex_search(text_, tempo, std::regex(R"(// Tempo (\d+) BPM)")));
  ASSERT_TRUE(std::regex_search(text_, bar, std::regex(R"(one bar = 16 rows = (\d+\.\d+) s)")));
  EXPECT_EQ(std::stoi(tempo[1]), 125);
  EXPECT_DOUBLE_EQ(std::stod(bar[1]), SONG_BarSeconds);
  EXPECT_DOUBLE_EQ(60.0 / std::stoi(tempo[1]) * 4, SONG_BarSeconds);
}

}  // namespace
