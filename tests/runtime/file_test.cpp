// File access layer: argument checks and their messages, the disk side with
// its backslash names, the archive side, and MISC_GetFileExtension.
#include "runtime/archive.h"
#include "runtime/file.h"
#include "tests/support/capture.h"
#include "tests/support/temp_dir.h"
#include "tools/archive_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// No byte repeats, so whatever a read returns also tells its offset: digits sit at 0 to 9 and 'a'
// to 'j' at 10 to 19.
const std::string kContent = "0123456789abcdefghij";  // 20 bytes

// Runs every test twice: files on the disk, and the same files in an archive.
class FileLayerTest : public ::testing::TestWithParam<bool> {
 protected:
  // Both runs have the two files on disk, but the archive receives only font\avant.gif, so
  // disk-only.txt tells the two sources apart. The archive has to be written and initialised
  // before the open, which then goes through it.
  void SetUp() override {
    std::filesystem::create_directory(dir.file("font"));
    WriteWholeFile(dir.file("font/avant.gif"), kContent);
    WriteWholeFile(dir.file("disk-only.txt"), "x");
    if (GetParam()) {
      std::vector<uint8_t> archive;
      std::string error;
      ASSERT_TRUE(PACK_BuildArchive({{"font\\avant.gif", std::vector<uint8_t>(kContent.begin(), kContent.end())}},
                                    false, &archive, &error));
      WriteWholeFile(dir.file("data.tdf"), std::string(archive.begin(), archive.end()));
      ASSERT_TRUE(CONCAT_Init("data.tdf", true));
    }
    ASSERT_TRUE(FILE_Open(&file, "font\\avant.gif", "rb"));
    // Drops what the setup logged, so a test's box counts start from zero.
    log.clear();
  }
  void TearDown() override {
    // The handle may still be null when an assertion in SetUp ended it early. An open file is
    // closed before CONCAT_Free ends the archive it may have come from.
    if (file) FILE_Close(file);
    CONCAT_Free();
  }
  // The only error box since the last clear.
  std::string Box() const { return log.boxes().size() == 1 ? log.boxes()[0].text : "(boxes: " + std::to_string(log.boxes().size()) + ")"; }

  TempDir dir;
  LogCapture log;
  FileHandle file = nullptr;
};

TEST_P(FileLayerTest, OpenLogsItsLineAndChecksArguments) {
  FileHandle h = nullptr;
  // The parameter doubles as the expected result: true in the archive run, where FONT matches
  // font, and false in the disk run.
  EXPECT_TRUE(FILE_Open(&h, "FONT\\avant.gif", "rt") == GetParam()) << "disk names are case-sensitive, archive names not";
  if (h) FILE_Close(h);
  EXPECT_TRUE(log.contains("Opening file FONT\\avant.gif with rt mode"));
  struct Case {
    FileHandle* handle;
    const char* path;
    const char* mode;
    const char* message;
  } cases[] = {
      {&h, nullptr, "rb", "Opening with Path [] a file?"},
      {&h, "x", nullptr, "Opening with Mode [] a file?"},
      {nullptr, "x", "rb", "NULL Handle for file x"},
      {&h, "missing.txt", "rb", "Opening File missing.txt"},
  };
  // Each row spoils one argument, the last one by naming a file that does not exist. The last box
  // is checked rather than a single one, because in archive mode a missing file raises the
  // archive's own box first.
  for (const Case& c : cases) {
    log.clear();
    EXPECT_FALSE(FILE_Open(c.handle, c.path, c.mode));
    ASSERT_FALSE(log.boxes().empty());
    EXPECT_NE(log.boxes().back().text.find(c.message), std::string::npos) << c.message;
  }
}

TEST_P(FileLayerTest, ReadsSeeksAndTells) {
  EXPECT_EQ(FILE_Size(file), 20);
  EXPECT_EQ(FILE_Getc(file), '0');
  char buffer[8] = {};
  // Two times three bytes are read from offset 1, where FILE_Getc left the position, so the text
  // is "123456" and the position becomes 7.
  EXPECT_TRUE(FILE_Read(buffer, 2, 3, file));
  EXPECT_EQ(std::string(buffer, 6), "123456");
  EXPECT_EQ(FILE_Tell(file), 7);
  EXPECT_EQ(FILE_Size(file), 20);
  EXPECT_EQ(FILE_Tell(file), 7) << "FILE_Size keeps the position";
  // Origin 2 counts from the end: 20 - 3 = 17, the offset of 'h'. Reading it moves to 18, and the
  // next seek, with origin 1, goes back from there to 16.
  EXPECT_TRUE(FILE_Seek(file, -3, 2));
  EXPECT_EQ(FILE_Getc(file), 'h');
  EXPECT_TRUE(FILE_Seek(file, -2, 1));
  EXPECT_EQ(FILE_Tell(file), 16);
  EXPECT_TRUE(FILE_Seek(file, 19, 0));
  EXPECT_FALSE(FILE_Eof(file));
  EXPECT_EQ(FILE_Getc(file), 'j');
  // The end is reported as soon as the last byte has been consumed, without a failed read first,
  // which differs from feof in C.
  EXPECT_TRUE(FILE_Eof(file));
  EXPECT_EQ(FILE_Getc(file), -1);
  char untouched[4] = {'u', 'u', 'u', 'u'};
  // Success here does not mean that data arrived: the buffer keeps its old bytes, so a caller has
  // to ask FILE_Eof to notice the end.
  EXPECT_TRUE(FILE_Read(untouched, 1, 4, file)) << "reading at the end succeeds";
  EXPECT_EQ(std::string(untouched, 4), "uuuu");
  EXPECT_TRUE(log.boxes().empty());
}

TEST_P(FileLayerTest, ReadNearTheEndCopiesWhatIsLeft) {
  char buffer[30];
  std::fill(buffer, buffer + 30, '#');
  // From offset 15 only 5 of the 30 requested bytes remain. The '#' after "fghij" shows that the
  // copy stopped there, and the short read still counts as a success.
  FILE_Seek(file, 15, 0);
  EXPECT_TRUE(FILE_Read(buffer, 1, 30, file));
  EXPECT_EQ(std::string(buffer, 6), "fghij#");
  EXPECT_TRUE(FILE_Eof(file));
}

TEST_P(FileLayerTest, NullArgumentsAreReported) {
  char buffer[4];
  // The calls run while the array is being initialised, and a braced list is evaluated from left
  // to right. Box i therefore belongs to case i, which the loop below relies on; a new row must
  // raise exactly one box.
  struct Case {
    bool result;
    const char* message;
  } cases[] = {
      {FILE_Close(nullptr), "Closing NULL File"},
      {FILE_Read(buffer, 2, 3, nullptr), "Reading from NULL file, Size: Size: 2 Number: 3"},
      {FILE_Read(nullptr, 2, 3, file), "File Reading to NULL Buffer: Size: 2 Number: 3 File: "},
      {FILE_Read(buffer, 0, 3, file), "Reading 0 from file: File: "},
      {FILE_Getc(nullptr) == -1, "Reading a character from NULL file"},
      {FILE_Seek(nullptr, 0, 0), "Seeking from NULL file"},
      {FILE_Tell(nullptr) == 0, "FILE_Tell NULL File"},
      {FILE_Size(nullptr) == 0, "FILE_Size NULL File"},
  };
  ASSERT_EQ(log.boxes().size(), sizeof(cases) / sizeof(cases[0]));
  for (size_t i = 0; i < log.boxes().size(); ++i)
    EXPECT_NE(log.boxes()[i].text.find(cases[i].message), std::string::npos) << cases[i].message;
  // These rows store the plain return value, which must be false. Rows 4, 6 and 7 store a
  // comparison with the failure value (-1 or 0) and must be true, so both index lists need
  // updating when rows move.
  EXPECT_FALSE(cases[0].result || cases[1].result || cases[2].result || cases[3].result || cases[5].result);
  EXPECT_TRUE(cases[4].result && cases[6].result && cases[7].result);
  log.clear();
  EXPECT_TRUE(FILE_Eof(nullptr));
  EXPECT_TRUE(log.boxes().empty()) << "FILE_Eof(null) is silent";
}

TEST_P(FileLayerTest, ArchiveModeNeverReadsTheDisk) {
  FileHandle h = nullptr;
  bool opened = FILE_Open(&h, "disk-only.txt", "rb");
  // The file exists on disk in both runs, so a failure in archive mode proves that there is no
  // fallback to the disk.
  EXPECT_EQ(opened, !GetParam());
  if (GetParam()) {
    ASSERT_EQ(log.boxes().size(), 2u) << "the archive's box, then the file layer's";
    EXPECT_NE(log.boxes()[0].text.find("CONCAT: Opening file disk-only.txt"), std::string::npos);
    EXPECT_NE(log.boxes()[1].text.find("Opening File disk-only.txt"), std::string::npos);
  }
  if (h) FILE_Close(h);
}

INSTANTIATE_TEST_SUITE_P(DiskAndArchive, FileLayerTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Archive" : "Disk"; });

TEST(FileExtension, Cases) {
  LogCapture log;
  struct Case {
    const char* path;
    // A dot counts here with one to three characters or none after it, but not at the very start:
    // "name." yields an empty string, while ".gif" and "photo.jpeg" fail. With several dots the
    // last one decides, so "a.b.bmp" gives "bmp".
    const char* extension;  // null: fails with the message
  } cases[] = {
      {"font\\avant.gif", "gif"}, {"fons\\fons1.jpg", "jpg"}, {"x.tga", "tga"}, {"a.b.bmp", "bmp"},
      {"name.", ""},              {"file.gz", "gz"},           {"texte", nullptr}, {"t", nullptr},
      {".gif", nullptr},          {"photo.jpeg", nullptr},     {"", nullptr},
  };
  for (const Case& c : cases) {
    log.clear();
    const char* result = MISC_GetFileExtension(c.path);
    if (c.extension) {
      ASSERT_NE(result, nullptr) << c.path;
      EXPECT_STREQ(result, c.extension) << c.path;
      EXPECT_TRUE(log.boxes().empty());
    } else {
      EXPECT_EQ(result, nullptr) << c.path;
      ASSERT_EQ(log.boxes().size(), 1u) << c.path;
      EXPECT_NE(log.boxes()[0].text.find("Not . found in MISC_GetFileExtension"), std::string::npos);
    }
  }
  log.clear();
  // Null is told apart from an empty path: both return null, but each has its own message.
  EXPECT_EQ(MISC_GetFileExtension(nullptr), nullptr);
  EXPECT_TRUE(log.contains("Get file extension from empty Path?"));
}

TEST(FileNativePath, TurnsBackslashesIntoSlashesAndRefusesLongPaths) {
  // The first path takes 14 characters plus the terminator and fits. The second has 26, so the
  // call fails, yet it leaves a terminated string of 15 characters in the buffer.
  char out[16];
  EXPECT_TRUE(FILE_NativePath("font\\avant.gif", out, sizeof(out)));
  EXPECT_STREQ(out, "font/avant.gif");
  EXPECT_FALSE(FILE_NativePath("a-path-longer-than-sixteen", out, sizeof(out)));
  EXPECT_EQ(std::string(out).size(), 15u);
}

}  // namespace
