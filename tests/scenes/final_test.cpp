// FINAL cubes scene: start-up (log, view, face colours, failures that leave
// nothing allocated), the background copy, the static pose at f = 0, the
// wrap of later fractions, boxes that never write the Z view, and letters
// drawn over the boxes.
#include "scenes/final_local.h"
#include "guio/timeline.h"
#include "image/image.h"
#include "render/view3d.h"
#include "render/zview.h"
#include "runtime/mem.h"
#include "scene3d/t3d.h"
#include "scenes/frame_picture.h"
#include "tests/scenes/cubes_rig.h"
#include "video/misc.h"
#include "tests/support/public_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The frame after the background and the 3D content at fraction f.
std::vector<uint32_t> Picture(CubesRig& rig, float f) {
  // The order matters: the background covers what the previous picture left, then the cubes are
  // drawn on it. Without it, two pictures of one fraction could differ.
  FINAL_Scene(0.0f);
  FINAL_Cubs(f);
  return rig.Pixels();
}

size_t Differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  size_t count = 0;
  // Both pictures must have the same size, as only the first one's length bounds the loop.
  for (size_t i = 0; i < a.size(); ++i) count += a[i] != b[i];
  return count;
}

bool DepthClear() {
  // Zero is the cleared depth, so a single non-zero value means that something wrote the Z view.
  for (int32_t i = 0; i < GBLZ_Width * GBLZ_Height; ++i)
    if (GBLZ_Bits[i] != 0.0f) return false;
  return true;
}

// The camera matrix of the scene at a frame, as dunorFINAL_Cubs makes it.
Matrix Camera(float frame) {
  Matrix v;
  // Needs a successful FINAL_Init first; FINAL_GetScene returns null after a failed one.
  FINAL_GetScene()->GetCameraMatrix(&v, 0, frame, 2);
  return v;
}

class FinalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Counted before the rig exists and compared after it is gone, so the rig's own memory cancels
    // out and a difference belongs to the scene.
    before = MEM_GetStatistics();
    rig = std::make_unique<CubesRig>(400, 300);
    ASSERT_TRUE(FINAL_Init());
  }
  void TearDown() override {
    // The scene closes while the rig still lives, because the closing message is read from the
    // rig's log.
    FINAL_Close();
    EXPECT_TRUE(rig->log.contains("Closing LLETRES FINAL"));
    rig.reset();
    EXPECT_EQ(MEM_GetStatistics().currentBlocks, before.currentBlocks);
  }
  MEM_Statistics before{};
  std::unique_ptr<CubesRig> rig;
};

}  // namespace

TEST_F(FinalTest, StartPaintsTheFacesAndMakesASeventyDegreeView) {
  EXPECT_TRUE(rig->log.contains("Initializing LLETRES FINAL"));
  EXPECT_TRUE(rig->log.contains("FOV: 70.000000"));
  EXPECT_TRUE(rig->log.boxes().empty());
  T3DScene* scene = FINAL_GetScene();
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->GetFrames(), 600);
  const std::pair<const char*, uint32_t> colours[] = {{"BoxD", 0x007F7F}, {"BoxU", 0x008F8F}, {"BoxN", 0x00FFFF},
                                                      {"BoxO", 0x00AFAF}, {"BoxR", 0x005F5F}, {"D", 0},
                                                      {"U", 0},           {"N", 0},           {"O", 0},
                                                      {"R", 0}};
  for (const auto& [name, colour] : colours) {
    T3DObject* object = scene->GetObject(name);
    ASSERT_NE(object, nullptr) << name;
    // An object without faces would pass the colour loop without checking anything.
    ASSERT_GT(object->faceCount, 0u);
    for (uint32_t f = 0; f < object->faceCount; ++f) ASSERT_EQ(object->faces[f].colour, colour) << name;
  }
}

TEST_F(FinalTest, RegistersItsTwoFunctionsInOrder) {
  // The names are read before GUIO_Close, with "NOTHING" standing ahead of the scene's two.
  GUIO_Init();
  FINAL_Register();
  std::vector<std::string> names = RegisteredPublicNames();
  GUIO_Close();
  EXPECT_EQ(names, (std::vector<std::string>{"NOTHING", "dunorFINAL_Scene", "dunorFINAL_Cubs"}));
}

TEST_F(FinalTest, SceneCopiesTheBackgroundOverTheWholeFrame) {
  // A flat colour first, so that a pixel the copy misses stands out. The non-zero fraction shows
  // that the copy isn't limited to the start.
  rig->Fill(0x00123456);
  FINAL_Scene(0.4f);
  TImage* background = IMAGE_Load("fons\\fons2.jpg", 32, false);
  ASSERT_NE(background, nullptr);
  ASSERT_EQ(background->width, 400);
  std::vector<uint32_t> expected(reinterpret_cast<uint32_t*>(background->bits),
                                 reinterpret_cast<uint32_t*>(background->bits) + 400 * 300);
  IMAGE_Free(background);
  EXPECT_EQ(rig->Pixels(), expected);
}

TEST_F(FinalTest, FrameZeroIsTheStaticPoseWhateverTheTracksSay) {
  // Both reference pictures are taken before the scene file is overwritten below.
  std::vector<uint32_t> rest = Picture(*rig, 0.0f);
  std::vector<uint32_t> moving = Picture(*rig, 0.1f);
  FINAL_Close();
  // Every track moved far away: frame 0 still shows the stored pose.
  T3DW_Scene scene = CubesRig::Scene();
  for (T3DW_Object& o : scene.objects)
    for (T3DW_Key& key : o.positionTrack) key.value[2] += 5000.0f;
  for (T3DW_Key& key : scene.cameras[0].positionTrack) key.value[0] += 3000.0f;
  // The file is read by FINAL_Init, so the changed scene takes effect only through the close
  // before and the new start after this write.
  rig->WriteScene(scene);
  ASSERT_TRUE(FINAL_Init());
  EXPECT_EQ(Picture(*rig, 0.0f), rest);
  EXPECT_GT(Differences(Picture(*rig, 0.1f), moving), 1000u);
  // A fraction just above 0 already follows the (unchanged) tracks of the real
  // scene, which start at the stored pose.
  EXPECT_GT(Differences(rest, moving), 1000u);
}

TEST_F(FinalTest, FractionsOfOneAndMoreWrapByTheFrameCount) {
  struct Case {
    float f, same;
  };
  // These fractions are exact in binary, so the wrapped frames match exactly: 1.25 × 600 = 750,
  // less 600 is 150, the same as 0.25 × 600. For 2.25 it is 1350, less two rounds of 600.
  for (const Case c : {Case{1.25f, 0.25f}, Case{2.25f, 0.25f}, Case{1.5f, 0.5f}, Case{1.875f, 0.875f}}) {
    std::vector<uint32_t> wrapped = Picture(*rig, c.f);
    EXPECT_EQ(wrapped, Picture(*rig, c.same)) << c.f;
  }
  // Guards the comparisons above: if all fractions gave one picture, they would pass without any
  // wrapping.
  EXPECT_GT(Differences(Picture(*rig, 0.25f), Picture(*rig, 0.5f)), 1000u);
}

TEST_F(FinalTest, BoxesAverageWithTheFrameAndNeverWriteTheZView) {
  const char* boxes[] = {"BoxD", "BoxU", "BoxN", "BoxO", "BoxR"};
  FINAL_Cubs(0.0f);  // makes the scene's 3D view current
  for (float frame : {0.0f, 200.0f, 450.0f}) {
    for (const char* box : boxes) {
      SCOPED_TRACE(box);
      std::vector<uint32_t> over[2];
      // The same box is drawn over two different grounds. An opaque box would give equal pixels on
      // both; an averaged one keeps part of the ground and must differ.
      const uint32_t grounds[2] = {0x00402010, 0x0020A0F0};
      for (int g = 0; g < 2; ++g) {
        rig->Fill(grounds[g]);
        // Cleared before each box, so a depth found afterwards can only come from this box, and no
        // earlier depth can hide it.
        MISC_Fill32(reinterpret_cast<uint32_t*>(GBLZ_Bits), 0, 400 * 300);
        FINAL_DrawBox(box, Camera(frame), frame);
        over[g] = rig->Pixels();
        EXPECT_TRUE(DepthClear());
      }
      // Where the box is drawn the frame shows through: another ground, another pixel.
      size_t covered = 0;
      for (size_t i = 0; i < over[0].size(); ++i) {
        // A pixel that still has the ground's colour counts as not covered. The minimum of 100
        // covered pixels below keeps the test from passing on a box that was never drawn.
        if (over[0][i] == grounds[0]) continue;
        ++covered;
        ASSERT_NE(over[0][i], over[1][i]) << "pixel " << i;
      }
      EXPECT_GT(covered, 100u);
    }
  }
}

TEST_F(FinalTest, LettersAreDrawnOverTheBoxesWherePresentAndOnlyThere) {
  for (float f : {0.0f, 0.5f, 0.9f}) {
    // The scene has 600 frames, so the three fractions are frames 0, 300 and 540.
    const float frame = 600.0f * f;
    std::vector<uint32_t> full = Picture(*rig, f);
    // The letters alone over the background, with the Z view they leave.
    FINAL_Scene(0.0f);
    // With the Z view cleared and only letters drawn, a depth above 0 marks exactly the pixels
    // where a letter was written.
    MISC_Fill32(reinterpret_cast<uint32_t*>(GBLZ_Bits), 0, 400 * 300);
    for (const char* letter : {"D", "U", "N", "O", "R"}) FINAL_DrawLetter(letter, Camera(frame), frame);
    std::vector<uint32_t> letters = rig->Pixels();
    // Copied now, because the later steps go on drawing with the same Z view current.
    std::vector<float> depth(GBLZ_Bits, GBLZ_Bits + 400 * 300);
    // The boxes alone over the background.
    FINAL_Scene(0.0f);
    for (const char* box : {"BoxD", "BoxU", "BoxN", "BoxO", "BoxR"}) FINAL_DrawBox(box, Camera(frame), frame);
    std::vector<uint32_t> boxes = rig->Pixels();
    FINAL_Scene(0.0f);
    std::vector<uint32_t> background = rig->Pixels();
    size_t letterPixels = 0, overBoxes = 0;
    for (size_t i = 0; i < full.size(); ++i) {
      if (depth[i] > 0.0f) {
        ++letterPixels;
        overBoxes += boxes[i] != background[i];
        // A letter's pixel must be the same with and without boxes, so no box colour is mixed into
        // it; elsewhere the full picture must equal the one with boxes alone.
        ASSERT_EQ(full[i], letters[i]) << "pixel " << i << " at f " << f;
      } else {
        ASSERT_EQ(full[i], boxes[i]) << "pixel " << i << " at f " << f;
      }
    }
    EXPECT_GT(letterPixels, 500u) << f;
    if (f == 0.0f) {
      // At rest each letter pixel must also be a box pixel. At the other fractions the letters
      // have left, so no such count is required.
      EXPECT_EQ(overBoxes, letterPixels);  // resting inside their boxes
    }
  }
}

TEST(FinalStartTest, DrawsAtAnyFrameSize) {
  // One frame is larger and one smaller than 400 x 300; both must take the wide picture and
  // resample it.
  for (auto [w, h] : {std::pair{1920, 1080}, std::pair{320, 200}}) {
    CubesRig rig(w, h);
    ASSERT_TRUE(FINAL_Init());
    EXPECT_TRUE(rig.log.contains("Resampling fons\\fons2_wide.jpg"));  // the wide picture
    FINAL_Scene(0.0f);
    std::vector<uint32_t> background = rig.Pixels();
    FINAL_Cubs(0.0f);
    std::vector<uint32_t> row = rig.Pixels();
    size_t changed = Differences(row, background);
    // More than a tenth of the frame must change, 207360 pixels at 1920 x 1080, while the top left
    // corner stays background.
    EXPECT_GT(changed, size_t(w) * h / 10);
    EXPECT_EQ(row[0], background[0]);
    FINAL_Close();
    EXPECT_TRUE(rig.log.boxes().empty());
  }
}

namespace {

struct BadStart {
  const char* what;
  const char* drop;   // object to take out of the scene, or null
  bool noCamera;
  bool noScene, noPicture;
  const char* error;  // in the last error box
  size_t errors;      // the scene's own (1), or the file layer's and the loader's (2)
};

const BadStart kBadStarts[] = {
    {"no BoxD", "BoxD", false, false, false, "Object BoxD not found in cubs\\dun.t3d", 1},
    {"no BoxO", "BoxO", false, false, false, "Object BoxO not found", 1},
    {"no letter U", "U", false, false, false, "Object U not found", 1},
    {"no letter R", "R", false, false, false, "Object R not found", 1},
    {"no camera", nullptr, true, false, false, "cubs\\dun.t3d has no camera", 1},
    {"no scene file", nullptr, false, true, false, "Could not load T3D file: cubs\\dun.t3d", 2},
    {"no picture", nullptr, false, false, true, "Can't load fons\\fons2.jpg", 2},
};

class FinalBadStartTest : public ::testing::TestWithParam<BadStart> {};

}  // namespace

TEST_P(FinalBadStartTest, FailsWithOneErrorAndNothingTaken) {
  const BadStart& c = GetParam();
  MEM_Statistics before = MEM_GetStatistics();
  {
    // Created without data files, so that each case writes just those which should be there.
    CubesRig rig(400, 300, false);
    T3DW_Scene scene = CubesRig::Scene();
    // Takes the object out of this test's own copy; the shared scene stays complete for other
    // tests.
    if (c.drop)
      scene.objects.erase(std::remove_if(scene.objects.begin(), scene.objects.end(),
                                         [&](const T3DW_Object& o) { return o.name == c.drop; }),
                          scene.objects.end());
    if (c.noCamera) scene.cameras.clear();
    if (!c.noScene) rig.WriteScene(scene);
    if (!c.noPicture) rig.WriteBackdrop();
    rig.log.clear();
    EXPECT_FALSE(FINAL_Init());
    EXPECT_EQ(FINAL_GetScene(), nullptr);
    // Stops the test on a wrong count, since reading the last box of an empty list would be
    // undefined. The last box is the one compared, because in the two-error cases the file layer
    // reports before the loader.
    ASSERT_EQ(rig.log.boxes().size(), c.errors) << rig.log.text();
    EXPECT_NE(rig.log.boxes().back().text.find(c.error), std::string::npos) << rig.log.boxes().back().text;
    FINAL_Scene(0.0f);  // both do nothing
    FINAL_Cubs(0.5f);
  }
  // Checked outside the inner block, when the rig has been destroyed and has given back its own
  // memory.
  EXPECT_EQ(MEM_GetStatistics().currentBlocks, before.currentBlocks);
}

INSTANTIATE_TEST_SUITE_P(Data, FinalBadStartTest, ::testing::ValuesIn(kBadStarts), [](const auto& info) {
  std::string name = info.param.what;
  // Test names may hold only letters, digits and underscores, so "no BoxD" becomes "no_BoxD". The
  // cast keeps isalnum's argument in its valid range.
  for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
});
