// The letters scene: loading and releasing, its public functions' arithmetic,
// the smoke, the rays against a plain reference and against hand-worked
// cases, the black bars, the blend, the three letter passes, and frames of
// 400 x 300, 1920 x 1080 and with padded rows.
#include "scenes/frame_scale.h"
#include "scenes/lletres_local.h"
#include "scenes/scroll.h"
#include "guio/timeline.h"
#include "image/image.h"
#include "render/render.h"
#include "runtime/mem.h"
#include "scene3d/matrix.h"
#include "scene3d/t3d.h"
#include "tests/scenes/lletres_rig.h"
#include "tests/support/capture.h"
#include "tools/t3d_writer/t3d_writer.h"
#include "video/view.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// Every GetMem block the process holds.
int64_t Blocks() { return MEM_GetStatistics().currentBlocks; }

// A loaded scene on a rig of the given size; closed at the end.
class LetterScene {
 public:
  LetterScene(int width, int height, int pitch = 0) : rig(width, height, pitch) {
    loaded = LLETRES_Init();
    state = LLETRES_GetState();
  }
  ~LetterScene() { LLETRES_Close(); }
  LetterRig rig;
  bool loaded = false;
  LLETRES_State* state = nullptr;
};

class LetterSceneTest : public ::testing::Test {
 protected:
  LogCapture log;
};

TEST_F(LetterSceneTest, InitLoadsTheDataAndCloseGivesEverythingBack) {
  LetterRig rig(400, 300);
  int64_t before = Blocks();
  ASSERT_TRUE(LLETRES_Init());
  EXPECT_TRUE(log.contains("Initializing LLETRES DUNOR"));
  const LLETRES_State& s = *LLETRES_GetState();
  ASSERT_NE(s.background, nullptr);
  EXPECT_EQ(s.background->bitsPerPixel, 32);
  EXPECT_EQ(s.background->width, 400);
  EXPECT_EQ(s.background->height, 300);
  ASSERT_NE(s.mask, nullptr);
  EXPECT_EQ(s.mask->bitsPerPixel, 8);
  EXPECT_EQ(s.mask->width, 400);
  ASSERT_NE(s.smoke, nullptr);
  EXPECT_EQ(s.smoke->width, 128);
  EXPECT_EQ(s.smoke->height, 128);
  // The band is empty, the light off, the buffers cleared once.
  EXPECT_EQ(s.bandStart, 300);
  EXPECT_EQ(s.bandEnd, 0);
  EXPECT_EQ(s.lightLevel, 0);
  EXPECT_EQ(s.wobble, 0.0f);
  for (int i = 0; i < 400 * 300; i += 97) ASSERT_EQ(s.glow[i] | s.density[i], 0) << i;
  for (int r = 0; r < 300; ++r) ASSERT_EQ(s.rowOffsets[r], r * 400);
  // Object 0 baked: one colour (red 0, green 127, blue 127) on every face.
  ASSERT_NE(s.letters, nullptr);
  EXPECT_GE(s.letters->faceCount, 300u);
  EXPECT_LE(s.letters->faceCount, 4000u);
  for (uint32_t f = 0; f < s.letters->faceCount; ++f) ASSERT_EQ(s.letters->faces[f].colour, 0x007F7Fu);
  LLETRES_Close();
  EXPECT_TRUE(log.contains("Closing LLETRES DUNOR"));
  EXPECT_EQ(Blocks(), before);
  EXPECT_EQ(LLETRES_GetState()->background, nullptr);
  EXPECT_EQ(LLETRES_GetState()->glow, nullptr);
  EXPECT_EQ(LLETRES_GetState()->letters, nullptr);
}

// A failed start leaves nothing behind and says why.
void ExpectCleanFailure(const LogCapture& log, int64_t before, const std::string& what) {
  const LLETRES_State& s = *LLETRES_GetState();
  EXPECT_EQ(s.background, nullptr) << what;
  EXPECT_EQ(s.mask, nullptr) << what;
  EXPECT_EQ(s.smoke, nullptr) << what;
  EXPECT_EQ(s.density, nullptr) << what;
  EXPECT_EQ(s.glow, nullptr) << what;
  EXPECT_EQ(s.scene, nullptr) << what;
  EXPECT_EQ(Blocks(), before) << what;
  EXPECT_TRUE(log.contains("ERROR")) << what;
}

TEST_F(LetterSceneTest, EachMissingFileFailsTheStartCleanly) {
  for (int missing = 0; missing < 4; ++missing) {
    LetterRig rig(400, 300, 0, false);
    for (int k = 0; k < 4; ++k)
      if (k != missing) rig.CopyFile(kLetterFiles[k]);
    log.clear();
    int64_t before = Blocks();
    EXPECT_FALSE(LLETRES_Init()) << kLetterFiles[missing].name;
    ExpectCleanFailure(log, before, kLetterFiles[missing].name);
  }
}

TEST_F(LetterSceneTest, AModelWithoutObjectsFailsTheStartCleanly) {
  LetterRig rig(400, 300);
  std::string error;
  ASSERT_TRUE(T3DW_Save(T3DW_Scene{}, rig.dir.file("eng/eng.t3d"), &error)) << error;
  int64_t before = Blocks();
  EXPECT_FALSE(LLETRES_Init());
  ExpectCleanFailure(log, before, "no object 0");
  EXPECT_TRUE(log.contains("Could not get object 0"));
}

// Every memory request of the start up to the model's loading fails in turn
// (the pictures' readers and the scene's buffers): each failure ends the start
// with everything released. The model loader's own requests are its business.
TEST_F(LetterSceneTest, EveryFailingAllocationFailsTheStartCleanly) {
  int64_t requests = 0;
  {
    // How many requests come before the model: a start that stops at the missing model.
    LetterRig rig(400, 300, 0, false);
    for (int k = 0; k < 3; ++k) rig.CopyFile(kLetterFiles[k]);
    int64_t before = MEM_GetStatistics().totalBlocks;
    ASSERT_FALSE(LLETRES_Init());
    requests = MEM_GetStatistics().totalBlocks - before;
  }
  EXPECT_GT(requests, 8) << "the pictures and the buffers all ask for memory";
  LetterRig rig(400, 300);
  for (int32_t successes = 0; successes < requests; ++successes) {
    log.clear();
    int64_t before = Blocks();
    MEM_FailAfter(successes);
    bool started = LLETRES_Init();
    MEM_FailAfter(-1);
    EXPECT_FALSE(started) << successes;
    if (started) LLETRES_Close();
    ExpectCleanFailure(log, before, "allocation " + std::to_string(successes));
    if (HasFailure()) break;
  }
  ASSERT_TRUE(LLETRES_Init()) << "and with memory enough it starts";
  LLETRES_Close();
}

TEST_F(LetterSceneTest, RegistersTheTenPublicFunctionsInOrder) {
  LLETRES_Register();
  const char* names[] = {"Scene1", "Action1", "Layer1", "Layer2", "Layer3",
                         "Layer4", "Layer5", "Layer6", "Layer7", "Layer9"};
  const GUIO_Callback callbacks[] = {LLETRES_Scene1, LLETRES_Action1, LLETRES_Layer1, LLETRES_Layer2,
                                     LLETRES_Layer3, LLETRES_Layer4,  LLETRES_Layer5, LLETRES_Layer6,
                                     LLETRES_Layer7, LLETRES_Layer9};
  std::vector<std::string> added;
  for (const std::string& line : log.lines())
    if (line.find("Public Function[") != std::string::npos) added.push_back(line);
  ASSERT_EQ(added.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    std::string name = std::string("dunorLLETRES_") + names[i];
    EXPECT_NE(added[i].find("[" + name + "]"), std::string::npos) << added[i];
    const PublicFunction* found = GUIO_FindPublicFunction(name.c_str());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->callback, callbacks[i]) << name;
  }
  EXPECT_EQ(GUIO_FindPublicFunction("dunorLLETRES_Layer8")->callback, GUIO_FindPublicFunction("NOTHING")->callback);
  GUIO_Close();
}

// ---- The public functions' arithmetic.

struct BandCase {
  int width, height;
  float f;
  int32_t start, end, light;  // after Layer1(f)
};

class LetterLayer1 : public ::testing::TestWithParam<BandCase> {};

TEST_P(LetterLayer1, OpensTheBandFromTheMiddle) {
  const BandCase& c = GetParam();
  LetterScene scene(c.width, c.height);
  ASSERT_TRUE(scene.loaded);
  LLETRES_Layer1(c.f);
  EXPECT_EQ(scene.state->bandStart, c.start);
  EXPECT_EQ(scene.state->bandEnd, c.end);
  EXPECT_EQ(scene.state->lightLevel, c.light);
}

// Half heights 150 and 540: r = (half - 50 s) f truncated, s = 1 and 3.6 (the
// scale rule: the band's margin is 180 rows at 1920 x 1080).
INSTANTIATE_TEST_SUITE_P(Fractions, LetterLayer1,
                         ::testing::Values(BandCase{400, 300, 0.0f, 150, 150, 255},
                                           BandCase{400, 300, 1.0f, 50, 250, 0},
                                           BandCase{400, 300, 0.5f, 100, 200, 128},
                                           BandCase{400, 300, 0.333f, 117, 183, 171},
                                           BandCase{1920, 1080, 0.0f, 540, 540, 255},
                                           BandCase{1920, 1080, 1.0f, 180, 900, 0},
                                           BandCase{1920, 1080, 0.25f, 450, 630, 192}),
                         [](const auto& info) {
                           const BandCase& c = info.param;
                           return CaseName(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                                           CaseNumber(c.f));
                         });

TEST_F(LetterSceneTest, ActionAndLightLayersSetTheirValues) {
  LetterScene scene(400, 300);
  ASSERT_TRUE(scene.loaded);
  LLETRES_State& s = *scene.state;
  LLETRES_Layer3(0.5f);
  EXPECT_EQ(s.lightLevel, 127);  // 127.5 truncated
  LLETRES_Action1(0.0f);
  EXPECT_EQ(s.bandStart, 50);
  EXPECT_EQ(s.bandEnd, 250);
  EXPECT_EQ(s.lightLevel, 0);
  const std::pair<float, int32_t> pulses[] = {{0.0f, 0}, {0.5f, 128}, {0.25f, 90}, {1.0f, 0}};
  for (const auto& [f, level] : pulses) {
    LLETRES_Layer9(f);
    EXPECT_EQ(s.lightLevel, level) << f;
  }
  LLETRES_Layer3(1.0f);
  EXPECT_EQ(s.lightLevel, 255);
  LLETRES_Layer4(0.5f);
  EXPECT_FLOAT_EQ(s.wobble, 0.075f);
  LLETRES_Layer4(0.0f);
  EXPECT_EQ(s.wobble, 0.0f);
}

TEST_F(LetterSceneTest, LetterLayersPlaceTheWord) {
  LetterScene scene(400, 300);
  ASSERT_TRUE(scene.loaded);
  LLETRES_State& s = *scene.state;
  LLETRES_Layer5(0.25f);  // s = sin(pi / 2) = 1
  EXPECT_NEAR(s.xOffset, 200.0f, 1e-3f);
  EXPECT_NEAR(s.zOffset, -200.0f, 1e-3f);
  LLETRES_Layer7(0.5f);
  EXPECT_FLOAT_EQ(s.xOffset, 100.0f);
  EXPECT_FLOAT_EQ(s.zOffset, -100.0f);
  LLETRES_Layer6(0.5f);
  EXPECT_EQ(s.xOffset, 0.0f);
  EXPECT_EQ(s.zOffset, 0.0f);
}

// ---- Smoke.

TEST_F(LetterSceneTest, SmokeIsTheTextureThroughTheMaskInsideTheBand) {
  LetterScene scene(400, 300);
  ASSERT_TRUE(scene.loaded);
  LLETRES_State& s = *scene.state;
  // Edge values first: mask 0 gives 0 whatever the smoke, 255 x 255 gives 254.
  s.smoke->bits[0] = 255;
  s.smoke->bits[1] = 255;
  s.mask->bits[60 * 400 + 0] = 0;
  s.mask->bits[60 * 400 + 1] = 255;
  std::memset(s.density, 0xAB, 400 * 300);
  s.bandStart = 60;
  s.bandEnd = 190;
  const float f = 68.0f / 256.0f;  // t = 68: row 60 reads smoke row (60 + 68) & 127 = 0
  LLETRES_Smoke(f);
  EXPECT_EQ(s.density[60 * 400 + 0], 0);
  EXPECT_EQ(s.density[60 * 400 + 1], 254);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      uint8_t got = s.density[y * 400 + x];
      if (y < 60 || y >= 190) {
        ASSERT_EQ(got, 0xAB) << "outside the band at " << x << "," << y;
        continue;
      }
      int smoke = s.smoke->bits[((y + 68) % 128) * 128 + x % 128];
      int mask = s.mask->bits[y * 400 + x];
      ASSERT_EQ(got, smoke * mask / 256) << x << "," << y;
    }
}

TEST_F(LetterSceneTest, NothingHappensWhileTheBandIsEmpty) {
  LetterScene scene(400, 300);
  ASSERT_TRUE(scene.loaded);
  for (size_t i = 0; i < scene.rig.pixels.size(); ++i) scene.rig.pixels[i] = static_cast<uint32_t>(i * 2654435761u);
  std::vector<uint32_t> frame = scene.rig.pixels;
  std::vector<uint8_t> glow(scene.state->glow, scene.state->glow + 400 * 300);
  for (float f : {0.0f, 0.3f, 1.0f}) LLETRES_Scene1(f);
  EXPECT_EQ(scene.rig.pixels, frame) << "before Action1 the frame is untouched";
  EXPECT_EQ(0, std::memcmp(glow.data(), scene.state->glow, glow.size()));
  LLETRES_Layer1(0.0f);  // start = end: still empty
  LLETRES_Scene1(0.5f);
  EXPECT_EQ(scene.rig.pixels, frame);
}

// ---- Rays.

// A ray on a frame of clear air with a known mask under the light.
class LetterRay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scene.loaded);
    s = scene.state;
    std::memset(s->density, 0, 400 * 300);
    std::memset(s->glow, 7, 400 * 300);
    std::memset(s->mask->bits, 0, 400 * 300);
  }
  uint8_t Glow(int x, int y) const { return s->glow[y * 400 + x]; }
  uint8_t& Density(int x, int y) { return s->density[y * 400 + x]; }
  LogCapture log;
  LetterScene scene{400, 300};
  LLETRES_State* s = nullptr;
};

TEST_F(LetterRay, WithoutSmokeItWritesAQuarterOfTheMaskAtTheLight) {
  s->mask->bits[100 * 400 + 50] = 201;  // h = 0 + 50
  s->lightLevel = 0;
  LLETRES_Ray(50, 100, 60, 100);
  for (int x = 50; x < 60; ++x) EXPECT_EQ(Glow(x, 100), 50) << x;
  EXPECT_EQ(Glow(60, 100), 7) << "the target pixel is not written";
  EXPECT_EQ(Glow(49, 100), 7);
  s->lightLevel = 230;  // 230 + 50 is held at 255
  LLETRES_Ray(50, 100, 50, 90);
  for (int y = 100; y > 90; --y) EXPECT_EQ(Glow(50, y), 255) << y;
  EXPECT_EQ(Glow(50, 90), 7);
}

TEST_F(LetterRay, ARayToItsOwnStartWritesNothing) {
  s->lightLevel = 200;
  LLETRES_Ray(120, 80, 120, 80);
  for (int i = 0; i < 400 * 300; ++i) ASSERT_EQ(s->glow[i], 7);
}

TEST_F(LetterRay, SmokeNearTheLightGathersIntoTheRay) {
  // Densities 40 on the first five pixels, then 3: worked by hand from
  // h += (d - i) >> 2 while d > i, glow = min(d + h, 255).
  for (int x = 10; x < 15; ++x) Density(x, 20) = 40;
  for (int x = 15; x < 30; ++x) Density(x, 20) = 3;
  s->lightLevel = 5;
  LLETRES_Ray(10, 20, 30, 20);
  // i = 0..4: h = 5+10=15, +9=24, +9=33, +9=42, +9=51; glow = 40 + h.
  const int expected[] = {55, 64, 73, 82, 91};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Glow(10 + i, 20), expected[i]) << i;
  // From i = 5 on d = 3 <= i: h stays 51, glow = 54.
  for (int x = 15; x < 30; ++x) EXPECT_EQ(Glow(x, 20), 54) << x;
}

TEST_F(LetterRay, WalksSixteenSixteenStepsInEitherDirection) {
  s->lightLevel = 1;
  LLETRES_Ray(0, 0, 10, 5);  // n = 10, steps 1 and 1/2
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Glow(i, i / 2), 1) << i;
  EXPECT_EQ(Glow(10, 5), 7);
  std::memset(s->glow, 7, 400 * 300);
  LLETRES_Ray(10, 5, 0, 0);  // steps -1 and -1/2 from row 5: rows 5, 4.5, 4 ...
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Glow(10 - i, (10 - i) / 2), 1) << i;
  std::memset(s->glow, 7, 400 * 300);
  LLETRES_Ray(200, 100, 197, 110);  // n = 10 along y, x steps of -0.3 truncated to -19660/65536
  // The column walks from the middle of the start pixel: 200.5, 200.2, 199.9 ...
  const int xs[] = {200, 200, 199, 199, 199, 199, 198, 198, 198, 197};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Glow(xs[i], 100 + i), 1) << i;
}

// Rays from anywhere to anywhere, inside and outside the frame, against the plain walk.
TEST(LetterRays, MatchThePlainWalk) {
  struct Size {
    int width, height, pitch;
  };
  for (Size size : {Size{400, 300, 0}, Size{37, 23, 0}, Size{64, 48, 80}}) {
    LogCapture log;
    LetterScene scene(size.width, size.height, size.pitch);
    ASSERT_TRUE(scene.loaded);
    LLETRES_State& s = *scene.state;
    int pixels = s.pitch * s.height;
    std::mt19937 random(1234);
    for (int i = 0; i < pixels; ++i) s.density[i] = static_cast<uint8_t>(random() % 3 == 0 ? random() : random() % 40);
    for (int i = 0; i < s.width * s.height; ++i) s.mask->bits[i] = static_cast<uint8_t>(random());
    std::vector<uint8_t> start(s.glow, s.glow + pixels);
    for (int ray = 0; ray < 3000; ++ray) {
      int spread = ray % 3 == 0 ? 3 : 1;  // a third start or end outside the frame
      auto coordinate = [&](int side) {
        return static_cast<int32_t>(random() % (spread * side + 1)) - (spread - 1) * side / 2;
      };
      int32_t x0 = coordinate(s.width), y0 = coordinate(s.height), x1 = coordinate(s.width),
              y1 = coordinate(s.height);
      const int32_t levels[] = {0, 30, 200, 255, -40};
      s.lightLevel = levels[ray % 5];
      std::memcpy(s.glow, start.data(), pixels);
      LLETRES_RayPlain(x0, y0, x1, y1);
      std::vector<uint8_t> expected(s.glow, s.glow + pixels);
      std::memcpy(s.glow, start.data(), pixels);
      LLETRES_Ray(x0, y0, x1, y1);
      ASSERT_EQ(0, std::memcmp(s.glow, expected.data(), pixels))
          << size.width << "x" << size.height << " ray " << x0 << "," << y0 << " -> " << x1 << "," << y1
          << " level " << s.lightLevel;
    }
  }
}

// ---- Light and blend.

TEST_F(LetterSceneTest, SceneOneBrightensTheBackgroundByTheGlowInsideTheBand) {
  LetterScene scene(400, 300);
  ASSERT_TRUE(scene.loaded);
  LLETRES_State& s = *scene.state;
  scene.rig.Fill(0x12345678);
  LLETRES_Action1(0.0f);
  LLETRES_Scene1(0.3f);
  const uint32_t* background = reinterpret_cast<const uint32_t*>(s.background->bits);
  int lit = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      int g = s.glow[y * 400 + x];
      if (y < 50 || y >= 250) {
        ASSERT_EQ(g, 0) << "no ray leaves the band: " << x << "," << y;
      }
      uint32_t b = background[y * 400 + x], expected = b & 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        uint32_t c = (b >> shift) & 0xFF;
        expected |= (c + (255 - c) * g / 256) << shift;
      }
      ASSERT_EQ(scene.rig.At(x, y), expected) << x << "," << y;
      lit += g > 0;
    }
  EXPECT_GT(lit, 400 * 150) << "the rays reach most of the band";
  // The rays stop one step before their targets: the last column gets none.
  for (int y = 51; y < 249; ++y) EXPECT_EQ(s.glow[y * 400 + 399], 0) << y;
}

// The blend the light uses, against its formula for every colour byte and glow,
// in place and between buffers: c + (255 - c) g / 256 per colour byte, the top byte kept.
TEST(LetterBlend, BrightensEveryByteByItsFormula) {
  std::vector<uint32_t> source, target(256 * 256);
  std::vector<uint8_t> glow;
  for (uint32_t g = 0; g < 256; ++g)
    for (uint32_t v = 0; v < 256; ++v) {
      source.push_back(((v ^ 0x5A) << 24) | (v << 16) | ((255 - v) << 8) | ((v * 7) & 0xFF));
      glow.push_back(static_cast<uint8_t>(g));
    }
  GLOW_Blend(target.data(), source.data(), glow.data(), static_cast<int32_t>(source.size()));
  for (size_t i = 0; i < source.size(); ++i) {
    uint32_t p = source[i], g = glow[i], expected = p & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
      uint32_t c = (p >> shift) & 0xFF;
      expected |= (c + (255 - c) * g / 256) << shift;
    }
    ASSERT_EQ(target[i], expected) << i;
  }
  std::vector<uint32_t> same = source;
  GLOW_Blend(same.data(), same.data(), glow.data(), static_cast<int32_t>(same.size()));
  EXPECT_EQ(same, target);
}

// The light's rays over the scene's own smoke, against every ray walked plainly.
TEST_F(LetterSceneTest, TheLightMatchesItsRaysWalkedPlainly) {
  LetterScene scene(400, 300);
  ASSERT_TRUE(scene.loaded);
  LLETRES_State& s = *scene.state;
  struct Case {
    float f;
    int32_t level, start, end;
  };
  for (Case c : {Case{0.1f, 0, 50, 250}, Case{0.3f, 0, 50, 250}, Case{0.55f, 90, 120, 180}, Case{0.8f, 255, 50, 250},
                 Case{0.95f, 20, 0, 300}}) {
    s.bandStart = c.start;
    s.bandEnd = c.end;
    s.lightLevel = c.level;
    LLETRES_Smoke(c.f);
    int32_t cx = static_cast<int32_t>(std::sin(6.283242f * c.f) * 190.0f + 200.0f), cy = 130;
    std::vector<uint8_t> before(s.glow, s.glow + 400 * 300);
    for (int x = 0; x < 400; ++x) {
      LLETRES_RayPlain(cx, cy, x, c.start);
      LLETRES_RayPlain(cx, cy, x, c.end - 1);
    }
    for (int y = c.start; y < c.end; ++y) {
      LLETRES_RayPlain(cx, cy, 0, y);
      LLETRES_RayPlain(cx, cy, 399, y);
    }
    std::vector<uint8_t> expected(s.glow, s.glow + 400 * 300);
    std::memcpy(s.glow, before.data(), before.size());
    LLETRES_Light(cx, cy);
    EXPECT_EQ(0, std::memcmp(s.glow, expected.data(), expected.size())) << c.f;
  }
}

TEST_F(LetterSceneTest, TheLightSwingsAcrossTheFrame) {
  LetterScene scene(400, 300);
  ASSERT_TRUE(scene.loaded);
  LLETRES_State& s = *scene.state;
  // Full light: every ray saturates, and the light's own pixel is the one every ray starts from.
  for (float f : {0.0f, 0.25f, 0.75f}) {
    std::memset(s.glow, 0, 400 * 300);
    LLETRES_Action1(0.0f);
    s.lightLevel = 255;
    LLETRES_Scene1(f);
    int cx = static_cast<int>(std::sin(6.283242f * f) * 190.0f + 200.0f);
    EXPECT_EQ(s.glow[130 * 400 + cx], 255) << f;
    // The light's column below it is lit all the way down to the band's last row but one.
    for (int y = 131; y < 249; ++y) ASSERT_EQ(s.glow[y * 400 + cx], 255) << f << " row " << y;
  }
}

TEST_F(LetterSceneTest, TheFastLightIsThePlainOneAtEverySize) {
  // The rays in fans and the vector blend against every ray walked plainly in
  // its order and the plain blend: the same glow and the same frame, with the
  // light swinging across the frame and the band open or opening.
  for (auto [w, h] : {std::pair{400, 300}, std::pair{1920, 1080}, std::pair{333, 517}}) {
    LetterScene scene(w, h);
    ASSERT_TRUE(scene.loaded);
    LLETRES_State& s = *scene.state;
    size_t pixels = static_cast<size_t>(w) * h;
    for (float f : {0.0f, 0.3f, 0.61f, 0.9f}) {
      if (f < 0.5f)
        LLETRES_Action1(0.0f);
      else
        LLETRES_Layer1(f);
      s.lightLevel = static_cast<int32_t>(f * 100.0f);
      LLETRES_Smoke(f);
      std::vector<uint8_t> glow(s.glow, s.glow + pixels);
      int32_t cx = static_cast<int32_t>(f * static_cast<float>(w)), cy = h / 2 - SCALE_Size(20, SCALE_FactorOf(w, h));
      LLETRES_Light(cx, cy);
      std::vector<uint8_t> fastGlow(s.glow, s.glow + pixels);
      std::vector<uint32_t> fastFrame = scene.rig.pixels;
      std::memcpy(s.glow, glow.data(), pixels);
      LLETRES_LightPlain(cx, cy);
      ASSERT_EQ(std::vector<uint8_t>(s.glow, s.glow + pixels), fastGlow) << w << "x" << h << " at " << f;
      ASSERT_EQ(scene.rig.pixels, fastFrame) << w << "x" << h << " at " << f;
    }
  }
}

// ---- Black bars.

struct BarsCase {
  const char* name;
  int width, height, pitch;
  int32_t start, end;
};

class LetterBars : public ::testing::TestWithParam<BarsCase> {};

TEST_P(LetterBars, BlackenAroundTheBandAndNothingElse) {
  const BarsCase& c = GetParam();
  LogCapture log;
  LetterScene scene(c.width, c.height, c.pitch);
  ASSERT_TRUE(scene.loaded);
  scene.rig.Fill(0xA0C0E0F0u);
  scene.state->bandStart = c.start;
  scene.state->bandEnd = c.end;
  LLETRES_Layer2(0.0f);
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < scene.rig.pitch; ++x) {
      uint32_t p = scene.rig.pixels[static_cast<size_t>(y) * scene.rig.pitch + x];
      // The bars cover 3 rows of the band's edge and the outer column, times s (at least 1).
      float s = SCALE_FactorOf(c.width, c.height);
      int overlap = SCALE_Size(3, s), edge = SCALE_Size(1, s);
      bool bar = y < c.start + overlap || y >= c.end - overlap || x < edge || x >= c.width - edge;
      if (x >= c.width) bar = false;  // padding of the rows is not the frame's
      ASSERT_EQ(p, bar ? 0u : 0xA0C0E0F0u) << c.name << " " << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Bands, LetterBars,
                         ::testing::Values(BarsCase{"Action1", 400, 300, 0, 50, 250},
                                           BarsCase{"HalfOpen", 400, 300, 0, 100, 200},
                                           BarsCase{"Closed", 400, 300, 0, 150, 150},
                                           BarsCase{"EmptyAtStart", 400, 300, 0, 300, 0},
                                           BarsCase{"FullHd", 1920, 1080, 0, 180, 900},
                                           BarsCase{"PaddedRows", 64, 48, 80, 10, 30},
                                           BarsCase{"BeyondTheFrame", 64, 48, 0, -20, 90}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The letter passes.

struct PassCase {
  int pass;
  float angleScale;  // degrees per unit of a + wobble
  float tx, ty, tz;  // before the offsets
};

TEST_F(LetterSceneTest, PassMatricesFollowThePassTable) {
  LetterScene scene(400, 300);
  ASSERT_TRUE(scene.loaded);
  LLETRES_State& s = *scene.state;
  const PassCase passes[] = {{0, 286.4763f, 180, 0, -150}, {1, -286.4763f, 180, 200, -150}, {2, 229.18105f, 100, 250, -100}};
  struct Pose {
    float a, wobble, x, z;
  };
  for (Pose pose : {Pose{0, 0, 0, 0}, Pose{0.3f, 0.05f, 0, 0}, Pose{0.8f, -0.02f, 120, -120}}) {
    s.wobble = pose.wobble;
    s.xOffset = pose.x;
    s.zOffset = pose.z;
    for (const PassCase& p : passes) {
      Matrix got, view, r, t, tr, expected;
      LLETRES_PassMatrix(p.pass, pose.a, &got);
      CameraLookAt(&view, Vector{0, 500, 0}, Vector{0, 0, 0}, 0);
      MatrixRotation(&r, 0, (pose.a + pose.wobble) * p.angleScale, 0);
      MatrixTranslation(&t, pose.x + p.tx, p.ty, pose.z + p.tz);
      MatrixMultiply(&tr, t, r);
      MatrixMultiply(&expected, view, tr);
      for (int k = 0; k < 12; ++k) EXPECT_NEAR(got.m[k], expected.m[k], 1e-4f) << p.pass << " " << k;
      // Seen from (0, 500, 0) looking down: camera x = world x, camera y = world z,
      // depth = 500 - world y; the object's origin sits at its pass's place.
      Vector origin{0, 0, 0}, moved;
      TransformPoint(&moved, origin, got);
      EXPECT_NEAR(moved.x, pose.x + p.tx, 1e-2f);
      EXPECT_NEAR(moved.y, pose.z + p.tz, 1e-2f);
      EXPECT_NEAR(moved.z, 500 - p.ty, 1e-2f);
    }
  }
}

TEST_F(LetterSceneTest, DrawingTheLettersLeavesThePassThreeRenderState) {
  LetterScene scene(400, 300);
  ASSERT_TRUE(scene.loaded);
  scene.rig.Fill(0);
  const float a = 0.37f;
  LLETRES_DrawLetters(a);
  EXPECT_EQ(RENDER_Shade, RENDER_ShadeShiny);
  // Blue, green, red of (red 0, green 127, blue 127) and ambient (0, 32, 32).
  EXPECT_EQ(RENDER_Highlight[0], 127);
  EXPECT_EQ(RENDER_Highlight[1], 127);
  EXPECT_EQ(RENDER_Highlight[2], 0);
  EXPECT_EQ(RENDER_Ambient[0], 32);
  EXPECT_EQ(RENDER_Ambient[1], 32);
  EXPECT_EQ(RENDER_Ambient[2], 0);
  Vector light{std::sin(5 * a), std::cos(8 * a), std::sin(6 * a) * std::cos(3 * a)};
  float length = std::sqrt(light.x * light.x + light.y * light.y + light.z * light.z);
  EXPECT_NEAR(RENDER_LightDir.x, light.x / length, 1e-5f);
  EXPECT_NEAR(RENDER_LightDir.y, light.y / length, 1e-5f);
  EXPECT_NEAR(RENDER_LightDir.z, light.z / length, 1e-5f);
  // Cyan letters: no red beyond the ambient of the half-transparent passes.
  int drawn = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      uint32_t p = scene.rig.At(x, y);
      if (p == 0) continue;
      ++drawn;
      ASSERT_LE((p >> 16) & 0xFF, 32u) << x << "," << y;
    }
  EXPECT_GT(drawn, 3000);
}

TEST_F(LetterSceneTest, ThePassesLandWhereTheirPlacesProject) {
  LetterScene scene(400, 300);
  ASSERT_TRUE(scene.loaded);
  // Screen position of each pass's centre with the engine's 75-degree view:
  // x = 200 + k X / Z, y = 149.5 - k Y / Z, k = 400 / (2 tan 37.5 degrees).
  const float k = 260.6419f;
  struct Place {
    float x, y, z;
  };
  // The word lies 1500 units below its model's origin (eng.t3d), so each
  // pass's place is 1500 units farther than the pass's own distance (500,
  // 300 and 250 from the camera): the three copies turn near the middle.
  const Place places[] = {{180, -150, 2000}, {180, -150, 1800}, {100, -100, 1750}};
  for (int pass = 0; pass < 3; ++pass) {
    float sx = 200 + k * places[pass].x / places[pass].z, sy = 149.5f - k * places[pass].y / places[pass].z;
    // The word drawn alone with this pass's matrix.
    scene.rig.Fill(0);
    RENDER_Shade = RENDER_ShadeDiffuse;
    RENDER_LightDir = Vector{0, 1, 0};
    for (int c = 0; c < 3; ++c) RENDER_Ambient[c] = 32;
    TW3D_BufferZOrder& zorder = scene.rig.zorder;
    zorder.Reset();
    Matrix m;
    LLETRES_PassMatrix(pass, 0.0f, &m);
    FrustumToObjectSpace(&scene.rig.clipper.planeSet, m);
    RENDER_Object(0, m, *scene.state->letters, 3, 2, 1, 0, 0);
    zorder.Flush();
    int lo = 1 << 30, hi = -1, top = 1 << 30, bottom = -1;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x)
        if (scene.rig.At(x, y) != 0) {
          lo = std::min(lo, x), hi = std::max(hi, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
    ASSERT_GE(hi, 0) << pass;
    // At a = 0 the word lies unturned: its box is centred on the place (clipped at the frame's edges).
    if (hi < 399) {
      EXPECT_NEAR((lo + hi) / 2.0f, sx, 3) << pass;
    }
    if (bottom < 299) {
      EXPECT_NEAR((top + bottom) / 2.0f, sy, 3) << pass;
    }
    EXPECT_LE(lo, sx);
    EXPECT_LE(top, sy);
    EXPECT_NEAR(sx, 200, 30) << pass;
    EXPECT_NEAR(sy, 150, 30) << pass;
    EXPECT_GT(top, 50) << pass << ": inside the band";
    EXPECT_LT(bottom, 250) << pass << ": inside the band";
  }
}

// ---- Frame sizes.

struct SizeCase {
  const char* name;
  int width, height, pitch;
};

class LetterSizes : public ::testing::TestWithParam<SizeCase> {};

// The whole scene at several frame sizes: pictures resampled to the frame,
// every buffer within bounds (the sanitizer build checks each access).
TEST_P(LetterSizes, PlaysAtAnyFrameSize) {
  const SizeCase& c = GetParam();
  LogCapture log;
  LetterScene scene(c.width, c.height, c.pitch);
  ASSERT_TRUE(scene.loaded);
  LLETRES_State& s = *scene.state;
  EXPECT_EQ(s.background->width, c.width);
  EXPECT_EQ(s.mask->height, c.height);
  if (c.width != 400) {
    EXPECT_TRUE(log.contains("Resampling fons\\fons1_wide.jpg"));  // the wide picture, made for large frames
  }
  scene.rig.Fill(0x55555555u);
  LLETRES_Action1(0.0f);
  for (float f : {0.0f, 0.2f, 0.5f, 0.9f}) {
    LLETRES_Layer1(f);
    LLETRES_Scene1(f);
    LLETRES_Layer2(f);
    LLETRES_Layer5(f);
    LLETRES_Layer9(f);
    LLETRES_Scene1(f);
    LLETRES_Layer6(f);
    LLETRES_Layer7(f);
  }
  // A band over the whole frame and the light at its corners and beyond.
  s.bandStart = 0;
  s.bandEnd = c.height;
  for (int32_t cx : {-100000, 0, c.width - 1, 100000})
    for (int32_t cy : {-5, c.height, 70000}) LLETRES_Light(cx, cy);
  int lit = 0;
  for (int y = 0; y < c.height; ++y)
    for (int x = c.width; x < scene.rig.pitch; ++x)
      ASSERT_EQ(scene.rig.pixels[static_cast<size_t>(y) * scene.rig.pitch + x], 0x55555555u) << "padding";
  for (int i = 0; i < s.pitch * s.height; ++i) lit += s.glow[i] > 0;
  EXPECT_GT(lit, 0);
}

INSTANTIATE_TEST_SUITE_P(Frames, LetterSizes,
                         ::testing::Values(SizeCase{"Frame400x300", 400, 300, 0},
                                           SizeCase{"Frame1920x1080", 1920, 1080, 0},
                                           SizeCase{"Tall", 300, 1400, 0}, SizeCase{"Tiny", 16, 12, 0},
                                           SizeCase{"Padded", 320, 240, 352}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LetterSceneTest, AFrameOfAnotherSizeIsLeftAlone) {
  LetterScene scene(400, 300);
  ASSERT_TRUE(scene.loaded);
  LLETRES_Action1(0.0f);
  std::vector<uint32_t> other(200 * 100, 0x01020304u);
  View* view = VIEW_Create(200, 100, 100, 50, 200, other.data());
  VIEW_SetCurrent(view);
  LLETRES_Scene1(0.5f);
  EXPECT_EQ(other, std::vector<uint32_t>(200 * 100, 0x01020304u));
  EXPECT_TRUE(log.contains("the scene was made for 400x300"));
  VIEW_Free(view);
  VIEW_SetCurrent(scene.rig.view);
}

}  // namespace
