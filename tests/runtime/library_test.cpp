// Dynamic library calls: argument checks, messages, and a real load and lookup.
#include "runtime/library.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

namespace {

int CountLines(const LogCapture& log, const std::string& fragment) {
  int count = 0;
  // The comparison adds 1 for a matching line, so a line that contains the fragment twice still
  // counts once.
  for (const auto& line : log.lines()) count += line.find(fragment) != std::string::npos;
  return count;
}

}  // namespace

TEST(LibraryTest, AMissingLibraryShowsItsNameTwice) {
  LogCapture log;
  EXPECT_EQ(DLL_Load("tavolen_missing_library"), nullptr);
  // One match is the line announcing the call, the other the error line, whose text also appears
  // in the box.
  EXPECT_EQ(CountLines(log, "Calling DLL tavolen_missing_library"), 2);
  ASSERT_EQ(log.boxes().size(), 1u);
  EXPECT_NE(log.boxes()[0].text.find("ERROR - Calling DLL tavolen_missing_library"), std::string::npos);
}

struct BadCall {
  const char* name;
  bool nullHandle, nullOut;
  const char* message;
};

TEST(LibraryTest, LookupArgumentsAreCheckedInOrder) {
  // Each row repairs one more argument, in the order of the checks. The first row has all three
  // wrong and must complain about the name; with a name given the handle is next, and the output
  // pointer comes last.
  const BadCall cases[] = {
      {nullptr, true, true, "Call to empty string function in DLL"},
      {"SETUP_Init", true, true, "Call with NULL handle of DLL function SETUP_Init"},
      {"SETUP_Init", false, true, "Variable function is NULL in dll call of SETUP_Init"},
  };
  void* library = DLL_Load("tavolen_test_setup");
  ASSERT_NE(library, nullptr);
  for (const BadCall& c : cases) {
    // A new capture for each pass keeps the boxes of earlier rows out of the count.
    LogCapture log;
    void* slot = nullptr;
    EXPECT_FALSE(DLL_GetFunction(c.nullHandle ? nullptr : library, c.nullOut ? nullptr : &slot, c.name));
    ASSERT_EQ(log.boxes().size(), 1u) << c.message;
    EXPECT_NE(log.boxes()[0].text.find(c.message), std::string::npos) << log.boxes()[0].text;
  }
  EXPECT_TRUE(DLL_Close(library));
}

TEST(LibraryTest, LookupFindsExportsAndReportsMissingOnes) {
  LogCapture log;
  void* library = DLL_Load("tavolen_test_setup");
  ASSERT_NE(library, nullptr);
  void* function = nullptr;
  EXPECT_TRUE(DLL_GetFunction(library, &function, "SETUP_GetDriver"));
  EXPECT_NE(function, nullptr);
  EXPECT_TRUE(log.contains("Searching DLL function SETUP_GetDriver"));
  EXPECT_TRUE(log.boxes().empty());
  EXPECT_FALSE(DLL_GetFunction(library, &function, "SETUP_Nothing"));
  // The variable still held the address of SETUP_GetDriver, so null here proves that a failed
  // lookup clears it rather than leaving the old function callable.
  EXPECT_EQ(function, nullptr);
  EXPECT_EQ(log.boxes().size(), 1u);
  EXPECT_TRUE(DLL_Close(library));
  EXPECT_TRUE(log.contains("DLL closed!"));
}

TEST(LibraryTest, NullNameAndNullHandleAreErrors) {
  LogCapture log;
  EXPECT_EQ(DLL_Load(nullptr), nullptr);
  EXPECT_FALSE(DLL_Close(nullptr));
  // Both calls report, and the boxes stand in call order, load first.
  ASSERT_EQ(log.boxes().size(), 2u);
  EXPECT_NE(log.boxes()[0].text.find("Init of NULL dll name"), std::string::npos);
  EXPECT_NE(log.boxes()[1].text.find("Close of NULL handle of DLL"), std::string::npos);
}
