// The letters scene's generated data, as the build made it: the smoke tiles
// seamlessly, the mask holds the five letters with soft edges and nothing
// around them, the background is a dark baseline 4:2:0 JFIF that our decoder
// reads as libjpeg does, and the model is the word as one closed mesh lying
// face up, reading along +x with the letters' tops towards +z.
#include "image/image.h"
#include "runtime/log.h"
#include "scene3d/t3d.h"
#include "tests/support/capture.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

std::string Asset(const char* path) { return std::string(TAVOLEN_ASSET_DIR) + "/" + path; }

// A loaded picture, freed at the end.
struct Picture {
  explicit Picture(const std::string& path, int bpp) : image(IMAGE_Load(path.c_str(), bpp, false)) {}
  ~Picture() {
    if (image) IMAGE_Free(image);
  }
  int At(int x, int y) const { return image->bits[y * image->bytesPerRow + x]; }
  TImage* image;
};

TEST(LetterData, TheSmokeTilesSeamlessly) {
  LogCapture log;
  Picture smoke(Asset("lletres/fum.gif"), 8);
  ASSERT_NE(smoke.image, nullptr);
  ASSERT_EQ(smoke.image->width, 128);
  ASSERT_EQ(smoke.image->height, 128);
  // Across the seam the values change no more than between neighbours inside.
  double inside = 0, seam = 0;
  for (int k = 0; k < 128; ++k) {
    for (int j = 0; j < 127; ++j) inside += std::abs(smoke.At(j + 1, k) - smoke.At(j, k)) + std::abs(smoke.At(k, j + 1) - smoke.At(k, j));
    seam += std::abs(smoke.At(0, k) - smoke.At(127, k)) + std::abs(smoke.At(k, 0) - smoke.At(k, 127));
  }
  inside /= 2 * 127 * 128;
  seam /= 2 * 128;
  EXPECT_LE(seam, 2 * inside + 0.5) << "seam " << seam << ", inside " << inside;
  // Clear air and smoke both: some zeros, a spread of densities.
  int clear = 0, densest = 0;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      clear += smoke.At(x, y) == 0;
      densest = std::max(densest, smoke.At(x, y));
    }
  EXPECT_GT(clear, 128 * 128 / 10);
  EXPECT_LT(clear, 128 * 128 / 2);
  EXPECT_GT(densest, 40);
}

TEST(LetterData, TheMaskHoldsFiveSoftLettersAndNothingElse) {
  LogCapture log;
  Picture mask(Asset("lletres/lletres.gif"), 8);
  ASSERT_NE(mask.image, nullptr);
  ASSERT_EQ(mask.image->width, 400);
  ASSERT_EQ(mask.image->height, 300);
  // Ink columns form five runs: D, U, N, O, R, with gaps between.
  std::vector<bool> ink(400, false);
  int top = 300, bottom = -1, soft = 0, full = 0, densest = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      int v = mask.At(x, y);
      if (v == 0) continue;
      ink[x] = true;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      soft += v < 80;
      full += v >= 100;
      densest = std::max(densest, v);
    }
  int runs = 0;
  for (int x = 0; x < 400; ++x) runs += ink[x] && (x == 0 || !ink[x - 1]);
  EXPECT_EQ(runs, 5);
  EXPECT_FALSE(ink[0] || ink[399]) << "nothing at the frame's sides";
  // Large letters across the light's row (20 rows above the middle), away from the band's edges.
  EXPECT_LT(top, 130);
  EXPECT_GT(bottom, 130);
  EXPECT_GT(bottom - top, 70);
  EXPECT_GT(top, 60);
  EXPECT_LT(bottom, 230);
  EXPECT_GT(full, soft) << "mostly dense inside";
  // Thin smoke: a ray gathers a quarter of (density - step) at every step, so a
  // denser mask burns the whole band white whenever the light stands in a letter.
  EXPECT_LE(densest, 120);
  EXPECT_GT(soft, 2000) << "a soft ramp along the edges";
}

TEST(LetterData, TheBackgroundIsADarkBaselineJfifThatDecodesAsLibjpegDoes) {
  std::string path = Asset("fons/fons1.jpg");
  std::string bytes = ReadWholeFile(path);
  ASSERT_GT(bytes.size(), 1000u);
  auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  EXPECT_EQ(byte(0), 0xFF);
  EXPECT_EQ(byte(1), 0xD8);
  EXPECT_EQ(bytes.substr(6, 5), std::string("JFIF\0", 5));
  // The frame header: baseline (C0), 8 bits, 300 x 400, three components, Y 2x2, Cb and Cr 1x1.
  size_t sof = bytes.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  EXPECT_EQ(bytes.find("\xFF\xC2"), std::string::npos) << "not progressive";
  EXPECT_EQ(byte(sof + 4), 8);
  EXPECT_EQ(byte(sof + 5) * 256 + byte(sof + 6), 300);
  EXPECT_EQ(byte(sof + 7) * 256 + byte(sof + 8), 400);
  EXPECT_EQ(byte(sof + 9), 3);
  EXPECT_EQ(byte(sof + 11), 0x22);
  EXPECT_EQ(byte(sof + 14), 0x11);
  EXPECT_EQ(byte(sof + 17), 0x11);
  LogCapture log;
  Picture ours(path, 32);
  ASSERT_NE(ours.image, nullptr);
  // libjpeg's own decoding of the same file, chroma replicated as ours is.
  TempDir dir;
  const ProgramRun djpeg = RunShell("djpeg -nosmooth -pnm -outfile '" + dir.file("ref.ppm") + "' '" + path + "'");
  ASSERT_EQ(djpeg.exitCode, 0) << djpeg.stdErr;
  std::string ppm = ReadWholeFile(dir.file("ref.ppm"));
  ASSERT_EQ(ppm.substr(0, 15), "P6\n400 300\n255\n");
  const uint8_t* reference = reinterpret_cast<const uint8_t*>(ppm.data() + 15);
  const uint32_t* pixels = reinterpret_cast<const uint32_t*>(ours.image->bits);
  int worst = 0, dark = 0;
  for (int i = 0; i < 400 * 300; ++i) {
    int r = (pixels[i] >> 16) & 0xFF, g = (pixels[i] >> 8) & 0xFF, b = pixels[i] & 0xFF;
    worst = std::max({worst, std::abs(r - reference[3 * i]), std::abs(g - reference[3 * i + 1]),
                      std::abs(b - reference[3 * i + 2])});
    dark += (r * 3 + g * 6 + b) / 10 < 80;
  }
  EXPECT_LE(worst, 3) << "our decoder against djpeg";
  EXPECT_GT(dark, 400 * 300 * 8 / 10) << "dark enough for the rays to show";
}

// Connected parts of a triangle set (through shared vertices).
std::vector<std::vector<uint32_t>> Parts(const std::vector<std::array<uint32_t, 3>>& triangles) {
  std::map<uint32_t, uint32_t> parent;
  auto find = [&](uint32_t v) {
    while (parent[v] != v) v = parent[v] = parent[parent[v]];
    return v;
  };
  for (const auto& t : triangles)
    for (uint32_t v : t)
      if (!parent.count(v)) parent[v] = v;
  for (const auto& t : triangles) {
    parent[find(t[1])] = find(t[0]);
    parent[find(t[2])] = find(t[0]);
  }
  std::map<uint32_t, std::vector<uint32_t>> parts;
  for (uint32_t i = 0; i < triangles.size(); ++i) parts[find(triangles[i][0])].push_back(i);
  std::vector<std::vector<uint32_t>> out;
  for (auto& [root, list] : parts) out.push_back(list);
  return out;
}

TEST(LetterData, TheModelIsTheWordLyingFaceUp) {
  LogCapture log;
  T3DScene scene;
  ASSERT_TRUE(scene.Load(Asset("eng/eng.t3d").c_str(), ""));
  ASSERT_GE(scene.objectCount, 1);
  const T3DObject& word = scene.objects[0];
  EXPECT_GE(word.faceCount, 300u);
  EXPECT_LE(word.faceCount, 4000u);
  ASSERT_NE(word.facePlanes, nullptr) << "the face normals chunk is there";
  // Closed: every directed edge has exactly one partner running the other way.
  std::map<std::pair<uint32_t, uint32_t>, int> edges;
  for (uint32_t f = 0; f < word.faceCount; ++f) {
    const T3DFace& t = word.faces[f];
    ++edges[{t.a, t.b}];
    ++edges[{t.b, t.c}];
    ++edges[{t.c, t.a}];
  }
  for (const auto& [edge, count] : edges) {
    ASSERT_EQ(count, 1);
    ASSERT_EQ(edges.count({edge.second, edge.first}), 1u);
  }
  // Lying flat: wide along x, tall along z, thin along y; centred on the y axis,
  // deep below the origin, so that it turns about the middle of the picture.
  Vector lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
  for (uint32_t v = 0; v < word.vertexCount; ++v) {
    const Vector& p = word.vertices[v];
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  EXPECT_GT(hi.x - lo.x, 3 * (hi.z - lo.z));
  EXPECT_GT(hi.z - lo.z, 2 * (hi.y - lo.y));
  EXPECT_NEAR(lo.x + hi.x, 0, 1);
  EXPECT_NEAR(lo.z + hi.z, 0, 1);
  EXPECT_NEAR((lo.y + hi.y) / 2, -1500, 0.1);
  // The caps that face the camera above (normal +y) read D, U, N, O, R from -x to +x:
  // holes in D, O and R only, and the U open at the top (+z).
  std::vector<std::array<uint32_t, 3>> top;
  for (uint32_t f = 0; f < word.faceCount; ++f)
    if (word.facePlanes[f].normal.y > 0.99f) top.push_back({word.faces[f].a, word.faces[f].b, word.faces[f].c});
  std::vector<std::vector<uint32_t>> parts = Parts(top);
  ASSERT_EQ(parts.size(), 5u);
  auto left = [&](const std::vector<uint32_t>& part) {
    float x = 1e9f;
    for (uint32_t t : part)
      for (uint32_t v : top[t]) x = std::min(x, word.vertices[v].x);
    return x;
  };
  std::sort(parts.begin(), parts.end(), [&](const auto& a, const auto& b) { return left(a) < left(b); });
  const int holes[5] = {1, 0, 0, 1, 1};
  for (int k = 0; k < 5; ++k) {
    std::set<uint32_t> vertices;
    std::set<std::pair<uint32_t, uint32_t>> sides;
    for (uint32_t t : parts[k])
      for (int j = 0; j < 3; ++j) {
        uint32_t a = top[t][j], b = top[t][(j + 1) % 3];
        vertices.insert(a);
        sides.insert({std::min(a, b), std::max(a, b)});
      }
    long euler = long(vertices.size()) - long(sides.size()) + long(parts[k].size());
    EXPECT_EQ(1 - euler, holes[k]) << "letter " << k;
  }
  // Across the U near its top two strokes, near its bottom one.
  auto strokes = [&](float z) {
    int runs = 0;
    bool was = false;
    for (float x = left(parts[1]) - 1; x < left(parts[2]); x += 0.25f) {
      bool in = false;
      for (uint32_t t : parts[1]) {
        const Vector &a = word.vertices[top[t][0]], &b = word.vertices[top[t][1]], &c = word.vertices[top[t][2]];
        float d1 = (b.x - a.x) * (z - a.z) - (b.z - a.z) * (x - a.x);
        float d2 = (c.x - b.x) * (z - b.z) - (c.z - b.z) * (x - b.x);
        float d3 = (a.x - c.x) * (z - c.z) - (a.z - c.z) * (x - c.x);
        in = in || ((d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0));
      }
      runs += in && !was;
      was = in;
    }
    return runs;
  };
  const float height = hi.z - lo.z;
  EXPECT_EQ(strokes(hi.z - 0.1f * height), 2);
  EXPECT_EQ(strokes(lo.z + 0.1f * height), 1);
}

}  // namespace
