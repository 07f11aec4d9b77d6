// make_seeds: writes the seed corpus of every fuzz target into
// OUT/<target>/, each file made by our own writers (archive packer, LZ
// encoder, T3D writer, module writer, the tests' picture writers and JPEG
// builder) or, for a few richer JPEG files, by libjpeg-turbo's cjpeg from
// pictures made here. Deterministic: the same bytes on every run.
// Usage: make_seeds OUT SOURCE (the source tree, for the production's texts)
#include "runtime/lz.h"
#include "runtime/settings.h"
#include "shell/config.h"
#include "tests/image/image_fixtures.h"
#include "tests/image/jpeg_builder.h"
#include "tools/archive_writer.h"
#include "tools/gifwriter/gifwriter.h"
#include "tools/lz_encode.h"
#include "tools/modwriter/modwriter.h"
#include "tools/t3d_writer/t3d_writer.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Both are made absolute in main before the first seed function runs. ConfigSeeds changes the
// current directory, so a relative path would name another place from there on.
fs::path root, source;
// Set by a step that goes wrong and never cleared. The remaining steps still run, and main turns
// it into exit status 1 at the end.
bool failed = false;

// Replaces a file left by an earlier run. A failed open already puts the stream in error, so the
// single test after the write covers that case too.
void Write(const std::string& target, const std::string& name, const std::string& bytes) {
  fs::create_directories(root / target);
  std::ofstream out(root / target / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "make_seeds: cannot write %s/%s\n", target.c_str(), name.c_str());
    failed = true;
  }
}

// The string is built with an explicit length, so zero bytes inside binary seeds survive.
void Write(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes) {
  Write(target, name, std::string(bytes.begin(), bytes.end()));
}

// Appends whole sentences until there are at least `size` characters, then cuts to exactly `size`.
// `variant` is the step of the number: 3 gives 0, 3, 6 and so on, modulo 97, so texts differ while
// staying repetitive.
std::string Text(size_t size, int variant) {
  std::string text;
  for (int line = 0; text.size() < size; ++line)
    text += "Talorvex presenta Dunor-3, linia " + std::to_string(line * variant % 97) + ". ";
  return text.substr(0, size);
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The configuration as CFG_Save writes it from the defaults, and hand-written files.
void ConfigSeeds() {
  char here[4096];
  if (!getcwd(here, sizeof(here))) return;
  // CFG_Save's file is read back below by a relative name, so the load and the save happen inside
  // a scratch folder. It must be left again before it is removed.
  fs::path work = root / "config-work";
  fs::create_directories(work);
  if (chdir(work.c_str()) != 0) return;
  CFG_Load();
  // Filled in between the load and the save, so that the saved file describes two different screen
  // modes and one entry of zeros.
  GBL_Config.Screens[0] = {640, 480, 16};
  GBL_Config.Screens[1] = {800, 600, 32};
  GBL_Config.Screens[2] = {0, 0, 0};
  CFG_Save();
  std::ifstream in("tavolen.cfg", std::ios::binary);
  // The extra parentheses around the first iterator matter: without them this line would declare a
  // function instead of a string.
  std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (chdir(here) != 0) failed = true;
  fs::remove_all(work);
  Write("config", "saved.cfg", saved);
  // Quoting cases: spaces kept inside quotes, doubled quotes, single quotes, and an unquoted value
  // with spaces around it.
  Write("config", "quotes.cfg",
        "[config]\nCaption=\"  spaced  \"\nScrollText=\"\"quoted\"\"\nMusic='song.it'\nTDFFile= blank.tdf \nSave=1\n");
  // Carriage returns, a comment line, section names in mixed case, a screen count of 3 with only
  // some fields given, a negative number, and one too large for 32 bits.
  Write("config", "windows.cfg",
        "; notes\r\n[Screen]\r\nDefaultScreenCount=3\r\nDefaultScreenWidth0=320\r\nDefaultScreenBpp2=8\r\n"
        "[CONFIG]\r\nsound=0\r\nPriority=-7\r\nLogs=99999999999\r\n\r\n[pctriangle]\r\nTexel=64\r\n");
  // Values of 700 and 601 characters, to exercise long lines.
  Write("config", "long.cfg", "[config]\nScrollText=" + Text(700, 3) + "\nCaption=\"" + Text(600, 5) + " \"\n");
}

// Each seed is one unsplit command line, program name included, so quoting and repeated spaces
// remain for the parser to handle.
void CommandLineSeeds() {
  Write("cmdline", "plain", "\"C:\\Dunor 3\\intro.exe\" -width 640 -height 480 -bpp 16 -fullscreen -nosound");
  Write("cmdline", "switches",
        "intro -loop -noloop -windowed -logs -nologs -mmx -nommx -fps -nofps -menu -nomenu -profile -noprofile "
        "-scaled -noscaled -gay -priority 5 -music other.it");
  Write("cmdline", "help", "intro.exe -help");
  Write("cmdline", "info", "\"intro.exe\"   -info   ");
}

void ArchiveSeeds() {
  // The same three entries go into both archives, one of them with no bytes and one with a
  // backslash in its name.
  std::vector<PACK_Entry> entries = {{"texte.txt", Bytes(Text(3000, 1))},
                                     {"font\\avant.gif", Bytes(Text(700, 7))},
                                     {"empty", {}}};
  for (bool store : {false, true}) {
    std::vector<uint8_t> archive;
    std::string error;
    if (!PACK_BuildArchive(entries, store, &archive, &error)) failed = true;
    Write("archive", store ? "stored.tdf" : "packed.tdf", archive);
  }
  std::vector<uint8_t> one;
  std::string error;
  PACK_BuildArchive({{"a", Bytes("abcabcabc")}}, false, &one, &error);
  Write("archive", "one.tdf", one);
}

// Capacity (2 bytes), ring seed, then a stream made by our encoder.
void LzSeeds() {
  const std::pair<std::string, int> inputs[] = {{Text(400, 1), 0}, {Text(2000, 3), 7}, {std::string(300, 'z'), 1}};
  int n = 0;
  for (const auto& [text, ringSeed] : inputs) {
    std::vector<uint8_t> stream = LZ_Encode(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    // The slack grows with n: capacities are 400, 2005 and 310 for texts of 400, 2000 and 300
    // characters. The first output fits exactly and the others leave room.
    int capacity = static_cast<int>(text.size()) + n * 5;
    std::string seed;
    // Low byte first, as the target reads it: 400 is stored as 0x90, 0x01 and comes back as 0x90 |
    // 1 << 8. Two bytes limit the capacity to 65535.
    seed += static_cast<char>(capacity & 0xFF);
    seed += static_cast<char>(capacity >> 8);
    seed += static_cast<char>(ringSeed);
    seed.append(stream.begin(), stream.end());
    Write("lz", "stream" + std::to_string(n++), seed);
  }
}

// A to D, dunorScroll_Text and VolumenDown are the names the target registers. NOTHING in the
// second script is not among them.
void GuioSeeds() {
  Write("guio", "example.tgf",
        "Version 2.0;\n"
        "// scroll with a fade-in, fading the music out at the end\n"
        "GUIO_AppendBaseSequence(A,20.0,0,0);\n"
        "GUIO_InsertLayerSequence(B,1,0,2.0,0,0);\n"
        "GUIO_InsertAction(C,19.0);\n"
        "GUIO_InsertLayerSequence(D,2,19.0,1.0,0,0);\n"
        "GUIO_End();\n");
  Write("guio", "aliases.tgf",
        "version 2.0 ;\r\n/* two bases */ GUIO_AppendSequence(A,5.5,10,0.5);\r\nGUIO_AppendBaseSequence(NOTHING,3,0,0);\r\n"
        "GUIO_InsertLayer(B,3,1.0,2.0,4.0,0.25);\r\nGUIO_InsertLayer(dunorScroll_Text,1,-1.0,2.0,0,0);\r\n"
        "GUIO_InsertAction(VolumenDown,2.5);\r\nGUIO_End 2\r\n");
  std::string many = "Version 2.0;\nGUIO_AppendBaseSequence(A,30.0,0,0);\n";
  // The name repeats every 4 entries and the second argument every 5, so 20 pairs occur, twice
  // each. The last entry, i = 39, gives D, 4 and 19.500000.
  for (int i = 0; i < 40; ++i)
    many += "GUIO_InsertLayerSequence(" + std::string(1, static_cast<char>('A' + i % 4)) + "," + std::to_string(i % 5) +
            "," + std::to_string(i * 0.5) + ",1.5,0,0);\n";
  Write("guio", "layers.tgf", many + "GUIO_End(0);\n");
}

void PictureSeeds() {
  // Sized for 32 bits per pixel, 512 bytes; the 24-bit pictures need only 384 of them but get the
  // same buffer.
  std::vector<uint8_t> rows(16 * 8 * 4);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 7);
  for (int bits : {24, 32}) {
    Write("tga", "rgb" + std::to_string(bits) + ".tga", TgaBytes(16, 8, bits, rows));
    Write("bmp", "rgb" + std::to_string(bits) + ".bmp", BmpBytes(16, 8, bits, rows));
  }
  std::vector<uint8_t> indices(40 * 30);
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>((i * i / 7) % 200);
  Write("gif", "noise.gif", GifBytes(40, 30, indices, GifOptions{}));
  GifOptions small;
  small.colourTableBits = 1;
  small.minCodeSize = 2;
  small.subBlockSize = 7;
  std::vector<uint8_t> four(9 * 5);
  // Four values, 0 to 3, are all that a minimum code size of 2 can express, so a larger index
  // would not fit this picture.
  for (size_t i = 0; i < four.size(); ++i) four[i] = static_cast<uint8_t>(i % 4);
  Write("gif", "four.gif", GifBytes(9, 5, four, small));
  GifOptions full;
  full.clearWhenFull = false;
  std::vector<uint8_t> varied(64 * 64);
  // Keeps bits 24 to 31 of the product, which scatters neighbouring indices: i = 1 gives 158 and i
  // = 2 gives 60.
  for (size_t i = 0; i < varied.size(); ++i) varied[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
  Write("gif", "full-table.gif", GifBytes(64, 64, varied, full));
}

void JpegSeeds() {
  Write("jpeg", "dc-only.jpg", DcOnlyJpeg(3, 0));
  Write("jpeg", "restarts.jpg", DcOnlyJpeg(12, 4));
  // Richer files from libjpeg-turbo's cjpeg, when it is there.
  const std::pair<const char*, const char*> options[] = {
      {"q75-420.jpg", "-quality 75 -sample 2x2,1x1,1x1"},
      {"q90-444-restart.jpg", "-quality 90 -restart 1B -sample 1x1,1x1,1x1"},
      {"q50-422.jpg", "-quality 50 -sample 2x1,1x1,1x1"},
  };
  // A scratch folder beside the target folders, removed at the end so that it is not left among
  // the corpora.
  fs::path work = root / "jpeg-work";
  fs::create_directories(work);
  int n = 0;
  for (const auto& [name, arguments] : options) {
    fs::path out = work / name;
    // A failure here is not an error: that file is left out and the exit status is unaffected.
    if (MakeJpeg(MakePicture(n % 2 ? PictureKind::Noise : PictureKind::Photo, 24 + 8 * n, 16 + 4 * n, 3), arguments,
                 out.string())) {
      std::ifstream in(out, std::ios::binary);
      Write("jpeg", name, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
    // Advances even when a file could not be made, so each name keeps its own picture: Photo at 24
    // × 16, Noise at 32 × 20, Photo at 40 × 24.
    ++n;
  }
  fs::remove_all(work);
}

void SceneSeeds() {
  T3DW_Scene s = T3DW_EveryChunkSample("f.t3d");
  // A sample that fails the check ends the function, so the plain scene is not written either.
  std::string problem = T3DW_Check(s);
  if (!problem.empty()) {
    std::fprintf(stderr, "make_seeds: scene: %s\n", problem.c_str());
    failed = true;
    return;
  }
  Write("t3d", "rich.t3d", T3DW_Write(s));
  T3DW_Scene plain;
  plain.objects = {T3DW_Triangle("only")};
  Write("t3d", "plain.t3d", T3DW_Write(plain));
}

// A 16-bit mono PCM WAV of a short tone, written by hand.
std::string Wave() {
  const int rate = 8000, frames = 400;
  // The braces build the string from a list of characters, low byte first, so zero bytes are kept
  // as data.
  auto u32 = [](uint32_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; };
  std::string data;
  // A square wave with a period of 40 samples, 200 Hz at this rate. The cast stores -8000 as its
  // two's complement, 0xE0C0.
  for (int i = 0; i < frames; ++i) data += u16(static_cast<uint16_t>((i % 40 < 20 ? 8000 : -8000)));
  // The RIFF size counts what follows it: 36 bytes of headers plus 800 of samples, 836. The byte
  // rate is 8000 × 2 because a mono 16-bit frame takes 2 bytes.
  return "RIFF" + u32(36 + static_cast<uint32_t>(data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) +
         u32(rate * 2) + u16(2) + u16(16) + "data" + u32(static_cast<uint32_t>(data.size())) + data;
}

// One module and one plain stream, for the two ways the target's input can load. The target saves
// every input as "f.it", so the extensions here do not reach it.
void MusicSeeds() {
  std::vector<MODW_Cell> cells = {{0, 2, 0, 0xF, 3}, {0, 0, 428, 0, 0}, {8, 1, 214, 0xC, 40}, {16, 0, 0, 0xD, 0}};
  Write("music", "tune.mod", MODW_Build("seed tune", cells));
  Write("music", "tone.wav", Wave());
}

// A font picture: a 26 × 4 grid of 12 × 16 cells, each glyph a different
// pattern of intensities (value 1 counts as 0 in the font).
std::string FontPicture() {
  const int cellWidth = 12, cellHeight = 16, width = 26 * cellWidth, height = 4 * cellHeight;
  std::vector<uint8_t> indices(static_cast<size_t>(width) * height, 1);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // For example x = 30, y = 20 falls in cell 26 + 2 = 28, at cx = 6 and cy = 4.
      int cell = (y / cellHeight) * 26 + x / cellWidth, cx = x % cellWidth, cy = y % cellHeight;
      // Drawing stays within columns 2 to 9 and rows 3 to 13, so a margin of value 1 separates the
      // glyphs. Drawn values run from 60 to 249 and cannot be mistaken for it; the example above
      // passes with 82 % 5 = 2 and gets 170.
      if (cx > 1 && cx < 10 && cy > 2 && cy < 14 && ((cx * 7 + cy * 3 + cell) % 5 < 3))
        indices[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(60 + (cell * 37 + cx * cy) % 190);
    }
  return GIFW_Encode(width, height, indices, GIFW_GreyOptions());
}

// Two bytes of text length, the text, then the font picture.
std::string ScrollInput(const std::string& text, const std::string& font) {
  std::string input;
  input += static_cast<char>(text.size() & 0xFF);
  input += static_cast<char>(text.size() >> 8);
  return input + text + font;
}

void ScrollSeeds() {
  std::string font = FontPicture();
  for (const char* name : {"texte.txt", "gay.txt"}) {
    std::ifstream in(source / "data" / name, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A missing file marks the run as failed, yet a seed with an empty text and the font is still
    // written.
    if (text.empty()) {
      std::fprintf(stderr, "make_seeds: no data/%s\n", name);
      failed = true;
    }
    Write("scroll", name, ScrollInput(text, font));
  }
  // Covers short lines, one of 40 characters against the limit of 32, and an empty one. The target
  // counts 4 line feeds here, since it stops at '^'.
  Write("scroll", "lines", ScrollInput("a\nbb\n" + std::string(40, 'c') + "\n\n^after the end\n", font));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_seeds OUT SOURCE\n");
    return 2;
  }
  root = fs::absolute(argv[1]);
  source = fs::absolute(argv[2]);
  fs::create_directories(root);
  ConfigSeeds();
  CommandLineSeeds();
  ArchiveSeeds();
  LzSeeds();
  GuioSeeds();
  PictureSeeds();
  JpegSeeds();
  SceneSeeds();
  MusicSeeds();
  ScrollSeeds();
  // Status 1 means some seeds may be missing or incomplete; 2 is kept for wrong usage.
  return failed ? 1 : 0;
}
