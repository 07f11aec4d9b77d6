// concat: packs, lists, extracts and verifies TDF archives. Reading goes
// through the engine's own archive reader, so what `extract` writes is what
// the program gets.
// Depends on: runtime (archive reader, log), platform (names, message box hook), tools/archive_writer.h.
#include "platform/sys.h"
#include "runtime/archive.h"
#include "tools/archive_writer.h"
#include "tools/tool_report.h"
#include "platform/names.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage: concat pack ARCHIVE.tdf [--store] [-C DIR] FILE...\n"
    "       concat list ARCHIVE.tdf\n"
    "       concat extract ARCHIVE.tdf NAME [OUT]\n"
    "       concat verify ARCHIVE.tdf\n";

// Prints an error of the tool itself; the status for main.
int Fail(const std::string& message) {
  std::fprintf(stderr, "concat: %s\n", message.c_str());
  return 1;
}

// Entry name of a relative path: its parts joined with backslashes ("." and
// empty parts left out, so "." names the folder itself with "").
std::string EntryName(const fs::path& relative) {
  std::string name;
  for (const fs::path& part : relative.lexically_normal()) {
    if (part.empty() || part == ".") continue;
    if (!name.empty()) name += '\\';
    name += part.string();
  }
  return name;
}

// What a pack collects: the files in order, the folders being walked (to
// tell a loop of links), and the archive being written (never packed itself).
struct Walk {
  fs::path base;
  fs::path root;                      // canonical `base`: nothing outside it is packed
  std::vector<fs::path> openFolders;  // canonical paths, outermost first
  std::vector<fs::path> outputs;      // canonical paths of the archive and its temporary copy
  std::vector<PACK_Source> sources;
  std::string error;
};

// A name between double quotes.
std::string Quote(const std::string& text) {
  std::string quoted(1, '"');
  quoted += text;
  quoted += '"';
  return quoted;
}

bool IsLoopError(const std::error_code& code) { return code == std::errc::too_many_symbolic_link_levels; }

// Describes a path that cannot be packed; false for the caller to return.
bool Refuse(Walk* walk, const fs::path& full, const fs::path& relative, const std::error_code& code) {
  if (IsLoopError(code)) walk->error = Quote(relative.string()) + " is a loop of links";
  else if (code) walk->error = "cannot read " + full.string() + ": " + code.message();
  else walk->error = full.string() + " is not a regular file";
  return false;
}

bool Collect(Walk* walk, const fs::path& relative);

// Adds every entry of a folder in name order; a folder met again inside
// itself (through a link) is a loop.
bool CollectFolder(Walk* walk, const fs::path& full, const fs::path& relative) {
  std::error_code code;
  fs::path canonical = fs::canonical(full, code);
  if (code) return Refuse(walk, full, relative, code);
  for (const fs::path& open : walk->openFolders)
    if (open == canonical) {
      walk->error = Quote(relative.string()) + " is a loop of links: it leads back to " + canonical.string();
      return false;
    }
  std::vector<fs::path> children;
  for (fs::directory_iterator item(full, code), end; !code && item != end; item.increment(code))
    children.push_back(item->path().filename());
  if (code) return Refuse(walk, full, relative, code);
  std::sort(children.begin(), children.end());
  walk->openFolders.push_back(canonical);
  for (const fs::path& child : children)
    if (!Collect(walk, relative / child)) return false;
  walk->openFolders.pop_back();
  return true;
}

// True when `canonical` is `folder` or lies below it (both canonical).
bool Inside(const fs::path& canonical, const fs::path& folder) {
  auto a = canonical.begin(), b = folder.begin();
  for (; b != folder.end(); ++a, ++b)
    if (a == canonical.end() || *a != *b) return false;
  return true;
}

// Adds a file, or every file below a folder, after checking its name and
// size; nothing is read yet. A link is followed only when it leads to a place
// inside the folder being packed.
bool Collect(Walk* walk, const fs::path& relative) {
  fs::path full = walk->base / relative;
  std::string name = EntryName(relative);
  std::error_code code;
  fs::file_status status = fs::status(full, code);
  if (code && code != std::errc::no_such_file_or_directory) return Refuse(walk, full, relative, code);
  if (fs::is_symlink(fs::symlink_status(full, code)) && fs::exists(status)) {
    fs::path target = fs::canonical(full, code);
    if (code) return Refuse(walk, full, relative, code);
    if (!Inside(target, walk->root)) {
      walk->error = Quote(relative.string()) + " is a link that leads out of " + walk->root.string() + " (to " +
                    target.string() + "): only files inside the folder are packed";
      return false;
    }
  }
  if (fs::is_directory(status)) return CollectFolder(walk, full, relative);
  if (!fs::exists(status)) {
    walk->error = "cannot read " + full.string() + ": no such file";
    return false;
  }
  if (!fs::is_regular_file(status)) return Refuse(walk, full, relative, {});
  fs::path canonical = fs::canonical(full, code);
  if (std::find(walk->outputs.begin(), walk->outputs.end(), canonical) != walk->outputs.end()) return true;
  uint64_t size = fs::file_size(full, code);
  if (code) return Refuse(walk, full, relative, code);
  if (!PACK_CheckEntry(name, size, &walk->error)) return false;
  walk->sources.push_back(PACK_Source{name, full.string(), size});
  return true;
}

// The engine finds only the first of two names that differ in case.
bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  return NAME_EqualIgnoringCase(a.c_str(), b.c_str());
}

// Writes the archive through a temporary copy beside it, which replaces the
// archive only when complete; a failure leaves no file behind.
int WriteArchive(const std::string& output, const std::string& temporary, const Walk& walk, bool store) {
  FILE* out = std::fopen(temporary.c_str(), "wb");
  if (!out) return Fail("cannot write " + temporary + ": " + std::strerror(errno));
  std::string error;
  bool ok = PACK_WriteArchive(out, walk.sources, store, &error);
  if (std::fclose(out) != 0 && ok) {
    ok = false;
    error = "cannot write " + temporary + ": " + std::strerror(errno);
  }
  if (ok && std::rename(temporary.c_str(), output.c_str()) != 0) {
    ok = false;
    error = "cannot write " + output + ": " + std::strerror(errno);
  }
  if (!ok) {
    std::remove(temporary.c_str());
    return Fail(error);
  }
  return 0;
}

// concat pack ARCHIVE [--store] [-C DIR] FILE...
int Pack(int argc, char** argv) {
  if (argc < 1) return Fail("pack needs an archive name\n" + std::string(kUsage));
  const std::string output = argv[0], temporary = output + ".new";
  Walk walk;
  walk.base = ".";
  walk.root = fs::current_path();
  for (const std::string& path : {output, temporary}) walk.outputs.push_back(fs::weakly_canonical(path));
  bool store = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    fs::path normal = fs::path(arg).lexically_normal();
    if (arg == "--store") {
      store = true;
    } else if (arg == "-C") {
      if (++i >= argc) return Fail("-C needs a folder");
      walk.base = argv[i];
      std::error_code code;
      walk.root = fs::canonical(walk.base, code);
      if (code) return Fail("cannot use the folder " + walk.base.string() + ": " + code.message());
    } else if (arg.empty() || normal.is_absolute() || *normal.begin() == "..") {
      return Fail(Quote(arg) + " is not a path inside the folder");
    } else if (!Collect(&walk, normal)) {
      return Fail(walk.error);
    }
  }
  if (walk.sources.empty()) return Fail("no file to pack");
  for (size_t i = 0; i < walk.sources.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (SameNameIgnoringCase(walk.sources[i].name, walk.sources[j].name))
        return Fail("two entries named " + Quote(walk.sources[i].name));
  return WriteArchive(output, temporary, walk, store);
}

// concat list: name, unpacked size and stored size of every entry.
int List() {
  for (int i = 0; i < CONCAT_EntryCount(); ++i) {
    CONCAT_EntryInfo info;
    if (!CONCAT_DescribeEntry(i, &info)) return Fail("cannot read entry " + std::to_string(i));
    std::printf("%s %u %u\n", info.name, info.unpackedSize, info.storedSize);
  }
  return 0;
}

// concat extract NAME [OUT]: the bytes the engine's reader delivers.
int Extract(int argc, char** argv) {
  if (argc < 1 || argc > 2) return Fail("extract needs a NAME and at most one OUT\n" + std::string(kUsage));
  // Entry names use backslashes; a name typed with slashes finds the same entry.
  std::string name = argv[0];
  std::replace(name.begin(), name.end(), '/', '\\');
  void* handle = CONCAT_OpenFile(name.c_str());
  if (!handle) return 1;
  std::vector<uint8_t> data(static_cast<size_t>(CONCAT_Size(handle)));
  if (!data.empty()) CONCAT_Read(data.data(), static_cast<int>(data.size()), handle);
  FILE* out = argc == 2 ? std::fopen(argv[1], "wb") : stdout;
  if (!out) return Fail(std::string("cannot write ") + argv[1] + ": " + std::strerror(errno));
  bool written = data.empty() || std::fwrite(data.data(), 1, data.size(), out) == data.size();
  written = (out == stdout ? std::fflush(out) : std::fclose(out)) == 0 && written;
  return written ? 0 : Fail("cannot write the entry");
}

// concat verify: decodes every entry with the reference decoder; the damaged
// ones are reported by the reader.
int Verify() {
  CONCAT_UseReferenceDecoder(true);
  int failures = 0;
  for (int i = 0; i < CONCAT_EntryCount(); ++i) {
    if (!CONCAT_OpenEntry(i)) ++failures;
  }
  if (failures) return Fail(std::to_string(failures) + " of " + std::to_string(CONCAT_EntryCount()) +
                            " entries do not decode");
  std::printf("%d entries decode\n", CONCAT_EntryCount());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  TOOL_PrintErrorBoxes("concat");
  if (argc == 2 && TOOL_AsksForHelp(argv[1])) return TOOL_Help(kUsage);
  if (argc < 3) return TOOL_UsageError("concat", argc < 2 ? "" : "a command needs an archive", kUsage);
  std::string command = argv[1];
  if (command == "pack") return Pack(argc - 2, argv + 2);
  if (command != "list" && command != "extract" && command != "verify")
    return TOOL_UsageError("concat", "unknown command " + Quote(command), kUsage);
  if (command != "extract" && argc != 3) return TOOL_UsageError("concat", command + " takes only the archive", kUsage);
  if (command == "extract" && (argc < 4 || argc > 5))
    return TOOL_UsageError("concat", "extract takes a NAME and at most one OUT", kUsage);
  if (!CONCAT_Init(argv[2], true)) return 1;
  int status = command == "list" ? List() : command == "extract" ? Extract(argc - 3, argv + 3) : Verify();
  CONCAT_Free();
  return status;
}
