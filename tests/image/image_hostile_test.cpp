// Bad files: truncated, wrong sizes, broken Huffman and LZW streams, table ids
// out of range, headers larger than the data, frames too large, and a loop
// over randomly mutated fixtures. Every load fails cleanly or gives a picture
// of the announced size; nothing leaks (run under ASan/UBSan).
#include "image/gif.h"
#include "image/image.h"
#include "image/jpeg.h"
#include "runtime/log.h"
#include "runtime/mem.h"
#include "tests/image/image_fixtures.h"
#include "tests/image/jpeg_builder.h"
#include "tests/support/capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <random>

namespace {

const int kSampling444[3][2] = {{1, 1}, {1, 1}, {1, 1}};

bool Decode(const std::string& file, LogCapture* log) {
  JPEG_Picture picture{};
  log->clear();
  bool ok = JPEG_Decode(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &picture);
  if (ok && (picture.width <= 0 || picture.height <= 0 || !picture.pixels)) ADD_FAILURE() << "empty picture";
  JPEG_FreePicture(&picture);
  return ok;
}

// The start of a one-MCU 8 × 8 picture up to its scan header, with DC table
// {4: "0", 0: "10"} and the AC table given.
JpegBuilder Start(const std::vector<int>& acCounts, const std::vector<int>& acValues) {
  JpegBuilder b;
  b.Soi().App0().Quantisation(0, 8).Huffman(0, 0, {1, 1}, {4, 0}).Huffman(1, 0, acCounts, acValues);
  return b;
}

TEST(HostileJpeg, BrokenStreamsAndTablesAreRefusedWithTheirLines) {
  struct Case {
    std::string file;
    const char* line;
  };
  std::vector<Case> cases;
  // AC table: "0" is R=15,S=1, "10" is the end of block. Four runs of 16 pass 63.
  cases.push_back({Start({1, 1}, {0xF1, 0x00}).Frame(8, 8, kSampling444).Scan()
                       .Raw(PackBits("0 1000  01 01 01 01 01")).Eoi().bytes,
                   "Error - AC coefficient run passes position 63\n"});
  // A DC code of 1s that no length matches.
  cases.push_back({Start({1}, {0}).Frame(8, 8, kSampling444).Scan().Raw({0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00}).Eoi().bytes,
                   "Error - Huffman decode failed\n"});
  cases.push_back({Start({1}, {0}).Huffman(0, 4, {1}, {0}).bytes, "Error - Huffman table id must be in range 0 to 3, found 4\n"});
  cases.push_back({Start({1}, {0}).Huffman(2, 0, {1}, {0}).bytes, "Error - table class can only have a value of 0 or 1, found 2\n"});
  cases.push_back({Start({3}, {0, 1, 2}).bytes, "Error - Huffman table has more codes than its lengths allow\n"});
  cases.push_back({Start({1}, {0}).Quantisation(5, 8).bytes, "Error - quantisation table id must be in range 0 to 3, found 5\n"});
  cases.push_back({Start({1}, {0}).Quantisation(1, 8, 1).bytes, "Error - quantisation table must be 8 bits, found a Pq of 1\n"});
  cases.push_back({Start({1}, {0}).Frame(8, 8, kSampling444, 0xC0, 7).bytes,
                   "Error - quantisation table id must be in range 0 to 3, found 7\n"});
  cases.push_back({Start({1}, {0}).Frame(8, 8, kSampling444, 0xC0, 2).Scan().bytes,
                   "Error - quantisation table 2 has not been defined\n"});
  cases.push_back({Start({1}, {0}).Frame(8, 8, kSampling444).Scan(5, 0).bytes, "Error - DC Huffman table 5 has not been defined\n"});
  cases.push_back({Start({1}, {0}).Frame(8, 8, kSampling444).Scan(0, 1).bytes, "Error - AC Huffman table 1 has not been defined\n"});
  cases.push_back({Start({1}, {0}).Frame(65535, 65535, kSampling444).bytes,
                   "Error - frame of 65535x65535 is empty or too large to decode\n"});
  cases.push_back({Start({1}, {0}).Frame(8, 0, kSampling444).bytes, "Error - frame of 8x0 is empty or too large to decode\n"});
  const int zero[3][2] = {{0, 1}, {1, 1}, {1, 1}};
  cases.push_back({Start({1}, {0}).Frame(8, 8, zero).bytes, "Error - sampling factors must be 1 to 4, found H: 0, V: 1\n"});
  const int odd[3][2] = {{3, 1}, {2, 1}, {1, 1}};
  cases.push_back({Start({1}, {0}).Frame(8, 8, odd).bytes, "Error - sampling factors 2x1 do not divide 3x1\n"});
  // A marker in the middle of the entropy-coded data.
  cases.push_back({Start({1}, {0}).Frame(16, 8, kSampling444).Scan().Raw({0x42}).Marker(0xD0).Raw({0x42}).Eoi().bytes,
                   "Error - get bit expected a stuffed byte of 0, found 0xD0\n"});
  cases.push_back({Start({1}, {0}).Frame(8, 8, kSampling444).Eoi().bytes, "Error - end of image before any scan\n"});
  std::string twoScans = DcOnlyJpeg(1, 0);
  twoScans.insert(twoScans.size() - 2, twoScans.substr(twoScans.find("\xFF\xDA"), 14 + 4));
  cases.push_back({twoScans, "Error - only one scan per frame can be decoded\n"});
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_FALSE(Decode(c.file, &log)) << c.line;
    EXPECT_TRUE(log.contains(c.line)) << c.line << "\n" << log.text();
    EXPECT_TRUE(log.contains("Error decoding file\n")) << c.line;
  }
}

TEST(HostileJpeg, EveryTruncationFails) {
  TempDir dir;
  ASSERT_TRUE(MakeJpeg(MakePicture(PictureKind::Photo, 40, 24), "-quality 90 -restart 1B -sample 2x2,1x1,1x1", "t.jpg"));
  std::string file = ReadWholeFile("t.jpg");
  LogCapture log;
  for (size_t length = 0; length < file.size(); ++length)
    EXPECT_FALSE(Decode(file.substr(0, length), &log)) << length;
  EXPECT_TRUE(Decode(file, &log));
  // Scan data cut short but closed by EOI: the decoder goes past the end once and fails at the marker.
  std::string cut = file.substr(0, file.size() - 40) + "\xFF\xD9";
  EXPECT_FALSE(Decode(cut, &log));
}

// Width and height of the baseline frame header at `at` (its FFh C0h).
std::pair<int, int> FrameSize(const std::string& file, size_t at) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(file[at + i]); };
  return {byte(7) << 8 | byte(8), byte(5) << 8 | byte(6)};
}

TEST(HostileJpeg, MutatedFilesAreRefusedWithTheirLineOrDecodeAtTheirFrameSize) {
  TempDir dir;
  ASSERT_TRUE(MakeJpeg(MakePicture(PictureKind::Photo, 48, 32), "-quality 75 -restart 2B -sample 2x1,1x1,1x1", "m.jpg"));
  std::string file = ReadWholeFile("m.jpg");
  const size_t frame = file.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  std::mt19937 random(1234);
  LogCapture log;
  int decoded = 0, refused = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    SCOPED_TRACE(trial);
    std::string bent = file;
    int changes = 1 + trial % 4;
    for (int i = 0; i < changes; ++i) {
      size_t at = random() % bent.size();
      bent[at] = static_cast<char>(trial % 3 == 0 ? bent[at] ^ (1 << (random() % 8)) : random() % 256);
    }
    JPEG_Picture picture{};
    log.clear();
    bool ok = JPEG_Decode(reinterpret_cast<const uint8_t*>(bent.data()), bent.size(), &picture);
    if (ok) {
      // The picture is the one its (possibly bent) frame header announces.
      ++decoded;
      EXPECT_EQ(std::make_pair(picture.width, picture.height), FrameSize(bent, frame));
      EXPECT_NE(picture.pixels, nullptr);
      EXPECT_FALSE(log.contains("Error decoding file\n"));
    } else {
      ++refused;
      EXPECT_TRUE(log.contains("Error decoding file\n")) << log.text();
      EXPECT_EQ(picture.pixels, nullptr);
    }
    JPEG_FreePicture(&picture);
  }
  // Damage inside the entropy-coded data often still decodes; damage to the
  // markers and tables does not. Both must have happened.
  EXPECT_GT(decoded, 300);
  EXPECT_GT(refused, 300);
}

// Loads `bytes` as `name` and checks a clean failure or a picture of sane size,
// with no GetMem block left behind either way.
bool LoadsCleanly(const std::string& name, const std::string& bytes, int wanted) {
  WriteWholeFile(name, bytes);
  int64_t blocks = MEM_GetStatistics().currentBlocks;
  LOG_Init(false, nullptr);  // failed loads leave their blocks open; start at the margin
  LogCapture log;
  TImage* image = IMAGE_Load(name.c_str(), wanted, false);
  if (image) {
    EXPECT_TRUE(IMAGE_SizeAllowed(image->width, image->height));
    EXPECT_EQ(image->bitsPerPixel, wanted);
    EXPECT_EQ(image->bytesPerRow, image->width * ((wanted + 1) / 8));
    EXPECT_NE(image->bits, nullptr);
    IMAGE_Free(image);
  } else {
    // Refused with an error box, or for a JPEG with the decoder's own line.
    EXPECT_TRUE(!log.boxes().empty() || log.contains("Error decoding file\n")) << name << "\n" << log.text();
  }
  EXPECT_EQ(MEM_GetStatistics().currentBlocks, blocks) << name;
  return image != nullptr;
}

// Every truncation of the fixture, then random mutations; both loads and
// refusals must occur among the mutations.
void Fuzz(const std::string& name, const std::string& bytes, int trials, int wanted) {
  for (size_t length = 0; length < bytes.size(); length += 1 + length / 64) LoadsCleanly(name, bytes.substr(0, length), wanted);
  std::mt19937 random(99);
  int loaded = 0;
  for (int trial = 0; trial < trials; ++trial) {
    std::string bent = bytes;
    for (int i = 0; i <= trial % 3; ++i) bent[random() % bent.size()] = static_cast<char>(random() % 256);
    loaded += LoadsCleanly(name, bent, wanted);
  }
  EXPECT_GT(loaded, 0) << name;
  EXPECT_LT(loaded, trials) << name;
}

TEST(HostileFiles, MutatedTgaBmpGifAndJpegLoadCleanly) {
  TempDir dir;
  LogCapture log;
  std::vector<uint8_t> rows(24 * 8 * 3);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i);
  Fuzz("f.tga", TgaBytes(24, 8, 24, rows), 300, 32);
  Fuzz("f.bmp", BmpBytes(24, 8, 24, rows), 300, 32);
  std::vector<uint8_t> indices(40 * 30);
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>((i * i / 7) % 200);
  Fuzz("f.gif", GifBytes(40, 30, indices, GifOptions{}), 1500, 8);
  ASSERT_TRUE(MakeJpeg(MakePicture(PictureKind::Noise, 24, 16), "-quality 60", "source.jpg"));
  Fuzz("f.jpg", ReadWholeFile("source.jpg"), 500, 32);
}

TEST(HostileFiles, HeadersLargerThanTheData) {
  TempDir dir;
  std::string colourMapped = TgaBytes(2, 2, 24, std::vector<uint8_t>(12));
  colourMapped[1] = 1;
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      {"a.tga", TgaBytes(100, 100, 24, std::vector<uint8_t>(10)), "Reading in TGA load of file a.tga"},
      {"b.tga", TgaBytes(65535, 65535, 32, {}), "Image size 65535x65535 out of range in TGA load of file b.tga"},
      {"c.tga", TgaBytes(0, 5, 24, {}), "Image size 0x5 out of range in TGA load of file c.tga"},
      {"d.tga", std::string(10, '\0'), "Getting header info in TGA load of file d.tga"},
      {"e.tga", colourMapped, "Unsupported TGA layout in e.tga"},
      {"f.tga", TgaBytes(2, 2, 7, std::vector<uint8_t>(12)), "Unsupported TGA layout in f.tga"},
      {"a.bmp", BmpBytes(64, 64, 32, std::vector<uint8_t>(100)), "Truncated BMP file a.bmp"},
      {"b.bmp", BmpBytes(40000, 40000, 24, {}), "Image size 40000x40000 out of range in BMP loading of b.bmp"},
      {"a.gif", GifWithStream(65535, 65535, 7, 8, {0}), "Image size 65535x65535 out of range in GIF loading of a.gif"},
      // Minimum code size 2: clear (4), literal 1, then code 7 while the next free slot is 6.
      {"b.gif", GifWithStream(4, 4, 1, 2, {204, 1}), "Corrupt GIF file b.gif: LZW code outside the table"},
      {"c.gif", GifWithStream(64, 64, 7, 8, GifCodeStream(std::vector<uint8_t>(100, 3), 8, true)),
       "Corrupt GIF file c.gif: image data ends before the last pixel"},
      {"missing.tga", "", "Can't load missing.tga"},
  };
  for (const Case& c : cases) {
    if (!c.bytes.empty()) WriteWholeFile(c.name, c.bytes);
    LogCapture log;
    int64_t blocks = MEM_GetStatistics().currentBlocks;
    EXPECT_EQ(IMAGE_Load(c.name, 32, false), nullptr) << c.name;
    EXPECT_TRUE(log.contains(c.message)) << c.message << "\n" << log.text();
    EXPECT_FALSE(log.boxes().empty()) << c.name;
    EXPECT_EQ(MEM_GetStatistics().currentBlocks, blocks) << c.name;
  }
}

TEST(HostileFiles, GifStopsAtTheLastPixelWhenTheStreamHoldsMore) {
  TempDir dir;
  std::vector<uint8_t> many(500, 9);
  for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<uint8_t>(i % 17);
  std::string gif = GifWithStream(10, 10, 7, 8, GifCodeStream(many, 8, true));
  WriteWholeFile("g.gif", gif);
  LogCapture log;
  TImage* image = IMAGE_Load("g.gif", 8, false);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(image->bits, image->bits + 100), std::vector<uint8_t>(many.begin(), many.begin() + 100));
  IMAGE_Free(image);
}

}  // namespace

// What GIF_Load makes of a file: the pixels, or nothing and the errors' words.
struct GifOutcome {
  bool loaded = false;
  std::vector<uint8_t> pixels;
  std::string log;
  bool operator==(const GifOutcome&) const = default;
};

void PrintTo(const GifOutcome& o, std::ostream* out) {
  *out << (o.loaded ? "loaded" : "refused") << ", " << o.pixels.size() << " pixels, errors:\n" << o.log;
}

// Where two outcomes part (for the failure message).
std::string FirstDifference(const GifOutcome& a, const GifOutcome& b) {
  for (size_t i = 0; i < std::min(a.pixels.size(), b.pixels.size()); ++i)
    if (a.pixels[i] != b.pixels[i])
      return "pixel " + std::to_string(i) + ": " + std::to_string(a.pixels[i]) + " against " + std::to_string(b.pixels[i]);
  return "no pixel";
}

GifOutcome LoadGif(const std::string& bytes, bool reference) {
  WriteWholeFile("r.gif", bytes);
  GIF_UseReferenceDecoder(reference);
  LOG_Init(false, nullptr);  // failed loads leave their blocks open; start at the margin
  LogCapture log;
  int64_t blocks = MEM_GetStatistics().currentBlocks;
  TImage* image = IMAGE_Load("r.gif", 8, false);
  GIF_UseReferenceDecoder(false);
  GifOutcome outcome;
  outcome.loaded = image != nullptr;
  if (image) outcome.pixels.assign(image->bits, image->bits + int64_t{image->width} * image->height);
  IMAGE_Free(image);
  EXPECT_EQ(MEM_GetStatistics().currentBlocks, blocks);
  for (const MessageBoxRecord& box : log.boxes()) outcome.log += box.text + "\n";  // the errors, without line numbers
  return outcome;
}

// The fast decoder (the sub-blocks read in one piece, codes from a wide
// window, strings copied from the pixels already decoded) against the classic
// one: the same pixels and the same errors for whole files, every code size,
// tables that fill up (with and without a clear), odd sub-block sizes, cut
// files and bent bytes anywhere in the data.
TEST(HostileFiles, GifFastDecoderIsTheReferenceForEveryFile) {
  TempDir dir;
  std::mt19937 random(5);
  std::vector<std::string> files;
  for (int minCodeSize : {2, 4, 8})
    for (bool clearWhenFull : {true, false}) {
      int colours = 1 << minCodeSize;
      std::vector<uint8_t> indices(300 * 200);
      for (size_t i = 0; i < indices.size(); ++i)  // runs (long strings) and noise (a full table)
        indices[i] = static_cast<uint8_t>(((i / 37) % 5 == 0 ? random() : i / 300 + (i % 300) / 40) % colours);
      GifOptions options;
      options.colourTableBits = std::max(minCodeSize - 1, 1);
      options.minCodeSize = minCodeSize;
      options.clearWhenFull = clearWhenFull;
      options.subBlockSize = minCodeSize == 4 ? 7 : 255;
      files.push_back(GifBytes(300, 200, indices, options));
    }
  std::vector<uint8_t> same(64 * 64, 3);  // one long run: strings up to the table's size, copies of themselves
  files.push_back(GifBytes(64, 64, same, GifOptions{}));
  int loaded = 0, checked = 0;
  for (const std::string& file : files) {
    GifOutcome fast = LoadGif(file, false);
    ASSERT_TRUE(fast.loaded) << fast.log;
    GifOutcome reference = LoadGif(file, true);
    ASSERT_EQ(fast, reference) << FirstDifference(fast, reference);
    for (size_t length = 0; length < file.size(); length += 1 + length / 16, ++checked)
      ASSERT_EQ(LoadGif(file.substr(0, length), false), LoadGif(file.substr(0, length), true)) << length;
    for (int trial = 0; trial < 60; ++trial, ++checked) {
      std::string bent = file;
      for (int i = 0; i <= trial % 4; ++i) bent[random() % bent.size()] = static_cast<char>(random());
      GifOutcome outcome = LoadGif(bent, false);
      loaded += outcome.loaded;
      ASSERT_EQ(outcome, LoadGif(bent, true)) << trial;
    }
  }
  EXPECT_GT(checked, 500);
  EXPECT_GT(loaded, 0);
}
