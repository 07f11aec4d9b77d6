// make install, staged: every part lands in its place under the prefix, the
// launcher dunor3 plays the installed production headless from the user's own
// folder without writing into the installed tree, and the uninstall removes
// exactly what the install put there.
#include "tests/install/staged_install.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kPrefix = STAGED_PREFIX;

int Shell(const std::string& command, std::string* output = nullptr) {
  const ProgramRun run = RunShell(command + " 2>&1", {}, 120);
  if (output) *output = run.stdOut;
  return run.exitCode;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// Every file and link under `root`, as paths relative to it, with size and time.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_directory() && !entry.is_symlink()) continue;
    struct stat info {};
    lstat(entry.path().c_str(), &info);
    files[fs::relative(entry.path(), root).string()] =
        std::to_string(info.st_size) + "@" + std::to_string(info.st_mtim.tv_sec) + "." +
        std::to_string(info.st_mtim.tv_nsec);
  }
  return files;
}

// The set installed into a staging folder of its own, with its own copy of
// the install manifest.
class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string output;
    ASSERT_TRUE(StageInstall(stage_.path(), manifest(), &output)) << output;
  }
  std::string manifest() const { return home_.file("manifest.txt"); }
  // A path of the installed set, staged.
  std::string installed(const std::string& relative) const { return stage_.path() + kPrefix + "/" + relative; }
  // Runs the staged launcher headless with `environment`; its exit status.
  int Launch(const std::string& environment, const std::string& arguments, std::string* output) {
    return Shell("env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_CONFIG_HOME " + environment + " timeout -k 5 60 '" +
                     installed("bin/dunor3") + "' " + arguments + " < /dev/null",
                 output);
  }

  TempDir home_;
  TempDir stage_;
};

TEST_F(Install, EveryPartInItsPlace) {
  for (const char* program : {"bin/intro", "bin/dunor3", "bin/concat", "bin/guio", "bin/imgconv", "bin/t3d"}) {
    EXPECT_EQ(access(installed(program).c_str(), X_OK), 0) << program;
  }
  EXPECT_TRUE(fs::is_regular_file(installed("lib/tavolen/libtavolen.so")));
  // (intro finds it there from its own folder: install_gui_test.)

  // The production's data as the build made it.
  for (const char* data : {"dunor3.tdf", "dunor3.it"}) {
    const std::string made = std::string(TAVOLEN_RUN_DIR) + "/" + data;
    ASSERT_TRUE(fs::exists(made)) << "the build makes " << made;
    EXPECT_EQ(ReadWholeFile(installed(std::string("share/dunor3/") + data)), ReadWholeFile(made)) << data;
  }

  // The desktop entry names the launcher where it will be, and the icon by name.
  const std::string entry = ReadWholeFile(installed("share/applications/dunor3.desktop"));
  EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u) << entry;
  for (const std::string& line : {std::string("Type=Application"), std::string("Exec=") + kPrefix + "/bin/dunor3",
                                  std::string("Icon=dunor3"), std::string("Name=Dunor-3 Intro")}) {
    EXPECT_NE(entry.find("\n" + line + "\n"), std::string::npos) << line << "\n" << entry;
  }

  // The icons: PNG pictures with transparency at the size their folder names.
  for (int size : {48, 256}) {
    const std::string side = std::to_string(size);
    const std::string png = ReadWholeFile(installed("share/icons/hicolor/" + side + "x" + side + "/apps/dunor3.png"));
    ASSERT_GE(png.size(), 33u) << side;
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
    auto word = [&](size_t at) {
      return (static_cast<uint8_t>(png[at]) << 24) | (static_cast<uint8_t>(png[at + 1]) << 16) |
             (static_cast<uint8_t>(png[at + 2]) << 8) | static_cast<uint8_t>(png[at + 3]);
    };
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(word(16), static_cast<uint32_t>(size));
    EXPECT_EQ(word(20), static_cast<uint32_t>(size));
    EXPECT_EQ(png[25], 6) << "RGBA";
  }

  // The manifest lists exactly what is there.
  std::set<std::string> listed, found;
  for (const std::string& path : Lines(ReadWholeFile(manifest()))) listed.insert(path);
  for (const auto& [path, stamp] : Tree(stage_.path())) found.insert("/" + path);
  EXPECT_EQ(listed, found);
}

TEST_F(Install, LauncherPlaysFromTheUsersOwnFolder) {
  const std::map<std::string, std::string> before = Tree(stage_.path());
  std::string output;

  // ~/.config/dunor3 by default: the log goes there.
  const std::string home = home_.file("home");
  fs::create_directories(home);
  EXPECT_EQ(Launch("HOME=" + home + " TAVOLEN_QUIT_AFTER_MS=300", "-logs -nosound", &output), 0) << output;
  EXPECT_NE(ReadWholeFile(home + "/.config/dunor3/log.txt").find("Application closed"), std::string::npos) << output;

  // $XDG_CONFIG_HOME/dunor3 when set: the settings are read and written there.
  const std::string xdg = home_.file("xdg"), other = home_.file("other");
  fs::create_directories(xdg + "/dunor3");
  fs::create_directories(other);
  WriteWholeFile(xdg + "/dunor3/tavolen.cfg", "[config]\nSave=1\nLogs=1\n");
  EXPECT_EQ(Launch("HOME=" + other + " XDG_CONFIG_HOME=" + xdg + " TAVOLEN_QUIT_AFTER_MS=300", "-nosound", &output), 0)
      << output;
  EXPECT_NE(ReadWholeFile(xdg + "/dunor3/log.txt").find("Application closed"), std::string::npos) << output;
  EXPECT_NE(ReadWholeFile(xdg + "/dunor3/tavolen.cfg").find("\nTDFFile=dunor3.tdf\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(other + "/.config")) << "nothing of this run goes to HOME";

  // intro's status comes through: settings naming an archive that is not there.
  WriteWholeFile(home + "/.config/dunor3/tavolen.cfg", "[config]\nTDFFile=missing.tdf\n");
  EXPECT_EQ(Launch("HOME=" + home + " TAVOLEN_QUIT_AFTER_MS=300", "-nosound", &output), 8) << output;
  EXPECT_NE(output.find("intro: archive failure: Could not open file: missing.tdf"), std::string::npos) << output;

  EXPECT_EQ(Tree(stage_.path()), before) << "the installed tree is only read";
}

// The shipped settings: installed beside the data, copied into the user's
// folder by the first launch, and never again once a file is there.
TEST_F(Install, ShippedSettingsAreWrittenOnceAndNeverReplaceTheUsers) {
  const std::string shipped = ReadWholeFile(TAVOLEN_SOURCE_DIR "/data/tavolen.cfg");
  ASSERT_NE(shipped.find("\nFixedScaled=1\n"), std::string::npos);
  EXPECT_EQ(ReadWholeFile(installed("share/dunor3/tavolen.cfg")), shipped);

  const std::string home = home_.file("home"), settings = home + "/.config/dunor3/tavolen.cfg";
  fs::create_directories(home);
  std::string output;
  EXPECT_EQ(Launch("HOME=" + home + " TAVOLEN_QUIT_AFTER_MS=300", "-nosound", &output), 0) << output;
  EXPECT_EQ(ReadWholeFile(settings), shipped) << output;

  const std::string own = "[config]\nMaxFps=30\n";
  WriteWholeFile(settings, own);
  EXPECT_EQ(Launch("HOME=" + home + " TAVOLEN_QUIT_AFTER_MS=300", "-nosound", &output), 0) << output;
  EXPECT_EQ(ReadWholeFile(settings), own) << output;
}

// `make run`'s copy into the run folder: only where no file (or link) is.
TEST(RunSettings, CopiedOnlyWhereNoneIs) {
  TempDir dir;
  const std::string target = dir.file("run/tavolen.cfg"), script = TAVOLEN_SOURCE_DIR "/cmake/copy_if_absent.cmake";
  const std::string copy = "cmake -DSOURCE='" TAVOLEN_SOURCE_DIR "/data/tavolen.cfg' -DTARGET='" + target + "' -P '" +
                           script + "'";
  std::string output;
  ASSERT_EQ(Shell(copy, &output), 0) << output;
  EXPECT_EQ(ReadWholeFile(target), ReadWholeFile(TAVOLEN_SOURCE_DIR "/data/tavolen.cfg"));
  WriteWholeFile(target, "[config]\nLooped=0\n");
  ASSERT_EQ(Shell(copy, &output), 0) << output;
  EXPECT_EQ(ReadWholeFile(target), "[config]\nLooped=0\n");
  const std::string link = dir.file("link/tavolen.cfg");
  fs::create_directories(dir.file("link"));
  fs::create_symlink(dir.file("nowhere.cfg"), link);
  ASSERT_EQ(Shell("cmake -DSOURCE='" TAVOLEN_SOURCE_DIR "/data/tavolen.cfg' -DTARGET='" + link + "' -P '" + script + "'",
                  &output),
            0)
      << output;
  EXPECT_FALSE(fs::exists(dir.file("nowhere.cfg"))) << "nothing is written through a link";
}

TEST_F(Install, UninstallRemovesExactlyWhatWasInstalled) {
  // Files of other programs in the same folders stay.
  WriteWholeFile(installed("bin/another-program"), "#!/bin/sh\n");
  WriteWholeFile(installed("share/applications/another.desktop"), "[Desktop Entry]\n");
  std::string output;
  ASSERT_EQ(Shell("DESTDIR='" + stage_.path() + "' '" TAVOLEN_SOURCE_DIR "/scripts/uninstall' '" + manifest() + "'",
                  &output),
            0)
      << output;
  std::set<std::string> left;
  for (const auto& [path, stamp] : Tree(stage_.path())) left.insert(path);
  const std::set<std::string> others = {"usr/local/bin/another-program", "usr/local/share/applications/another.desktop"};
  EXPECT_EQ(left, others) << output;
  EXPECT_FALSE(fs::exists(installed("share/dunor3")));
  EXPECT_FALSE(fs::exists(installed("lib/tavolen")));
  EXPECT_TRUE(fs::is_directory(installed("share/applications")));
}

TEST(Uninstall, WithoutAManifestSaysSoAndFails) {
  TempDir dir;
  std::string output;
  EXPECT_NE(Shell("'" TAVOLEN_SOURCE_DIR "/scripts/uninstall' '" + dir.file("none.txt") + "'", &output), 0);
  EXPECT_NE(output.find("nothing was installed"), std::string::npos) << output;
}

// Installs into two prefixes, each with its own list: uninstalling the first
// removes its files whichever was installed last, leaves the second whole,
// and names what the list holds but is gone.
TEST(Uninstall, EachPrefixKeepsItsOwnList) {
  TempDir stage;
  std::string output;
  for (const char* prefix : {"/opt/first", "/opt/second"}) {
    ASSERT_EQ(Shell("flock '" TAVOLEN_BUILD_DIR "/.install-test.lock' env DESTDIR='" + stage.path() +
                        "' '" TAVOLEN_SOURCE_DIR "/scripts/install-prefix' '" TAVOLEN_BUILD_DIR "' " + prefix +
                        " --component dunor3",
                    &output),
              0)
        << output;
  }
  const std::string first = stage.path() + "/opt/first", second = stage.path() + "/opt/second";
  ASSERT_TRUE(fs::exists(first + "/share/dunor3/install_manifest.txt"));
  const auto secondBefore = Tree(second);
  ASSERT_EQ(Shell("DESTDIR='" + stage.path() + "' '" TAVOLEN_SOURCE_DIR "/scripts/uninstall' '" + first +
                      "/share/dunor3/install_manifest.txt'",
                  &output),
            0)
      << output;
  EXPECT_NE(output.find("-- Removed: " + first + "/bin/intro"), std::string::npos) << output;
  EXPECT_EQ(output.find("Not found"), std::string::npos) << output;
  EXPECT_TRUE(Tree(first).empty()) << output;
  EXPECT_EQ(Tree(second), secondBefore);

  // A file removed by hand is named, the rest goes.
  fs::remove(second + "/bin/guio");
  ASSERT_EQ(Shell("DESTDIR='" + stage.path() + "' '" TAVOLEN_SOURCE_DIR "/scripts/uninstall' '" + second +
                      "/share/dunor3/install_manifest.txt'",
                  &output),
            0)
      << output;
  EXPECT_NE(output.find("-- Not found (already removed?): " + second + "/bin/guio"), std::string::npos) << output;
  EXPECT_NE(output.find("; 1 listed but not found"), std::string::npos) << output;
  EXPECT_TRUE(Tree(second).empty()) << output;
}

// The launcher never replaces a file or link of the user's own, and says
// nothing when its links are in place, even in a folder it cannot write.
TEST_F(Install, LauncherKeepsTheUsersOwnFilesAndIsQuietWhenItsLinksAreThere) {
  const std::string home = home_.file("home"), folder = home + "/.config/dunor3";
  fs::create_directories(folder);
  WriteWholeFile(home_.file("mine.it"), "my own module");
  fs::create_symlink(home_.file("mine.it"), folder + "/dunor3.it");
  fs::create_symlink(home_.file("gone.tdf"), folder + "/dunor3.tdf");  // the user's own, broken
  std::string output;
  Launch("HOME=" + home + " TAVOLEN_QUIT_AFTER_MS=100", "-nosound", &output);
  EXPECT_EQ(fs::read_symlink(folder + "/dunor3.it"), home_.file("mine.it"));
  EXPECT_EQ(fs::read_symlink(folder + "/dunor3.tdf"), home_.file("gone.tdf"));

  // Links of its own in place: nothing to say, even with the folder read-only.
  fs::remove(folder + "/dunor3.it");
  fs::remove(folder + "/dunor3.tdf");
  EXPECT_EQ(Launch("HOME=" + home + " TAVOLEN_QUIT_AFTER_MS=100", "-nosound", &output), 0) << output;
  EXPECT_EQ(fs::read_symlink(folder + "/dunor3.tdf"), installed("share/dunor3/dunor3.tdf"));
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(Launch("HOME=" + home + " TAVOLEN_QUIT_AFTER_MS=100", "-nosound", &output), 0) << output;
  EXPECT_EQ(output.find("ln"), std::string::npos) << output;
  EXPECT_EQ(output.find("dunor3:"), std::string::npos) << output;
  fs::permissions(folder, fs::perms::owner_all);
}

}  // namespace
