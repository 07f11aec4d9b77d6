// The concat tool end to end: pack a folder, list, extract, verify, and the
// errors of bad arguments and damaged archives.
#include "tests/support/temp_dir.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>

namespace {

// Repeats one sentence, so the result compresses very well, and cuts it to exactly `size` bytes.
std::string Text(size_t size) {
  std::string text;
  while (text.size() < size) text += "El scroll de dunor passa per davant de les lletres. ";
  return text.substr(0, size);
}

// The fixed seed gives the same bytes on every call, so a test can call this again to get the
// expected content. Data this random does not shrink when packed.
std::string Noise(size_t size) {
  std::mt19937 random(17);
  std::string data(size, 0);
  for (char& c : data) c = static_cast<char>(random());
  return data;
}

// `dir` makes its fresh folder the working directory before SetUp runs, so relative names such as
// "a.tdf" in the tests, and in the programs they start, lie there. Each test gets its own folder
// and input files.
class ConcatTool : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.file("data/font"));
    WriteWholeFile(dir.file("data/texte.txt"), Text(5000));
    WriteWholeFile(dir.file("data/font/avant.gif"), Noise(3000));
    WriteWholeFile(dir.file("data/font/big.bin"), Text(1500000));
    // An entry without any bytes is the edge case of the format: it has a size but no data chunk.
    WriteWholeFile(dir.file("data/empty.txt"), "");
  }
  TempDir dir;
};

TEST_F(ConcatTool, PackListExtractVerify) {
  // -C applies to the files to pack and not to the archive, which is written to the working
  // directory.
  ProgramRun pack = RunProgram("concat", "pack a.tdf -C data texte.txt font empty.txt");
  ASSERT_EQ(pack.exitCode, 0) << pack.stdErr;
  ProgramRun list = RunProgram("concat", "list a.tdf");
  ASSERT_EQ(list.exitCode, 0) << list.stdErr;
  // Folders are packed in name order; names use backslashes.
  std::istringstream lines(list.stdOut);
  std::string name;
  unsigned unpacked = 0, stored = 0;
  // The top-level order is that of the arguments; only the content of `font` is sorted.
  const std::pair<const char*, unsigned> expected[] = {
      {"texte.txt", 5000}, {"font\\avant.gif", 3000}, {"font\\big.bin", 1500000}, {"empty.txt", 0}};
  for (const auto& [wanted, size] : expected) {
    ASSERT_TRUE(lines >> name >> unpacked >> stored) << list.stdOut;
    EXPECT_EQ(name, wanted);
    EXPECT_EQ(unpacked, size);
    if (name == "texte.txt") {
      EXPECT_LT(stored, 2000u);
    } else if (name == "font\\avant.gif") {
      // The 9 extra bytes are the unpacked size (4), the chunk's kind (1) and the chunk's length
      // (4), as OneChunkArchive lays them out below.
      EXPECT_EQ(stored, 3000u + 9) << "noise is stored";
    } else if (name == "empty.txt") {
      // Only the 4 bytes of the unpacked size remain when there is no chunk.
      EXPECT_EQ(stored, 4u);
    }
  }
  // A further name here would mean a fifth entry.
  EXPECT_FALSE(lines >> name);

  // The entry was packed in lower case, so this also shows that names are found whatever their
  // case. The single quotes keep the shell from taking the backslash away.
  ProgramRun toFile = RunProgram("concat", "extract a.tdf 'FONT\\BIG.BIN' big.stdOut");
  ASSERT_EQ(toFile.exitCode, 0) << toFile.stdErr;
  // Comparing inside EXPECT_TRUE keeps a failure from printing 1.5 million characters.
  EXPECT_TRUE(ReadWholeFile("big.stdOut") == ReadWholeFile(dir.file("data/font/big.bin")));
  ProgramRun toStdout = RunProgram("concat", "extract a.tdf 'font\\avant.gif'");
  ASSERT_EQ(toStdout.exitCode, 0);
  EXPECT_TRUE(toStdout.stdOut == ReadWholeFile(dir.file("data/font/avant.gif")));
  ProgramRun empty = RunProgram("concat", "extract a.tdf empty.txt");
  EXPECT_EQ(empty.exitCode, 0);
  EXPECT_EQ(empty.stdOut, "");

  ProgramRun verify = RunProgram("concat", "verify a.tdf");
  EXPECT_EQ(verify.exitCode, 0) << verify.stdErr;
  EXPECT_EQ(verify.stdOut, "4 entries decode\n");
}

TEST_F(ConcatTool, OutputIsDeterministicAndStoreKeepsBytesRaw) {
  ASSERT_EQ(RunProgram("concat", "pack a.tdf -C data texte.txt font").exitCode, 0);
  ASSERT_EQ(RunProgram("concat", "pack b.tdf -C data texte.txt font").exitCode, 0);
  EXPECT_TRUE(ReadWholeFile("a.tdf") == ReadWholeFile("b.tdf"));
  ASSERT_EQ(RunProgram("concat", "pack s.tdf --store -C data texte.txt").exitCode, 0);
  ProgramRun list = RunProgram("concat", "list s.tdf");
  // Even text that would shrink takes 5000 + 9 bytes with --store.
  EXPECT_EQ(list.stdOut, "texte.txt 5000 5009\n");
  // The text is found in one piece, so no chunk header cuts through it.
  EXPECT_NE(ReadWholeFile("s.tdf").find(Text(5000)), std::string::npos);
}

TEST_F(ConcatTool, BadArgumentsFail) {
  // On a file system that minds case this is a second file beside texte.txt, yet both would get
  // the same entry name.
  WriteWholeFile(dir.file("data/TEXTE.TXT"), "same name ignoring case");
  // The entry name would have 120 + 1 + 13 = 134 characters, over the limit of 127, although each
  // part is a valid file name.
  std::filesystem::create_directories(dir.file("data/" + std::string(120, 'd')));
  WriteWholeFile(dir.file("data/" + std::string(120, 'd') + "/long-name.txt"), "x");
  std::filesystem::create_directories(dir.file("loops/loop"));
  // `up` leads back to `loops`, so a walk that follows links would go loop/up/loop/up without end.
  // `self` is the shorter case, a link to itself.
  std::filesystem::create_directory_symlink("..", dir.file("loops/loop/up"));
  std::filesystem::create_symlink("self", dir.file("loops/self"));
  const std::pair<std::string, const char*> cases[] = {
      {"", "usage"},
      {"pack", "usage"},
      {"pack a.tdf", "no file to pack"},
      {"pack a.tdf -C data missing.txt", "cannot read data/missing.txt: no such file"},
      {"pack a.tdf -C data texte.txt TEXTE.TXT", "two entries named"},
      {"pack a.tdf -C data " + std::string(120, 'd'), "1 to 127 characters"},
      {"pack a.tdf /etc/hostname", "not a path inside the folder"},
      {"pack a.tdf ../x", "not a path inside the folder"},
      {"pack a.tdf data/../../x", "not a path inside the folder"},
      {"pack a.tdf ''", "not a path inside the folder"},
      {"pack a.tdf -C", "-C needs a folder"},
      {"pack a.tdf -C /dev null", "is not a regular file"},
      {"pack a.tdf -C loops loop", "\"loop/up/loop\" is a loop of links: it leads back to "},
      {"pack a.tdf -C loops self", "\"self\" is a loop of links"},
      {"pack a.tdf -C loops .", "is a loop of links"},
      {"list", "usage"},
      {"list missing.tdf", "Could not open file: missing.tdf"},
      {"frobnicate a.tdf", "usage"},
  };
  for (const auto& [arguments, message] : cases) {
    ProgramRun result = RunProgram("concat", arguments);
    EXPECT_NE(result.exitCode, 0) << arguments;
    // The message may stand anywhere in the error output, so the texts above can be fragments.
    EXPECT_NE(result.stdErr.find(message), std::string::npos) << arguments << ": " << result.stdErr;
  }
  // Checked once after all cases: not one of them may leave an archive or its ".new" file behind.
  EXPECT_FALSE(std::filesystem::exists("a.tdf"));
  EXPECT_FALSE(std::filesystem::exists("a.tdf.new"));
}

TEST_F(ConcatTool, PackingTheFolderItselfLeavesTheArchiveOut) {
  const char* expected = "texte.txt 5000 ";
  // The first argument line is there twice on purpose: the first run finds no archive in the
  // folder, the second finds the one just made. `font/..` reaches the same folder by a detour.
  for (const char* arguments : {"pack data/all.tdf -C data .", "pack data/all.tdf -C data .", "pack data/all.tdf -C data font/.."}) {
    ProgramRun pack = RunProgram("concat", arguments);
    ASSERT_EQ(pack.exitCode, 0) << arguments << ": " << pack.stdErr;
    ProgramRun list = RunProgram("concat", "list data/all.tdf");
    // Name order, the archive itself (there from the first run on) left out.
    std::istringstream lines(list.stdOut);
    // `rest` swallows the sizes, so only the names and their order are compared. The size of one
    // entry is checked separately below.
    std::string name, rest, names;
    while (lines >> name && std::getline(lines, rest)) names += name + " ";
    EXPECT_EQ(names, "empty.txt font\\avant.gif font\\big.bin texte.txt ") << arguments;
    EXPECT_NE(list.stdOut.find(expected), std::string::npos) << list.stdOut;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("data/all.tdf.new")));
}

TEST_F(ConcatTool, FileSizesAreCheckedBeforeReadingAndNamedExactly) {
  // Sparse files: no disk space, yet reading one would take seconds.
  const std::pair<uint64_t, const char*> cases[] = {
      {uint64_t{1} << 31, "file \"huge.bin\" has 2147483648 bytes, more than the 2147483647 an entry can hold"},
      {uint64_t{1} << 36, "file \"huge.bin\" has 68719476736 bytes, more than the 2147483647 an entry can hold"},
  };
  // This ordinary run sets the scale for time and memory, so the limits below follow the speed of
  // the machine and the build.
  const ProgramRun small = RunProgram("concat", "pack small.tdf -C data texte.txt");
  ASSERT_EQ(small.exitCode, 0);
  // 2^31 is just one byte over the limit. 2^36 has 32 zero low bits, so a size cut to 32 bits
  // would look like an empty file and pass.
  for (const auto& [size, message] : cases) {
    std::filesystem::resize_file(dir.file("data/texte.txt"), 5000);
    WriteWholeFile(dir.file("huge.bin"), "");
    std::filesystem::resize_file(dir.file("huge.bin"), size);
    const ProgramRun huge = RunProgram("concat", "pack a.tdf huge.bin");
    EXPECT_EQ(huge.exitCode, 1);
    EXPECT_EQ(huge.stdErr, "concat: " + std::string(message) + "\n");
    EXPECT_FALSE(std::filesystem::exists("a.tdf"));
    EXPECT_FALSE(std::filesystem::exists("a.tdf.new"));
    // The floor of 0.01 keeps a reference run too short to measure from setting an impossible
    // limit; the bound is never below 0.05 s.
    EXPECT_LT(huge.cpuSeconds, 5 * std::max(small.cpuSeconds, 0.01)) << size;
    EXPECT_LT(huge.peakKilobytes, 2 * small.peakKilobytes) << size;
  }
}

TEST_F(ConcatTool, PackingStreamsTheFilesInsteadOfHoldingThem) {
  // Without the sanitizer's quarantine, freed chunks are given back at once.
  const char* previous = std::getenv("ASAN_OPTIONS");
  // The value is copied before setenv, which may invalidate the pointer from getenv.
  std::string saved = previous ? previous : "";
  // Options already set are kept and the new one is added after a colon: "a=1" becomes
  // "a=1:quarantine_size_mb=0". The programs started below inherit it.
  setenv("ASAN_OPTIONS", (saved + (saved.empty() ? "" : ":") + "quarantine_size_mb=0").c_str(), 1);
  WriteWholeFile(dir.file("small.bin"), Noise(1000000));
  const std::pair<const char*, uint64_t> cases[] = {{"--store", uint64_t{48} << 20}, {"", uint64_t{12} << 20}};
  for (const auto& [mode, size] : cases) {
    WriteWholeFile(dir.file("zeros.bin"), "");
    // Growing the empty file gives a file of zeros without writing them.
    std::filesystem::resize_file(dir.file("zeros.bin"), size);
    // The reference run uses the same mode, so what the coder itself needs is in both figures and
    // only the file size differs.
    const ProgramRun small = RunProgram("concat", std::string("pack s.tdf ") + mode + " small.bin");
    ASSERT_EQ(small.exitCode, 0);
    // Generous time: under the sanitizers on a loaded machine the coder is slow.
    const ProgramRun big = RunProgram("concat", std::string("pack b.tdf ") + mode + " zeros.bin", "", "", 300);
    ASSERT_EQ(big.exitCode, 0) << big.stdErr;
    // If the small run peaks at 8000 KB, the big one must stay below 12000 KB; holding the 48 MB
    // file alone would take about 49000 KB.
    EXPECT_LT(big.peakKilobytes, small.peakKilobytes * 3 / 2) << mode << " " << big.peakKilobytes << " KB for "
                                                               << (size >> 20) << " MB";
    ProgramRun list = RunProgram("concat", "list b.tdf");
    // rfind with position 0 tests for a prefix, here the name followed by the full unpacked size.
    EXPECT_EQ(list.stdOut.rfind("zeros.bin " + std::to_string(size) + " ", 0), 0u) << list.stdOut;
  }
  setenv("ASAN_OPTIONS", saved.c_str(), 1);
}

TEST_F(ConcatTool, DamagedArchivesFailCleanly) {
  ASSERT_EQ(RunProgram("concat", "pack a.tdf -C data texte.txt font").exitCode, 0);
  std::string good = ReadWholeFile("a.tdf");
  // A flipped byte inside the compressed text: verify must notice or decode cleanly.
  std::string corrupt = good;
  // From the start of the name this skips the name and its zero byte (10), the block length (4),
  // the unpacked size (4) and the chunk's kind and length (5), 23 bytes in all. The damage then
  // hits coded data only, and the archive still opens.
  size_t textData = corrupt.find("texte.txt") + 10 + 4 + 4 + 5;
  for (size_t i = textData; i < textData + 200; ++i) corrupt[i] = static_cast<char>(0xFF);
  WriteWholeFile("bad.tdf", corrupt);
  ProgramRun verify = RunProgram("concat", "verify bad.tdf");
  EXPECT_EQ(verify.exitCode, 1);
  EXPECT_NE(verify.stdErr.find("CONCAT: Damaged entry texte.txt"), std::string::npos) << verify.stdErr;
  // The other two entries, both from `font`, must still decode, so one bad entry does not stop the
  // check.
  EXPECT_NE(verify.stdErr.find("1 of 3 entries do not decode"), std::string::npos) << verify.stdErr;
  ProgramRun extract = RunProgram("concat", "extract bad.tdf texte.txt out.txt");
  EXPECT_NE(extract.exitCode, 0);

  // The lengths in the archive now promise 100 bytes more than the file has, so already opening it
  // must fail, even for a plain list.
  WriteWholeFile("cut.tdf", good.substr(0, good.size() - 100));
  ProgramRun cut = RunProgram("concat", "list cut.tdf");
  EXPECT_NE(cut.exitCode, 0);
  EXPECT_NE(cut.stdErr.find("Invalid Talorvex Data File: cut.tdf"), std::string::npos) << cut.stdErr;
  ProgramRun missing = RunProgram("concat", "extract a.tdf nothing.txt");
  EXPECT_NE(missing.exitCode, 0);
  EXPECT_NE(missing.stdErr.find("CONCAT: Opening file nothing.txt"), std::string::npos);
}

// An archive of one entry: a compressed chunk holding `stream`, the entry
// claiming `unpacked` bytes.
std::string OneChunkArchive(const std::string& stream, uint32_t unpacked) {
  // Writes the low byte first: 513 becomes 01 02 00 00.
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  // The zero and the 3 are added as single characters, since a string literal would end at its
  // zero byte. The entry count of 1 follows.
  std::string archive = std::string("CONCAT v.3.0 by Qarvo/Talorvex") + '\0' + '\3' + u32(1);
  // The block length written below covers these 9 leading bytes too: a 100-byte stream gives 109.
  std::string block = u32(unpacked) + '\1' + u32(static_cast<uint32_t>(stream.size())) + stream;
  return archive + "chunk.bin" + '\0' + u32(static_cast<uint32_t>(block.size())) + block;
}

// verify decodes with the reference decoder: a stream that puts out 512 bytes
// is whole when the entry claims 512 and damaged when it claims 513, whatever
// the fast decoder does with it (it once gave 513).
TEST_F(ConcatTool, VerifyJudgesByTheReferenceDecoder) {
  std::string found = ReadWholeFile(std::string(TAVOLEN_SOURCE_DIR) +
                                    "/fuzz/regressions/fuzz_lz/match-after-a-literal-cut-at-the-ring-end.bin");
  ASSERT_GT(found.size(), 3u);
  // The first three bytes of the regression input do not belong to the stream.
  std::string stream = found.substr(3);
  // The stream is the same in both cases; only the claimed size changes the verdict.
  const std::pair<uint32_t, int> cases[] = {{512, 0}, {513, 1}};
  for (const auto& [claimed, status] : cases) {
    WriteWholeFile("one.tdf", OneChunkArchive(stream, claimed));
    ProgramRun verify = RunProgram("concat", "verify one.tdf");
    EXPECT_EQ(verify.exitCode, status) << claimed << ": " << verify.stdErr;
    if (status == 0) {
      EXPECT_EQ(verify.stdOut, "1 entries decode\n");
    }
  }
}

// Nothing waits on a FIFO: an archive that is one is refused at once, and so
// is a FIFO among the files to pack.
TEST_F(ConcatTool, FifosAreRefusedWithoutWaiting) {
  // Nobody opens the other end of either pipe, so a plain blocking open for reading would hang.
  ASSERT_EQ(mkfifo(dir.file("pipe.tdf").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(dir.file("data/pipe.txt").c_str(), 0600), 0);
  const std::pair<const char*, const char*> cases[] = {
      {"list pipe.tdf", "concat: Could not open file: pipe.tdf (CONCAT: cannot open pipe.tdf: not a regular file (a FIFO))"},
      {"verify pipe.tdf", "not a regular file (a FIFO)"},
      {"pack a.tdf -C data pipe.txt", "is not a regular file"},
  };
  for (const auto& [arguments, message] : cases) {
    // The short time-out turns a hang into exit code -1, which fails the check for 1.
    ProgramRun result = RunProgram("concat", arguments, "", "", 10);
    EXPECT_EQ(result.exitCode, 1) << arguments << ": " << result.stdErr;
    EXPECT_NE(result.stdErr.find(message), std::string::npos) << arguments << ": " << result.stdErr;
  }
}

// A link inside the packed folder is followed where it leads inside; one that
// leads out of it is refused with the place it leads to.
TEST_F(ConcatTool, LinksAreFollowedOnlyInsideTheFolder) {
  // A relative link is resolved from the folder it lies in, so this one points to data/texte.txt.
  std::filesystem::create_symlink("texte.txt", dir.file("data/inside.txt"));
  std::filesystem::create_directory_symlink("font", dir.file("data/fonts"));
  ProgramRun inside = RunProgram("concat", "pack in.tdf -C data inside.txt fonts");
  ASSERT_EQ(inside.exitCode, 0) << inside.stdErr;
  // The entry holds the content of the file the link leads to, under the link's own name.
  EXPECT_EQ(RunProgram("concat", "extract in.tdf inside.txt").stdOut, Text(5000));
  // This file lies beside `data`, one level above the packed folder.
  WriteWholeFile(dir.file("secret.txt"), "outside");
  std::filesystem::create_symlink(dir.file("secret.txt"), dir.file("data/out.txt"));
  std::filesystem::create_directory_symlink("/etc", dir.file("data/etc"));
  const std::pair<const char*, const char*> cases[] = {
      {"pack a.tdf -C data out.txt", "\"out.txt\" is a link that leads out of "},
      {"pack a.tdf -C data .", "is a link that leads out of "},
      {"pack a.tdf -C data etc", "\"etc\" is a link that leads out of "},
  };
  // Packing "." meets both outside links during the walk, so its expected text names neither.
  for (const auto& [arguments, message] : cases) {
    ProgramRun result = RunProgram("concat", arguments);
    EXPECT_EQ(result.exitCode, 1) << arguments;
    EXPECT_NE(result.stdErr.find(message), std::string::npos) << arguments << ": " << result.stdErr;
  }
  EXPECT_FALSE(std::filesystem::exists("a.tdf"));
}

// Entry names hold backslashes; a name typed with slashes finds the entry.
TEST_F(ConcatTool, ExtractTakesSlashesInNames) {
  ASSERT_EQ(RunProgram("concat", "pack a.tdf -C data font").exitCode, 0);
  ProgramRun slash = RunProgram("concat", "extract a.tdf font/avant.gif");
  EXPECT_EQ(slash.exitCode, 0) << slash.stdErr;
  EXPECT_EQ(slash.stdOut, Noise(3000));
}

// --help on standard output with status 0; a command line that cannot work
// names the problem and the usage on standard error with status 2.
TEST_F(ConcatTool, HelpAndUsageErrors) {
  ProgramRun help = RunProgram("concat", "--help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.stdOut.rfind("usage: concat pack", 0), 0u) << help.stdOut;
  EXPECT_EQ(help.stdErr, "");
  // These cover no command, an unknown one, too few arguments and one too many.
  for (const char* arguments : {"", "frobnicate a.tdf", "list", "list a.tdf b", "extract a.tdf"}) {
    ProgramRun bad = RunProgram("concat", arguments);
    // Status 2 marks a wrong command line, while the tests above expect 1 for work that failed.
    EXPECT_EQ(bad.exitCode, 2) << arguments;
    EXPECT_NE(bad.stdErr.find("usage: concat pack"), std::string::npos) << arguments;
    EXPECT_EQ(bad.stdOut, "") << arguments;
  }
}

}  // namespace
