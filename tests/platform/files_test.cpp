// Opening only regular files: a FIFO, a device or a folder is refused at once
// with the kind named, for reading and for writing; regular files open as
// fopen would open them.
#include "platform/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Tries FILES_Open, FILES_OpenToRead and FILES_CheckReadable on regular files and on names they
// must refuse. Each test makes its TempDir first, because the short relative names are looked up
// there. The three calls share one wording for a refusal: the first two pass it out through a
// string pointer, the last returns it.
TEST(FilesOpen, OnlyRegularFilesOpenAndTheReasonNamesTheKind) {
  TempDir dir;
  WriteWholeFile("plain.txt", "abc");
  // Nothing holds the other end of this FIFO, so an ordinary blocking open would hang the test
  // instead of failing it.
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  std::filesystem::create_directory("folder");
  struct Case {
    const char* path;
    const char* mode;
    const char* reason;  // null: opens
  };
  // /dev/null is refused for "rb" yet opens for "wb", the one device case that succeeds. "wb"
  // makes new.txt, but not the folder missing from nowhere/new.txt.
  const Case cases[] = {
      {"plain.txt", "rb", nullptr},
      {"plain.txt", "r+b", nullptr},
      {"new.txt", "wb", nullptr},
      {"missing.txt", "rb", "No such file or directory"},
      {"pipe", "rb", "not a regular file (a FIFO)"},
      {"pipe", "wb", "not a regular file (a FIFO)"},
      {"pipe", "r+b", "not a regular file (a FIFO)"},
      {"folder", "rb", "not a regular file (a folder)"},
      {"folder", "wb", "not a regular file (a folder)"},
      {"/dev/null", "rb", "not a regular file (a character device)"},
      {"/dev/null", "wb", nullptr},
      {"/dev/zero", "rb", "not a regular file (a character device)"},
      {"nowhere/new.txt", "wb", "No such file or directory"},
  };
  for (const Case& c : cases) {
    std::string reason;
    std::FILE* file = FILES_Open(c.path, c.mode, &reason);
    EXPECT_EQ(file != nullptr, c.reason == nullptr) << c.path << " " << c.mode << ": " << reason;
    if (c.reason) {
      EXPECT_EQ(reason, c.reason) << c.path << " " << c.mode;
    }
    if (file) std::fclose(file);
  }
  EXPECT_EQ(ReadWholeFile("plain.txt"), "abc") << "r+b leaves the file as it was";
  EXPECT_TRUE(std::filesystem::is_fifo("pipe")) << "the FIFO is left alone";
}

// The descriptor open for reading refuses what FILES_Open refuses for "rb",
// with the same reasons, and gives the size.
TEST(FilesOpen, ReadingDescriptorsOpenOnlyRegularFiles) {
  TempDir dir;
  WriteWholeFile("plain.txt", "abcde");
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  std::filesystem::create_directory("folder");
  for (const char* path : {"plain.txt", "missing.txt", "pipe", "folder", "/dev/null", "/dev/zero"}) {
    std::string viaStream, viaDescriptor;
    std::FILE* file = FILES_Open(path, "rb", &viaStream);
    // Starts at a size no file here has, so the 5 checked below must come from the call.
    size_t size = 99;
    int fd = FILES_OpenToRead(path, &viaDescriptor, &size);
    EXPECT_EQ(fd >= 0, file != nullptr) << path;
    EXPECT_EQ(viaDescriptor, viaStream) << path;
    if (fd >= 0) {
      EXPECT_EQ(size, 5u) << path;
      // Three bytes longer than the file: read must stop at 5, and the zeros left over end the
      // string for the comparison.
      char buffer[8] = {};
      EXPECT_EQ(read(fd, buffer, sizeof(buffer)), 5) << path;
      EXPECT_STREQ(buffer, "abcde");
      close(fd);
    }
    if (file) std::fclose(file);
  }
  EXPECT_TRUE(std::filesystem::is_fifo("pipe")) << "the FIFO is left alone";
}

TEST(FilesOpen, WritingTruncatesAndReadingSeesTheBytes) {
  TempDir dir;
  WriteWholeFile("f.bin", "old contents");
  // A null reason is accepted. Without truncation the file would read back as the 12 bytes "new
  // contents".
  std::FILE* out = FILES_Open("f.bin", "wb", nullptr);
  ASSERT_NE(out, nullptr);
  std::fputs("new", out);
  // Closing flushes the stream's buffer; until then the second open could find no bytes.
  std::fclose(out);
  std::FILE* in = FILES_Open("f.bin", "rb", nullptr);
  ASSERT_NE(in, nullptr);
  char buffer[16] = {};
  EXPECT_EQ(std::fread(buffer, 1, sizeof(buffer), in), 3u);
  EXPECT_STREQ(buffer, "new");
  std::fclose(in);
}

TEST(FilesOpen, CheckReadableTellsWhyWithoutOpening) {
  TempDir dir;
  WriteWholeFile("plain.txt", "abc");
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  // An empty text means the file can be read.
  EXPECT_EQ(FILES_CheckReadable("plain.txt"), "");
  EXPECT_EQ(FILES_CheckReadable("pipe"), "not a regular file (a FIFO)");
  EXPECT_EQ(FILES_CheckReadable("missing"), "No such file or directory");
}

}  // namespace
