// GUIO script parser: the worked example, every statement and alias, the
// log lines, the version errors that end the load, and the fatal statement
// errors (exit code 0 with the default handler).
#include "guio/script.h"
#include "guio/timeline.h"
#include "runtime/archive.h"
#include "platform/sys.h"
#include "tests/guio/guio_fixture.h"
#include "tests/support/cpu_time.h"
#include "tests/support/temp_dir.h"
#include "tools/archive_writer.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// A fills 0 to 20 s as the base, B lies over the first two seconds, and C and D start at 19 s. The
// mutation test also uses this text as its starting point.
const char kWorkedExample[] =
    "Version 2.0;\n"
    "// scroll with a fade-in, fading the music out at the end\n"
    "GUIO_AppendBaseSequence(A,20.0,0,0);\n"
    "GUIO_InsertLayerSequence(B,1,0,2.0,0,0);\n"
    "GUIO_InsertAction(C,19.0);\n"
    "GUIO_InsertLayerSequence(D,2,19.0,1.0,0,0);\n"
    "GUIO_End();\n";

// A copy of a list entry, which stays usable after the module's lists change.
struct Row {
  uint32_t layer;  // 0 for base sequences and actions
  GUIO_Entry entry;
};

// `sorted` must fit the list: in a sorted list the node holds a key with the record, in the others
// the record itself.
std::vector<Row> Rows(const List* list, bool sorted) {
  std::vector<Row> rows;
  for (ListNode* node = list->first; node; node = node->next) {
    void* data = LIST_NodeData(node);
    rows.push_back({sorted ? LIST_SortedKey(data) : 0,
                    *static_cast<GUIO_Entry*>(sorted ? LIST_SortedRecord(data) : data)});
  }
  return rows;
}

// Times are in milliseconds, while scripts give seconds.
void ExpectEntry(const Row& row, uint32_t layer, int32_t start, int32_t end, int32_t scale, int32_t duration,
                 int32_t delay, GUIO_Callback callback) {
  EXPECT_EQ(row.layer, layer);
  EXPECT_EQ(row.entry.start, start);
  EXPECT_EQ(row.entry.end, end);
  EXPECT_EQ(row.entry.scale, scale);
  EXPECT_EQ(row.entry.duration, duration);
  EXPECT_EQ(row.entry.delay, delay);
  EXPECT_EQ(row.entry.callback, callback);
}

class ScriptTest : public GuioTest {
 protected:
  bool Parse(const std::string& text) { return GUIO_ParseScript(text.data(), static_cast<int>(text.size())); }
  // A script with one statement between the version line and the end.
  bool ParseStatement(const std::string& statement) { return Parse("Version 2.0;\n" + statement + "\nGUIO_End();\n"); }
};

TEST_F(ScriptTest, WorkedExample) {
  RegisterRecorders();
  ASSERT_TRUE(Parse(kWorkedExample));
  GUIO_State state = GUIO_GetState();
  std::vector<Row> bases = Rows(state.bases, false), layers = Rows(state.layers, true),
                   actions = Rows(state.actions, false);
  ASSERT_EQ(bases.size(), 1u);
  ASSERT_EQ(layers.size(), 2u);
  ASSERT_EQ(actions.size(), 1u);
  ExpectEntry(bases[0], 0, 0, 20000, 20000, 20000, 0, Recorder(0));
  ExpectEntry(layers[0], 1, 0, 2000, 2000, 2000, 0, Recorder(1));
  ExpectEntry(layers[1], 2, 19000, 20000, 1000, 1000, 0, Recorder(3));
  // An action has no length in the script and gets 10000 ms. This one ends at 29000, past the
  // timeline's end, which the base sequence alone sets at 20000.
  ExpectEntry(actions[0], 0, 19000, 29000, 10000, 10000, 0, Recorder(2));
  EXPECT_EQ(state.timelineEnd, 20000);
  EXPECT_EQ(state.startOffset, 0);
  EXPECT_TRUE(log.contains("GUIO_AppendBaseSequence ( A , 20.000 , 0.000 , 0.000 );"));
  EXPECT_TRUE(log.contains("GUIOv2 Base Append [0][20000]"));
  EXPECT_TRUE(log.contains("GUIO_InsertLayerSequence ( D , 2 , 19.000 , 1.000 , 0.000 , 0.000 );"));
  EXPECT_TRUE(log.contains("GUIOv2 Layer Append [19000][20000]"));
  EXPECT_TRUE(log.contains("GUIO_InsertAction  ( C , 19.000 );"));
  EXPECT_TRUE(log.contains("GUIOv2 Action Inserted"));
  EXPECT_TRUE(log.boxes().empty());
}

TEST_F(ScriptTest, AliasesKeywordCaseStrayTokensAndUnknownNames) {
  RegisterRecorders();
  // The lower-case `a` and `b` must find recorders A and B, and the names that are not registered
  // must still load.
  ASSERT_TRUE(Parse("version 2.0;\n# stray words ; , are skipped\n"
                    "guio_appendsequence(a,2,4,1);\n"
                    "GUIO_AppendBaseSequence ( b , 1 , 0 , 0);\n"
                    "GUIO_InsertLayer(Unknown,-1,-0.5,1.25,0,0);\n"
                    "GUIO_INSERTACTION(nothing,0.7);\n"
                    "GUIO_End(12.9);\n"));
  GUIO_State state = GUIO_GetState();
  std::vector<Row> bases = Rows(state.bases, false), layers = Rows(state.layers, true),
                   actions = Rows(state.actions, false);
  ASSERT_EQ(bases.size(), 2u);
  // The three numbers are scale, duration and delay. The duration of 4 s sets the end, not the
  // scale of 2 s. The next base starts there, and its duration of 0 takes the scale's 1000
  // instead.
  ExpectEntry(bases[0], 0, 0, 4000, 2000, 4000, 1000, Recorder(0));
  ExpectEntry(bases[1], 0, 4000, 5000, 1000, 1000, 0, Recorder(1));
  GUIO_Callback nothing = GUIO_FindPublicFunction("NOTHING")->callback;
  ASSERT_EQ(layers.size(), 1u);
  // Layer times count from the start of the newest base, here 4000, so -0.5 gives 3500. The layer
  // number -1 is kept as an unsigned key.
  ExpectEntry(layers[0], 0xFFFFFFFFu, 3500, 4750, 1250, 1250, 0, nothing);
  ASSERT_EQ(actions.size(), 1u);
  // 0.7 has no exact binary form and lies just below, so cutting to whole milliseconds gives 699,
  // and 4000 + 699 = 4699.
  ExpectEntry(actions[0], 0, 4699, 14699, 10000, 10000, 0, nothing);
  // The end offset is cut to whole seconds: 12.9 gives 12000.
  EXPECT_EQ(state.startOffset, 12000);
  EXPECT_TRUE(log.contains("GUIO_InsertLayerSequence ( Unknown , -1 , -0.500 , 1.250 , 0.000 , 0.000 );"));
}

TEST_F(ScriptTest, LayersSortByNumberNewestFirstAndNegativeLast) {
  RegisterRecorders();
  // Keys are compared as unsigned numbers, so -2 becomes 4294967294 and goes last. Within layer 1
  // the entries came as C, D, A and must stand as A, D, C.
  ASSERT_TRUE(ParseStatement("GUIO_InsertLayer(A,3,0,1,0,0);GUIO_InsertLayer(B,-2,0,1,0,0);"
                             "GUIO_InsertLayer(C,1,0,1,0,0);GUIO_InsertLayer(D,1,0,1,0,0);"
                             "GUIO_InsertLayer(A,1.9,0,1,0,0);"));
  std::vector<Row> layers = Rows(GUIO_GetState().layers, true);
  ASSERT_EQ(layers.size(), 5u);
  EXPECT_EQ(layers[0].entry.callback, Recorder(0));  // 1.9 truncates to 1, newest of layer 1
  EXPECT_EQ(layers[1].entry.callback, Recorder(3));
  EXPECT_EQ(layers[2].entry.callback, Recorder(2));
  EXPECT_EQ(layers[3].layer, 3u);
  EXPECT_EQ(layers[4].layer, static_cast<uint32_t>(-2));
}

TEST_F(ScriptTest, NoBaseSequenceMeansAnEmptyTimeline) {
  ASSERT_TRUE(ParseStatement("GUIO_InsertLayer(A,1,0,5,0,0);"));
  EXPECT_EQ(GUIO_GetState().timelineEnd, 0);
  // Layers do not lengthen the timeline, so even a 5-second layer leaves it empty and the run
  // returns without presenting a frame.
  GUIO_Run();
  EXPECT_EQ(frames, 0);
}

TEST_F(ScriptTest, EndOffsets) {
  // Offsets are cut towards zero, so -1.5 gives -1000 and not -2000. The brackets may be left out.
  const std::pair<const char*, int32_t> cases[] = {
      {"GUIO_End();", 0}, {"GUIO_End ( ) ;", 0}, {"GUIO_End(12.9);", 12000}, {"GUIO_End(-1.5);", -1000},
      {"GUIO_End 3 ;", 3000}};
  for (const auto& [end, offset] : cases) {
    ASSERT_TRUE(Parse(std::string("Version 2.0;\n") + end + "\n")) << end;
    EXPECT_EQ(GUIO_GetState().startOffset, offset) << end;
  }
}

// Errors of the version line end the load without being fatal.
TEST_F(ScriptTest, VersionErrors) {
  // The version is compared as text: 2.00 is refused although it equals 2.0 as a number.
  const std::pair<const char*, const char*> cases[] = {
      {"Versio 2.0;\n", "GUIOv2.0 Can't get version File"},
      {"Version 2.00;\n", "GUIOv2.0 Unsuported version File"},
      {"Version 2.0 x;\n", "GUIOv2.0 Expecting \";\" at x"},
  };
  for (const auto& [text, message] : cases) {
    log.clear();
    EXPECT_FALSE(Parse(text)) << text;
    ASSERT_EQ(log.boxes().size(), 1u) << text;
    EXPECT_NE(log.boxes()[0].text.find(message), std::string::npos) << log.boxes()[0].text;
    // The message box is the sole report here; the caller learns of the error from the false
    // result.
    EXPECT_TRUE(fatalMessages.empty()) << text;
  }
}

// Statement errors go through the fatal handler with the box's text.
TEST_F(ScriptTest, FatalStatementErrors) {
  // No recorders are registered, so A is an unknown name in these scripts. That is no error in
  // itself, and each case fails for the reason it lists.
  const std::pair<std::string, const char*> cases[] = {
      {"GUIO_InsertAction(A;19.0);", "Expecting \",\" at ;"},
      {"GUIO_InsertAction(A,19.0 );", "Expecting \";\" at "},        // a blank before the bracket
      {"GUIO_InsertAction(A  ,19.0);", "Expecting \",\" at "},       // two blanks lose the comma
      {"GUIO_InsertAction(A,19.0)\n;", "Expecting \";\" at "},
      {"GUIO_AppendBaseSequence(A,x,0,0);", "Expecting number in x"},
      {"GUIO_InsertLayerSequence(A,1,0,2.0,0);", "Expecting \",\" at ;"},
      {"GUIO_End;", "Expecting number in ;"},
      {"GUIO_InsertAction(A,1);\nGUIO_End", "GUIOv2.0 Parse File"},  // the text ends inside a word
      {"GUIO_InsertAction(A,1); /* never closed", "GUIOv2.0 Parse File"},
      {"", "GUIOv2.0 Parse File"},
  };
  // The fixture's handler returns, where the default one ends the process, so the parser must stop
  // by itself and report the error once.
  for (const auto& [statement, message] : cases) {
    fatalMessages.clear();
    log.clear();
    EXPECT_FALSE(Parse("Version 2.0;\n" + statement)) << statement;
    ASSERT_EQ(fatalMessages.size(), 1u) << statement;
    EXPECT_EQ(fatalMessages[0], message) << statement;
    ASSERT_EQ(log.boxes().size(), 1u);
    EXPECT_NE(log.boxes()[0].text.find(message), std::string::npos);
  }
  fatalMessages.clear();
  // With no text at all the error is a fatal one, unlike a wrong version line.
  EXPECT_FALSE(Parse(""));
  EXPECT_EQ(fatalMessages, std::vector<std::string>{"GUIOv2.0 Parse File"});
}

TEST_F(ScriptTest, AcceptedSpacings) {
  RegisterRecorders();
  // The three scripts go into the same module and their entries add up, hence three actions below.
  ASSERT_TRUE(ParseStatement("GUIO_InsertAction( A , 1.25);"));  // one blank each side of a comma
  ASSERT_TRUE(ParseStatement("GUIO_InsertAction(A,1.25);"));
  ASSERT_TRUE(ParseStatement("GUIO_InsertAction(/* note */A,1/**/.25);"));
  std::vector<Row> actions = Rows(GUIO_GetState().actions, false);
  ASSERT_EQ(actions.size(), 3u);
  for (const Row& row : actions) ExpectEntry(row, 0, 1250, 11250, 10000, 10000, 0, Recorder(0));
}

TEST_F(ScriptTest, LoadsFromTheDiskAndFromTheArchive) {
  RegisterRecorders();
  TempDir dir;
  WriteWholeFile(dir.file("dunor3.tgf"), kWorkedExample);
  ASSERT_TRUE(GUIO_LoadScript("dunor3.tgf"));
  EXPECT_TRUE(log.contains("Opening file dunor3.tgf with rt mode"));
  EXPECT_EQ(GUIO_GetState().bases->count, 1u);

  std::vector<uint8_t> archive;
  std::string error;
  // This script differs from the one on disk, which shows which of the two was read. Its 3 seconds
  // are appended to the 20 already loaded, giving 23000.
  std::string other = "Version 2.0; GUIO_AppendSequence(B,3,0,0); GUIO_End();";
  ASSERT_TRUE(PACK_BuildArchive({{"scripts\\dunor3.tgf", std::vector<uint8_t>(other.begin(), other.end())}}, false,
                                &archive, &error));
  WriteWholeFile(dir.file("d.tdf"), std::string(archive.begin(), archive.end()));
  ASSERT_TRUE(CONCAT_Init("d.tdf", true));
  // The folder is in capitals here and in small letters in the archive, so the lookup must ignore
  // case.
  ASSERT_TRUE(GUIO_LoadScript("SCRIPTS\\dunor3.tgf"));
  // The timeline is checked after the archive is gone; what was parsed must not depend on it.
  CONCAT_Free();
  EXPECT_EQ(GUIO_GetState().timelineEnd, 23000);
}

TEST_F(ScriptTest, MissingFileEndsTheLoad) {
  TempDir dir;
  EXPECT_FALSE(GUIO_LoadScript("missing.tgf"));
  // Two boxes are expected; the second is the script loader's own message.
  ASSERT_EQ(log.boxes().size(), 2u);
  EXPECT_NE(log.boxes()[1].text.find("Can't load GUIO File missing.tgf"), std::string::npos);
  EXPECT_TRUE(fatalMessages.empty());
}

TEST_F(ScriptTest, MutatedScriptsAreRefusedOnceOrGiveOnlyTheirStatements) {
  const std::string base = kWorkedExample;
  // Mostly characters that mean something to the parser, so that edits hit brackets, commas,
  // comments and numbers. The array's closing zero is left out of the draw below.
  const char alphabet[] = "(),;#/* \n\r.-0123456789AGUIO_Endx\x01";
  // A fixed seed gives the same scripts on every run, so a failure can be repeated.
  std::mt19937 random(5);
  int parsed = 0, refused = 0;
  for (int round = 0; round < 2000; ++round) {
    std::string text = base;
    // Each script gets one to six edits. About a third erase up to five characters, and the others
    // insert one to three copies of a character, possibly at the very end.
    for (int edits = 1 + random() % 6; edits > 0; --edits) {
      size_t at = random() % (text.size() + 1);
      char c = alphabet[random() % (sizeof(alphabet) - 1)];
      if (random() % 3 == 0 && at < text.size()) text.erase(at, 1 + random() % 5);
      else text.insert(at, 1 + random() % 3, c);
    }
    SCOPED_TRACE(text);
    // A fresh module for every script.
    GUIO_Close();
    // The recorders are registered again because the new module does not have them, and the log is
    // cleared after that.
    GUIO_Init();
    RegisterRecorders();
    log.clear();
    fatalMessages.clear();
    bool ok = Parse(text);
    GUIO_State state = GUIO_GetState();
    if (!ok) {
      // One error box; a statement error is also one fatal call, a version error none.
      ++refused;
      ASSERT_EQ(log.boxes().size(), 1u);
      // "Expecting" occurs in version errors and statement errors alike, so the absence of a fatal
      // call tells them apart.
      bool versionError = log.boxes()[0].text.find("GUIOv2.0 Can't get version") != std::string::npos ||
                          log.boxes()[0].text.find("GUIOv2.0 Unsuported version") != std::string::npos ||
                          (log.boxes()[0].text.find("GUIOv2.0 Expecting") != std::string::npos && fatalMessages.empty());
      EXPECT_EQ(fatalMessages.size(), versionError ? 0u : 1u) << log.boxes()[0].text;
    } else {
      ++parsed;
      EXPECT_TRUE(log.boxes().empty());
      EXPECT_TRUE(fatalMessages.empty());
    }
    // Each entry came from a statement, and each statement ends with a ";".
    size_t statements = static_cast<size_t>(std::count(text.begin(), text.end(), ';'));
    // This holds for refused scripts too, which keep the entries made before the error. It is an
    // upper limit, as stray semicolons and those in comments are counted as well.
    EXPECT_LE(state.bases->count + state.layers->count + state.actions->count, statements);
    // Every entry calls a registered function: a recorder, or NOTHING for an unknown name.
    const GUIO_Callback nothing = GUIO_FindPublicFunction("NOTHING")->callback;
    for (const List* list : {state.bases, state.actions, state.layers})
      for (const Row& row : Rows(list, list == state.layers)) {
        bool known = row.entry.callback == nothing;
        for (int id = 0; id < 4; ++id) known = known || row.entry.callback == Recorder(id);
        EXPECT_TRUE(known);
      }
    // The timeline must end where its last base ends, also when the load stopped half way.
    if (state.bases->count > 0) {
      EXPECT_EQ(state.timelineEnd, static_cast<GUIO_Entry*>(LIST_NodeData(state.bases->last))->end);
    }
  }
  // Both outcomes must be common among the 2000 scripts, or the checks of one branch would hardly
  // run.
  EXPECT_GT(parsed, 200) << refused;
  EXPECT_GT(refused, 200) << parsed;
}

// A script of `count` statements made by `line`, each padded with blanks
// to 60 characters so that scripts of equal counts have equal sizes.
std::string ScriptOf(int count, const std::function<std::string(int)>& line) {
  // With 59 characters and a newline per statement, 50000 statements make 3000026 bytes with the
  // first and last lines. A longer statement would be cut by the resize, so `line` must stay
  // within 59.
  std::string text = "Version 2.0;\n";
  for (int i = 0; i < count; ++i) {
    std::string statement = line(i);
    statement.resize(59, ' ');
    text += statement + "\n";
  }
  return text + "GUIO_End(0);\n";
}

TEST_F(ScriptTest, ScriptsOfManyLayersLoadInLinearTime) {
  // 50000 layer entries took seconds when each insertion walked the layers.
  const int count = 50000;
  // `layer` is captured by value because the returned function outlives this call.
  auto layers = [](std::function<int(int)> layer) {
    return [layer](int i) { return "GUIO_InsertLayerSequence(B," + std::to_string(layer(i)) + ",0.5,1.0,0,0);"; };
  };
  // These orders put new entries at the end, at the front, and behind or among many equal keys, so
  // a walk from either end of the list would show up in at least one of them.
  const std::pair<const char*, std::string> scripts[] = {
      {"layers in order", ScriptOf(count, layers([](int i) { return i; }))},
      {"two layers in turn", ScriptOf(count, layers([](int i) { return 1 + i % 2; }))},
      {"one layer", ScriptOf(count, layers([](int) { return 3; }))},
      {"layers in reverse", ScriptOf(count, layers([](int i) { return count - i; }))},
  };
  // The yardstick is a script of base sequences, which are simply appended. Comparing with it
  // keeps the limit independent of the machine's speed.
  const std::string benign = ScriptOf(count, [](int) { return std::string("GUIO_AppendBaseSequence(A,1.0,0,0);"); });
  RegisterRecorders();
  auto parse = [this](const std::string& text) {
    return [this, &text] {
      // Every timed run starts with an empty module; otherwise entries would pile up and later
      // runs would measure longer lists.
      GUIO_Close();
      GUIO_Init();
      log.clear();
      ASSERT_TRUE(Parse(text));
    };
  };
  for (const auto& [what, text] : scripts) {
    ASSERT_EQ(text.size(), benign.size());
    EXPECT_LT(CpuTimeRatio(parse(text), parse(benign)), 4.0) << what;
    // The yardstick leaves no layers, so this count also relies on the layer script being the last
    // one parsed.
    EXPECT_EQ(GUIO_GetState().layers->count, static_cast<uint32_t>(count)) << what;
  }
}

TEST_F(ScriptTest, TokenSoupNeverCrashes) {
  RegisterRecorders();
  std::mt19937 random(8);
  // A single word far longer than any keyword, to try the parser's handling of long tokens.
  const std::string longWord(250, 'q');
  const char* pieces[] = {"GUIO_AppendBaseSequence", "GUIO_InsertLayerSequence", "GUIO_InsertAction", "GUIO_End",
                          "GUIO_InsertLayer", "GUIO_AppendSequence", "(", ")", ",", ";", " ", "  ", "\n", "\r",
                          "#", "A", "B", "-", "1", "0.7", "-2.5", "99999999999", "/*", "*/", "//", "/", "[",
                          "]", "\x01", longWord.c_str()};
  for (int round = 0; round < 3000; ++round) {
    std::string text = "Version 2.0;";
    // Up to 59 pieces are joined with nothing between them, so they also merge into new words and
    // numbers. The module is not renewed between rounds, and entries pile up.
    for (int n = random() % 60; n > 0; --n) text += pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))];
    // Half of the texts get a proper end, which lets some of them load.
    if (random() % 2) text += "GUIO_End(1);\n";
    fatalMessages.clear();
    bool loaded = Parse(text);
    // The version line is valid, so a failed parse is exactly one fatal error.
    ASSERT_EQ(fatalMessages.size(), loaded ? 0u : 1u) << text;
  }
}

// The default handler: after the box, the process ends at once with code 0.
void PrintBox(const char* text, const char*) { std::fprintf(stderr, "box: %s\n", text); }

TEST(ScriptDeathTest, StatementErrorExitsWithCodeZero) {
  // In this style the child process starts the test program afresh and does not inherit the state
  // of the parent's threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string text = "Version 2.0;\nGUIO_InsertAction(A;1);\nGUIO_End();\n";
  // If the parser returned, the child would exit with 3 and the test would fail. The hook and
  // handler are set in the child alone, so nothing has to be put back.
  EXPECT_EXIT(
      {
        SYS_SetMessageBoxHook(PrintBox);
        GUIO_SetFatalHandler(nullptr);
        GUIO_ParseScript(text.data(), static_cast<int>(text.size()));
        std::fprintf(stderr, "still running\n");
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "box: ERROR - Expecting \",\" at ;");
}

TEST(ScriptDeathTest, VersionErrorDoesNotExit) {
  SYS_SetMessageBoxHook(PrintBox);
  // The default handler is active in the test process itself, so a version error treated as fatal
  // would end the whole test program here.
  GUIO_SetFatalHandler(nullptr);
  const std::string text = "Version 3.0;\n";
  EXPECT_FALSE(GUIO_ParseScript(text.data(), static_cast<int>(text.size())));
  // The hook is global and would otherwise stay in place for the tests that follow.
  SYS_SetMessageBoxHook(nullptr);
}

}  // namespace
