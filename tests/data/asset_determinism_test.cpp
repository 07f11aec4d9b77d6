// The production's data is made from sources deterministically: every asset's
// command, run twice into fresh folders, gives the same bytes both times and
// the same bytes as the build's own copy.
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct AssetCommand {
  std::string place, name;
  std::vector<std::string> words;
};

std::vector<AssetCommand> ReadManifest() {
  std::vector<AssetCommand> assets;
  std::istringstream lines(ReadWholeFile(TAVOLEN_BUILD_DIR "/asset_commands.txt"));
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream words(line);
    for (std::string word; std::getline(words, word, '\t');) fields.push_back(word);
    if (fields.size() < 3) continue;
    assets.push_back({fields[0], fields[1], std::vector<std::string>(fields.begin() + 2, fields.end())});
  }
  return assets;
}

// Runs the command with @OUT@ replaced by `output`; its exit status.
int MakeAsset(const AssetCommand& asset, const std::string& output) {
  std::vector<std::string> words = asset.words;
  for (std::string& word : words)
    if (word == "@OUT@") word = output;
  ChildProcess child(words.front(), std::vector<std::string>(words.begin() + 1, words.end()));
  return child.Wait(300);
}

}  // namespace

TEST(AssetDeterminismTest, EveryAssetIsMadeTheSameTwice) {
  std::vector<AssetCommand> assets = ReadManifest();
  ASSERT_FALSE(assets.empty());
  TempDir dir;
  for (size_t i = 0; i < assets.size(); ++i) {
    const AssetCommand& asset = assets[i];
    std::string number = std::to_string(i);
    std::string first = dir.file("a" + number), second = dir.file("b" + number);
    ASSERT_EQ(MakeAsset(asset, first), 0) << asset.name;
    ASSERT_EQ(MakeAsset(asset, second), 0) << asset.name;
    std::string bytes = ReadWholeFile(first);
    EXPECT_FALSE(bytes.empty()) << asset.name;
    EXPECT_TRUE(bytes == ReadWholeFile(second)) << asset.name << " differs between two runs";
    std::filesystem::path built = asset.place == "beside" ? TAVOLEN_RUN_DIR : TAVOLEN_ASSET_DIR;
    built /= asset.name;
    EXPECT_TRUE(bytes == ReadWholeFile(built)) << asset.name << " differs from the build's " << built;
  }
}
