// The README's samples that run a built program ("$ build/bin/..." inside an
// indented block) are run from a folder that sees the build, data/ and docs/
// as the repository's root does, and what they print is compared with the
// lines that follow them ("..." at a line's end matches the rest of the line,
// a line of "..." any number of lines).
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct Sample {
  int line;                           // in README.md, from 1
  std::string command;                // after "$ "
  std::vector<std::string> expected;  // the lines printed
};

std::vector<Sample> ReadSamples(const std::string& readme) {
  std::vector<Sample> samples;
  std::istringstream in(readme);
  std::string text;
  bool inSample = false;
  for (int number = 1; std::getline(in, text); ++number) {
    bool indented = text.rfind("    ", 0) == 0;
    std::string body = indented ? text.substr(4) : "";
    if (indented && body.rfind("$ build/bin/", 0) == 0) {
      samples.push_back({number, body.substr(2), {}});
      inSample = true;
    } else if (indented && inSample && body.rfind("$ ", 0) != 0) {
      samples.back().expected.push_back(body);
    } else {
      inSample = false;
    }
  }
  return samples;
}

// True when `got` (the printed lines) fits the sample's lines.
bool Fits(const std::vector<std::string>& want, size_t w, const std::vector<std::string>& got, size_t g) {
  if (w == want.size()) return g == got.size();
  if (want[w] == "...") {
    for (size_t skip = g; skip <= got.size(); ++skip)
      if (Fits(want, w + 1, got, skip)) return true;
    return false;
  }
  if (g == got.size()) return false;
  const std::string& line = want[w];
  bool prefix = line.size() > 3 && line.compare(line.size() - 3, 3, "...") == 0;
  bool same = prefix ? got[g].rfind(line.substr(0, line.size() - 3), 0) == 0 : got[g] == line;
  return same && Fits(want, w + 1, got, g + 1);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

TEST(ReadmeSamples, AreTrueToday) {
  std::vector<Sample> samples = ReadSamples(ReadWholeFile(TAVOLEN_SOURCE_DIR "/README.md"));
  ASSERT_GE(samples.size(), 8u) << "the README's samples were not found";
  TempDir dir;
  ChildOptions options = HeadlessOptions();
  options.folder = dir.path();
  ASSERT_EQ(RunShell("ln -s '" TAVOLEN_BUILD_DIR "' build && ln -s '" TAVOLEN_SOURCE_DIR "/data' data && ln -s '"
                     TAVOLEN_SOURCE_DIR "/docs' docs",
                     options)
                .exitCode,
            0);
  for (const Sample& sample : samples) {
    ProgramRun run = RunShell(sample.command + " 2>&1", options, 120);
    std::vector<std::string> got = Lines(run.stdOut);
    EXPECT_TRUE(Fits(sample.expected, 0, got, 0))
        << "README.md:" << sample.line << ": $ " << sample.command << "\nprints:\n" << run.stdOut;
  }
}

}  // namespace
