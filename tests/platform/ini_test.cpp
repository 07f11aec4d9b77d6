// INI profile functions: lookup rules, integers, texts, writes that keep the file.
#include "platform/ini.h"
#include "tests/support/temp_dir.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

namespace {

// Checks the INI functions against real files, comparing whole contents byte for byte after
// writes. A test makes a TempDir, seeds test.ini through dir.file, calls the functions with kFile
// and reads the result back. Both names reach the same file, so the Windows form with its
// backslash is exercised throughout, and the TempDir has to exist before kFile is used. The later
// tests run the batch write and the one-by-one write from equal starting bytes and demand equal
// results.
constexpr const char* kFile = ".\\test.ini";

TEST(Profile, MissingFileSectionOrKeyGivesTheDefault) {
  TempDir dir;
  // Three separate misses give the default: here no file, then a section without the key, then no
  // such section.
  EXPECT_EQ(SYS_GetPrivateProfileInt("a", "b", 42, kFile), 42);
  WriteWholeFile(dir.file("test.ini"), "[a]\nother=1\n");
  EXPECT_EQ(SYS_GetPrivateProfileInt("a", "b", 42, kFile), 42);
  EXPECT_EQ(SYS_GetPrivateProfileInt("z", "other", 42, kFile), 42);
  char text[16];
  // The returned length leaves out the terminating zero: 4 for "dflt".
  EXPECT_EQ(SYS_GetPrivateProfileString("a", "b", "dflt", text, sizeof(text), kFile), 4u);
  EXPECT_STREQ(text, "dflt");
}

TEST(Profile, NamesIgnoreCaseAndTheFirstMatchWins) {
  TempDir dir;
  WriteWholeFile(dir.file("test.ini"), "[Screen]\r\n Width = 640 \r\nwidth=800\r\n[SCREEN]\r\nheight=480\r\n");
  // The blanks round the name and the value are dropped, and the later width=800 is passed over.
  EXPECT_EQ(SYS_GetPrivateProfileInt("screen", "WIDTH", 0, kFile), 640);
  EXPECT_EQ(SYS_GetPrivateProfileInt("screen", "height", 0, kFile), 0);  // only the first section counts
}

struct IntCase {
  const char* value;
  int expected;
};

class ProfileInt : public ::testing::TestWithParam<IntCase> {};

// The default of 99 differs from every expected value, so "abc" and an empty value giving 0 shows
// that a key which is present never falls back to the default.
TEST_P(ProfileInt, LeadingDigitsRule) {
  TempDir dir;
  WriteWholeFile(dir.file("test.ini"), std::string("[s]\nk=") + GetParam().value + "\n");
  EXPECT_EQ(SYS_GetPrivateProfileInt("s", "k", 99, kFile), GetParam().expected) << GetParam().value;
}

// Digits are taken after an optional sign until the first other character: "12abc" gives 12, and
// "0x10" stops at the x and gives 0. 4294967295 is 2^32 - 1, whose 32 bits read as a signed int
// are -1.
INSTANTIATE_TEST_SUITE_P(Values, ProfileInt,
                         ::testing::Values(IntCase{"123", 123}, IntCase{"12abc", 12}, IntCase{"abc", 0},
                                           IntCase{"", 0}, IntCase{"-5", -5}, IntCase{"+7", 7},
                                           IntCase{"0x10", 0}, IntCase{"4294967295", -1}),
                         [](const auto& info) { return CaseName(info.param.value); });

TEST(Profile, TextsAreCutToTheBufferAndUnquoted) {
  TempDir dir;
  WriteWholeFile(dir.file("test.ini"), "[s]\nlong=abcdefghij\nquoted=\"a b\"\nbare=  x y  \n");
  // Room for four characters and the terminating zero, so the ten-letter value is cut to "abcd"
  // and the result counts what was stored, not the full length.
  char small[5];
  EXPECT_EQ(SYS_GetPrivateProfileString("s", "long", "", small, sizeof(small), kFile), 4u);
  EXPECT_STREQ(small, "abcd");
  char text[32];
  SYS_GetPrivateProfileString("s", "quoted", "", text, sizeof(text), kFile);
  EXPECT_STREQ(text, "a b");
  SYS_GetPrivateProfileString("s", "bare", "", text, sizeof(text), kFile);
  EXPECT_STREQ(text, "x y");
}

TEST(Profile, WritesCreateReplaceAndInsertKeepingOtherLines) {
  TempDir dir;
  // No file exists yet; the first write has to create it.
  ASSERT_TRUE(SYS_WritePrivateProfileString("first", "a", "1", kFile));
  ASSERT_TRUE(SYS_WritePrivateProfileString("second", "b", "2", kFile));
  // FIRST finds the existing section, so c goes at the end of [first], ahead of [second], not at
  // the end of the file.
  ASSERT_TRUE(SYS_WritePrivateProfileString("FIRST", "c", "3", kFile));
  // Only the value is replaced: the key keeps the spelling "a" it has in the file.
  ASSERT_TRUE(SYS_WritePrivateProfileString("first", "A", "one", kFile));
  EXPECT_EQ(ReadWholeFile(dir.file("test.ini")), "[first]\na=one\nc=3\n[second]\nb=2\n");
}

TEST(Profile, WritesKeepCommentsUserKeysAndWindowsLineEnds) {
  TempDir dir;
  WriteWholeFile(dir.file("test.ini"), "; my notes\r\n[config]\r\nMine=keep\r\nSound=1\r\n\r\n[user]\r\nx=y\r\n");
  ASSERT_TRUE(SYS_WritePrivateProfileString("config", "Sound", "0", kFile));
  // The new key goes after the last entry of its section, before the blank line that separates it
  // from [user].
  ASSERT_TRUE(SYS_WritePrivateProfileString("config", "New", "v", kFile));
  EXPECT_EQ(ReadWholeFile(dir.file("test.ini")),
            "; my notes\r\n[config]\r\nMine=keep\r\nSound=0\r\nNew=v\r\n\r\n[user]\r\nx=y\r\n");
}

TEST(Profile, WritesKeepEveryByteOfTheOtherLines) {
  TempDir dir;
  const char bytes[] = "[s]\nodd\0name=v\0alue\n\xFF\xFE=\x01\n";
  // The length is passed explicitly because the text holds zero bytes; built from the pointer
  // alone, the string would end after "odd".
  const std::string untouched(bytes, sizeof(bytes) - 1);
  WriteWholeFile(dir.file("test.ini"), untouched);
  ASSERT_TRUE(SYS_WritePrivateProfileString("s", "k", "1", kFile));
  EXPECT_EQ(ReadWholeFile(dir.file("test.ini")), untouched + "k=1\n");
}

TEST(Profile, EachLineKeepsItsOwnEndAndItsCarriageReturns) {
  // The first line's end decides the end of new lines; every other line keeps its own.
  struct Case {
    const char* file;
    const char* after;
  };
  // In the first case line one ends in a bare line feed, so new=2 does too although k=1 keeps its
  // \r\n. The second case is the reverse. A stray carriage return before [s] does not hide the
  // section.
  const Case cases[] = {
      {"; n\n\r[s]\r\nodd\r\r\r\nk=0\r\n", "; n\n\r[s]\r\nodd\r\r\r\nk=1\r\nnew=2\n"},
      {"[s]\r\nk=0\nx\r\r\n", "[s]\r\nk=1\nx\r\r\nnew=2\r\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteWholeFile(dir.file("test.ini"), c.file);
    ASSERT_TRUE(SYS_WritePrivateProfileString("s", "k", "1", kFile));
    ASSERT_TRUE(SYS_WritePrivateProfileString("s", "new", "2", kFile));
    EXPECT_EQ(ReadWholeFile(dir.file("test.ini")), c.after) << c.file;
    EXPECT_EQ(SYS_GetPrivateProfileInt("s", "k", 9, kFile), 1);
  }
}

TEST(Profile, WriteFailsInAMissingFolder) {
  EXPECT_FALSE(SYS_WritePrivateProfileString("s", "k", "v", "/nonexistent-folder/x.ini"));
}

// A save that does not change a line leaves it as the user wrote it: the
// blanks around "=", and a last line without a line feed. A changed value
// keeps its line's blanks; lines added after an open last line close it.
TEST(Profile, UnchangedLinesStayAsWrittenAndTheFileKeepsItsEnd) {
  struct Case {
    const char* file;
    const char* key;
    const char* value;
    const char* after;
  };
  // With an open last line, adding new=2 to "k = 1" first gives that line its line feed, then
  // writes "new=2" with its own. Changing k in the final case leaves the open end of [t] alone,
  // since no line is added after it.
  const Case cases[] = {
      {"[s]\nk = 1\nSound  =  1", "Sound", "1", "[s]\nk = 1\nSound  =  1"},
      {"[s]\nk = 1\nSound  =  1", "Sound", "0", "[s]\nk = 1\nSound  =  0"},
      {"[s]\nk = 1\nSound  =  1", "k", "1", "[s]\nk = 1\nSound  =  1"},
      {"[s]\nk = 1\nSound  =  1\n", "k", "2", "[s]\nk = 2\nSound  =  1\n"},
      {"[s]\r\nk\t=\t1\r\n", "k", "7", "[s]\r\nk\t=\t7\r\n"},
      {"[s]\nk = 1", "new", "2", "[s]\nk = 1\nnew=2\n"},
      {"[s]\nk = 1", "", "", "[s]\nk = 1"},
      {"[s]\nk=1\n[t]\nx = y", "k", "3", "[s]\nk=3\n[t]\nx = y"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteWholeFile(dir.file("test.ini"), c.file);
    if (*c.key) {
      ASSERT_TRUE(SYS_WritePrivateProfileString("s", c.key, c.value, kFile));
    } else {
      // An empty key in the table selects this branch: the batch call writes the value k already
      // has, so neither the blanks nor the open end may change.
      SYS_ProfileWrite none{"s", "k", "1"};
      ASSERT_TRUE(SYS_WritePrivateProfileStrings(&none, 1, kFile));
    }
    EXPECT_EQ(ReadWholeFile(dir.file("test.ini")), c.after) << c.file << " / " << c.key;
  }
}

// A write that changes no byte leaves the file itself in place (the same
// inode, no copy beside it); one that changes a byte replaces it whole.
TEST(Profile, AWriteThatChangesNothingLeavesTheFileInPlace) {
  struct Case {
    const char* file;
    SYS_ProfileWrite write;
    bool replaced;
  };
  // Whether names match is settled without regard to case, so writing S and K with the same value
  // still counts as no change. An empty file gains a section and a key and is replaced.
  const Case cases[] = {
      {"[s]\nk = 1", {"s", "k", "1"}, false},
      {"[s]\r\nk=1\r\n", {"S", "K", "1"}, false},
      {"[s]\nk=1\n", {"s", "k", "2"}, true},
      {"[s]\nk=1\n", {"s", "n", "1"}, true},
      {"", {"s", "k", "1"}, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteWholeFile(dir.file("test.ini"), c.file);
    struct stat before {}, after {};
    ASSERT_EQ(stat(dir.file("test.ini").c_str(), &before), 0);
    ASSERT_TRUE(SYS_WritePrivateProfileStrings(&c.write, 1, kFile)) << c.file;
    ASSERT_EQ(stat(dir.file("test.ini").c_str(), &after), 0);
    // A replacement is built as a second file while the old one still exists, so the two cannot
    // share an inode number; a rewrite in place would keep it.
    EXPECT_EQ(after.st_ino != before.st_ino, c.replaced) << c.file;
    EXPECT_STREQ(SYS_ProfileError(), "");
    // No temporary copy may be left behind, whether or not the file was replaced.
    EXPECT_NE(access(dir.file("test.ini.new").c_str(), F_OK), 0) << c.file;
  }
  // A missing file is made even by a write of no keys.
  TempDir dir;
  // A null list is accepted when the count is 0.
  ASSERT_TRUE(SYS_WritePrivateProfileStrings(nullptr, 0, kFile));
  EXPECT_EQ(access(dir.file("test.ini").c_str(), F_OK), 0);
}

// A run of reads answers from one reading of the file.
TEST(Profile, ReadsBetweenBeginAndEndUseOneReading) {
  TempDir dir;
  WriteWholeFile(dir.file("test.ini"), "[s]\nk=1\n");
  SYS_ProfileReadsBegin(kFile);
  // Changes the file behind the reader's back: the 1 read next can only come from the reading kept
  // since Begin, and the 2 after End from a fresh one.
  WriteWholeFile(dir.file("test.ini"), "[s]\nk=2\n");
  EXPECT_EQ(SYS_GetPrivateProfileInt("s", "k", 0, kFile), 1);
  SYS_ProfileReadsEnd();
  EXPECT_EQ(SYS_GetPrivateProfileInt("s", "k", 0, kFile), 2);
}

// A configuration that is a FIFO is not waited on: it reads as missing and a
// write refuses to replace it.
TEST(Profile, AFifoIsNeitherReadNorReplaced) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("test.ini").c_str(), 0600), 0);
  // With no writer on the FIFO, an ordinary open for reading would block here; getting the default
  // 5 shows the call returned.
  EXPECT_EQ(SYS_GetPrivateProfileInt("s", "k", 5, kFile), 5);
  EXPECT_FALSE(SYS_WritePrivateProfileString("s", "k", "1", kFile));
}

// A write of many keys makes, in one pass, the file that setting the keys one
// at a time makes: written both ways from the same file, the bytes agree.
struct WriteCase {
  const char* name;
  // A std::string, not a pointer, so that a case can hold zero bytes.
  std::string file;
  std::vector<SYS_ProfileWrite> writes;
};

// The file each way of writing makes from `file`.
void ExpectBothWaysAgree(const std::string& file, const std::vector<SYS_ProfileWrite>& writes, const std::string& what) {
  // Agreement is all this checks; the exact bytes are pinned by the tests above. It returns void
  // because the ASSERT macros need that, and a failed one leaves only this function, not the
  // calling test.
  TempDir dir;
  WriteWholeFile(dir.file("test.ini"), file);
  ASSERT_TRUE(SYS_WritePrivateProfileStringsOneByOne(writes.data(), static_cast<int>(writes.size()), kFile)) << what;
  const std::string oneByOne = ReadWholeFile(dir.file("test.ini"));
  // Puts the starting bytes back, since the one-by-one pass has changed the file.
  WriteWholeFile(dir.file("test.ini"), file);
  ASSERT_TRUE(SYS_WritePrivateProfileStrings(writes.data(), static_cast<int>(writes.size()), kFile)) << what;
  EXPECT_EQ(ReadWholeFile(dir.file("test.ini")), oneByOne) << what;
}

TEST(Profile, AWriteOfManyKeysMakesTheFileOfWritingThemOneAtATime) {
  const std::string withZero("[s]\nk\0x=1\n[t\0u]\nk=2\n", 21);
  // Several cases make a later write depend on an earlier one: in "a new section written twice"
  // the third write, n/A, must change the key a that the first one added, though neither was in
  // the file at the start.
  const WriteCase cases[] = {
      {"every kind at once", "; top\n[a]\nx = 1\n\n[b]\ny=2\n\n\n[a]\nz=3",
       {{"a", "x", "9"}, {"a", "new", "1"}, {"B", "Y", "2"}, {"b", "w", "5"}, {"c", "k", "v"}, {"A", "q", "7"}}},
      {"second section of a name", "[s]\na=1\n[S]\nb=2\n", {{"s", "b", "3"}, {"s", "a", "1"}}},
      {"entries before any section", "k=1\n[s]\n", {{"s", "k", "2"}}},
      {"windows line ends", "[s]\r\nk=1\r\n\r\n[t]\r\n", {{"s", "k", "2"}, {"s", "n", "3"}, {"u", "v", "w"}}},
      {"open last line after blanks", "[s]\nk=1\n  ", {{"s", "n", "2"}}},
      {"open last line of a section", "[s]\nk=1", {{"s", "n", "2"}, {"s", "k", "1"}}},
      {"names cut at a zero byte", withZero, {{"s", "k", "5"}, {"t", "k", "6"}, {"t", "m", "7"}}},
      {"a key written twice", "[s]\nk=1\n", {{"s", "k", "2"}, {"S", "K", "3"}, {"s", "n", "1"}, {"s", "N", "4"}}},
      {"a new section written twice", "", {{"n", "a", "1"}, {"N", "b", "2"}, {"n", "A", "3"}}},
      {"a key that reads as a section", "[s]\n[x=1\n", {{"s", "[x", "]"}, {"s", "k", "1"}}},
      {"a key with an equals sign", "[s]\na=b=1\n", {{"s", "a=b", "2"}, {"s", "a", "3"}}},
      {"names with blanks", "[s]\n k =1\n", {{" s", "k", "2"}, {"s", " k", "3"}, {"s", "k ", "4"}}},
      {"values with line feeds", "[s]\nk=1\n", {{"s", "k", "a\nb"}, {"s", "n", "c\r\n[s]\nk=9"}}},
      {"a comment that looks like a key", "[s]\n;k=1\n", {{"s", ";k", "2"}, {"s", "k", "3"}}},
      {"an empty file and no writes", "", {}},
      {"null values", "[s]\nk=1\n", {{"s", "k", nullptr}, {"s", "n", nullptr}}},
  };
  for (const WriteCase& c : cases) ExpectBothWaysAgree(c.file, c.writes, c.name);
}

// Random files from lines that matter to the rules, random writes to them.
TEST(Profile, RandomFilesAndWritesAgreeBothWays) {
  // Besides proper entries there are near misses: an unclosed "[s", text after a header, an empty
  // name, an entry without a key.
  const char* const lines[] = {"[s]", "[S]", "[t]", " [ u ] ", "[s", "k=1", "K = 2", "n=", "m\t=\tv", "k=1\r",
                               ";k=3", "", "  ", "\r", "x", "=5", "[s]x", "[]", "k", "key with blanks = a b "};
  const char* const sections[] = {"s", "S", "t", "u", "new", "NEW"};
  const char* const keys[] = {"k", "K", "n", "m", "x", "fresh", "key with blanks"};
  const char* const values[] = {"1", "2", "", "v", "a b", "\"q\""};
  // A fixed seed gives the same files and writes on every run, so a failing run number can be
  // repeated.
  std::mt19937 random(1234);
  // The list is taken by reference to keep its array type; by value it would decay to a pointer
  // and sizeof would no longer give the element count.
  auto pick = [&](auto& list) { return list[random() % (sizeof(list) / sizeof(list[0]))]; };
  for (int run = 0; run < 400; ++run) {
    std::string file;
    const char* end = random() % 3 == 0 ? "\r\n" : "\n";
    int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) file += std::string(pick(lines)) + end;
    // Only one character goes, so a file with \r\n ends is left with a lone carriage return at its
    // end.
    if (!file.empty() && random() % 4 == 0) file.erase(file.size() - 1);  // no final line feed
    std::vector<SYS_ProfileWrite> writes;
    int writeCount = static_cast<int>(random() % 10);
    // Braces evaluate their parts from left to right, which keeps the order of the random picks
    // fixed; the arguments of a function call have no such order.
    for (int i = 0; i < writeCount; ++i) writes.push_back(SYS_ProfileWrite{pick(sections), pick(keys), pick(values)});
    ExpectBothWaysAgree(file, writes, "run " + std::to_string(run) + ": " + file);
    // Stops at the first disagreement, which would otherwise be buried under reports from later
    // runs.
    if (HasFailure()) break;
  }
}

}  // namespace
