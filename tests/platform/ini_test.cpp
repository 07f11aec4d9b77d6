// INI profile functions: lookup rules, integers, texts, writes that keep the file.
#include "platform/ini.h"
#include "tests/support/temp_dir.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

constexpr const char* kFile = ".\\test.ini";

TEST(Profile, MissingFileSectionOrKeyGivesTheDefault) {
  TempDir dir;
  EXPECT_EQ(SYS_GetPrivateProfileInt("a", "b", 42, kFile), 42);
  WriteWholeFile(dir.file("test.ini"), "[a]\nother=1\n");
  EXPECT_EQ(SYS_GetPrivateProfileInt("a", "b", 42, kFile), 42);
  EXPECT_EQ(SYS_GetPrivateProfileInt("z", "other", 42, kFile), 42);
  char text[16];
  EXPECT_EQ(SYS_GetPrivateProfileString("a", "b", "dflt", text, sizeof(text), kFile), 4u);
  EXPECT_STREQ(text, "dflt");
}

TEST(Profile, NamesIgnoreCaseAndTheFirstMatchWins) {
  TempDir dir;
  WriteWholeFile(dir.file("test.ini"), "[Screen]\r\n Width = 640 \r\nwidth=800\r\n[SCREEN]\r\nheight=480\r\n");
  EXPECT_EQ(SYS_GetPrivateProfileInt("screen", "WIDTH", 0, kFile), 640);
  EXPECT_EQ(SYS_GetPrivateProfileInt("screen", "height", 0, kFile), 0);  // only the first section counts
}

struct IntCase {
  const char* value;
  int expected;
};

class ProfileInt : public ::testing::TestWithParam<IntCase> {};

TEST_P(ProfileInt, LeadingDigitsRule) {
  TempDir dir;
  WriteWholeFile(dir.file("test.ini"), std::string("[s]\nk=") + GetParam().value + "\n");
  EXPECT_EQ(SYS_GetPrivateProfileInt("s", "k", 99, kFile), GetParam().expected) << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(Values, ProfileInt,
                         ::testing::Values(IntCase{"123", 123}, IntCase{"12abc", 12}, IntCase{"abc", 0},
                                           IntCase{"", 0}, IntCase{"-5", -5}, IntCase{"+7", 7},
                                           IntCase{"0x10", 0}, IntCase{"4294967295", -1}),
                         [](const auto& info) { return CaseName(info.param.value); });

TEST(Profile, TextsAreCutToTheBufferAndUnquoted) {
  TempDir dir;
  WriteWholeFile(dir.file("test.ini"), "[s]\nlong=abcdefghij\nquoted=\"a b\"\nbare=  x y  \n");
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
  ASSERT_TRUE(SYS_WritePrivateProfileString("first", "a", "1", kFile));
  ASSERT_TRUE(SYS_WritePrivateProfileString("second", "b", "2", kFile));
  ASSERT_TRUE(SYS_WritePrivateProfileString("FIRST", "c", "3", kFile));
  ASSERT_TRUE(SYS_WritePrivateProfileString("first", "A", "one", kFile));
  EXPECT_EQ(ReadWholeFile(dir.file("test.ini")), "[first]\na=one\nc=3\n[second]\nb=2\n");
}

TEST(Profile, WritesKeepCommentsUserKeysAndWindowsLineEnds) {
  TempDir dir;
  WriteWholeFile(dir.file("test.ini"), "; my notes\r\n[config]\r\nMine=keep\r\nSound=1\r\n\r\n[user]\r\nx=y\r\n");
  ASSERT_TRUE(SYS_WritePrivateProfileString("config", "Sound", "0", kFile));
  ASSERT_TRUE(SYS_WritePrivateProfileString("config", "New", "v", kFile));
  EXPECT_EQ(ReadWholeFile(dir.file("test.ini")),
            "; my notes\r\n[config]\r\nMine=keep\r\nSound=0\r\nNew=v\r\n\r\n[user]\r\nx=y\r\n");
}

TEST(Profile, WritesKeepEveryByteOfTheOtherLines) {
  TempDir dir;
  const char bytes[] = "[s]\nodd\0name=v\0alue\n\xFF\xFE=\x01\n";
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
      SYS_ProfileWrite none{"s", "k", "1"};
      ASSERT_TRUE(SYS_WritePrivateProfileStrings(&none, 1, kFile));
    }
    EXPECT_EQ(ReadWholeFile(dir.file("test.ini")), c.after) << c.file << " / " << c.key;
  }
}

// A run of reads answers from one reading of the file.
TEST(Profile, ReadsBetweenBeginAndEndUseOneReading) {
  TempDir dir;
  WriteWholeFile(dir.file("test.ini"), "[s]\nk=1\n");
  SYS_ProfileReadsBegin(kFile);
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
  EXPECT_EQ(SYS_GetPrivateProfileInt("s", "k", 5, kFile), 5);
  EXPECT_FALSE(SYS_WritePrivateProfileString("s", "k", "1", kFile));
}

}  // namespace
