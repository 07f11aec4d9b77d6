// concat: packs, lists, extracts and verifies TDF archives. Reading goes
// through the engine's own archive reader, so what `extract` writes is what
// the program gets.
// Depends on: runtime (archive reader, log), tools/archive_writer.h.
#include "platform/sys.h"
#include "runtime/archive.h"
#include "tools/archive_writer.h"
#include "platform/names.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage: concat pack ARCHIVE.tdf [--store] [-C DIR] FILE...\n"
    "       concat list ARCHIVE.tdf\n"
    "       concat extract ARCHIVE.tdf NAME [OUT]\n"
    "       concat verify ARCHIVE.tdf\n";

// The engine reports errors in message boxes; here they go to standard error.
void PrintBox(const char* text, const char*) {
  std::string line = text;
  if (line.rfind("ERROR - ", 0) == 0) line.erase(0, 8);
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  std::fprintf(stderr, "concat: %s\n", line.c_str());
}

// Prints an error of the tool itself; the status for main.
int Fail(const std::string& message) {
  std::fprintf(stderr, "concat: %s\n", message.c_str());
  return 1;
}

// The whole content of a file to pack.
bool ReadFile(const fs::path& path, std::vector<uint8_t>* data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Entry name of a relative path: its parts joined with backslashes.
std::string EntryName(const fs::path& relative) {
  std::string name;
  for (const fs::path& part : relative.lexically_normal()) {
    if (part.empty() || part == ".") continue;
    if (!name.empty()) name += '\\';
    name += part.string();
  }
  return name;
}

// Adds a file, or every file below a folder in name order.
bool Collect(const fs::path& base, const fs::path& relative, std::vector<PACK_Entry>* entries,
             std::string* error) {
  fs::path full = base / relative;
  std::error_code code;
  // Names are short, so this also ends a walk caught in a loop of links.
  if (EntryName(relative).size() > CONCAT_NAME_MAX) {
    *error = "entry name \"" + EntryName(relative) + "\" must have 1 to 127 characters";
    return false;
  }
  if (fs::is_directory(full, code)) {
    std::vector<fs::path> children;
    for (const auto& item : fs::directory_iterator(full, code)) children.push_back(item.path().filename());
    std::sort(children.begin(), children.end());
    for (const fs::path& child : children)
      if (!Collect(base, relative / child, entries, error)) return false;
    return !code || (*error = "cannot list " + full.string(), false);
  }
  PACK_Entry entry{EntryName(relative), {}};
  if (!fs::is_regular_file(full, code)) {
    *error = fs::exists(full, code) ? full.string() + " is not a regular file" : "cannot read " + full.string();
    return false;
  }
  if (!ReadFile(full, &entry.data)) {
    *error = "cannot read " + full.string();
    return false;
  }
  entries->push_back(std::move(entry));
  return true;
}

// The engine finds only the first of two names that differ in case.
bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  return NAME_EqualIgnoringCase(a.c_str(), b.c_str());
}

// concat pack ARCHIVE [--store] [-C DIR] FILE...
int Pack(int argc, char** argv) {
  if (argc < 1) return Fail("pack needs an archive name\n" + std::string(kUsage));
  const char* output = argv[0];
  fs::path base = ".";
  bool store = false;
  std::vector<PACK_Entry> entries;
  std::string error;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--store") {
      store = true;
    } else if (arg == "-C") {
      if (++i >= argc) return Fail("-C needs a folder");
      base = argv[i];
    } else if (fs::path(arg).is_absolute() || EntryName(arg).empty() || EntryName(arg).rfind("..", 0) == 0) {
      return Fail("\"" + arg + "\" is not a path inside the folder");
    } else if (!Collect(base, arg, &entries, &error)) {
      return Fail(error);
    }
  }
  if (entries.empty()) return Fail("no file to pack");
  for (size_t i = 0; i < entries.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (SameNameIgnoringCase(entries[i].name, entries[j].name))
        return Fail("two entries named \"" + entries[i].name + "\"");
  std::vector<uint8_t> archive;
  if (!PACK_BuildArchive(entries, store, &archive, &error)) return Fail(error);
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
  out.close();
  if (!out) {
    std::remove(output);
    return Fail(std::string("cannot write ") + output);
  }
  return 0;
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
  void* handle = CONCAT_OpenFile(argv[0]);
  if (!handle) return 1;
  std::vector<uint8_t> data(static_cast<size_t>(CONCAT_Size(handle)));
  if (!data.empty()) CONCAT_Read(data.data(), static_cast<int>(data.size()), handle);
  FILE* out = argc == 2 ? std::fopen(argv[1], "wb") : stdout;
  if (!out) return Fail(std::string("cannot write ") + argv[1]);
  bool written = data.empty() || std::fwrite(data.data(), 1, data.size(), out) == data.size();
  written = (out == stdout ? std::fflush(out) : std::fclose(out)) == 0 && written;
  return written ? 0 : Fail("cannot write the entry");
}

// concat verify: decodes every entry; the damaged ones are reported by the reader.
int Verify() {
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
  SYS_SetMessageBoxHook(PrintBox);
  if (argc < 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string command = argv[1];
  if (command == "pack") return Pack(argc - 2, argv + 2);
  if (command != "list" && command != "extract" && command != "verify") {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (command != "extract" && argc != 3) return Fail(command + " takes only the archive\n" + kUsage);
  if (!CONCAT_Init(argv[2], true)) return 1;
  int status = command == "list" ? List() : command == "extract" ? Extract(argc - 3, argv + 3) : Verify();
  CONCAT_Free();
  return status;
}
