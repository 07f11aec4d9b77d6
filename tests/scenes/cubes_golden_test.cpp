// Golden pictures of the two cubes scenes at 400 x 300 on the production's
// data: the closing flight at a few fractions, and the soft-body letters
// driven by a scripted clock (resting, fallen, turning, boxes sliding out).
// TAVOLEN_UPDATE_GOLDEN=1 writes them; look at every one before committing.
#include "scenes/final.h"
#include "scenes/physics.h"
#include "guio/timeline.h"
#include "tests/scenes/cubes_rig.h"
#include "tests/support/golden.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

struct FinalCase {
  const char* name;
  float f;
};

class FinalGoldenTest : public ::testing::TestWithParam<FinalCase> {};

// The physics script: what happens at frame i (25 ms apart) before it is drawn.
using Script = std::function<void(int frame)>;

struct PhysicsCase {
  const char* name;
  int frames;  // the picture is frame `frames`
  Script script;
};

class PhysicsGoldenTest : public ::testing::TestWithParam<PhysicsCase> {};

}  // namespace

TEST_P(FinalGoldenTest, MatchesTheGoldenPicture) {
  CubesRig rig(400, 300);
  ASSERT_TRUE(FINAL_Init());
  FINAL_Scene(0.0f);
  FINAL_Cubs(GetParam().f);
  std::string problem = GOLDEN_Check(std::string("scenes/") + GetParam().name, rig.Pixels().data(), 400, 300, 400);
  EXPECT_EQ(problem, "");
  FINAL_Close();
}

TEST_P(PhysicsGoldenTest, MatchesTheGoldenPicture) {
  CubesRig rig(400, 300);
  ASSERT_TRUE(PHYSICS_Init());
  for (int i = 0; i <= GetParam().frames; ++i) {
    CubesRig::tick = 10000 + 25u * i;
    GUIO_Seconds = 0.025f * i;
    GetParam().script(i);
    PHYSICS_MakeScene(0.0f);
  }
  std::string problem = GOLDEN_Check(std::string("scenes/") + GetParam().name, rig.Pixels().data(), 400, 300, 400);
  EXPECT_EQ(problem, "");
  PHYSICS_Close();
}

const FinalCase kFinalCases[] = {
    {"final_rest", 0.0f},      // the stored pose: letters in their boxes
    {"final_loop", 0.3f},      // the letters round the front of the row
    {"final_behind", 0.55f},   // behind the row, the camera high
    {"final_landed", 0.92f},   // the held pose: the word above the boxes
};

const PhysicsCase kPhysicsCases[] = {
    {"physics_rest", 0, [](int) {}},
    {"physics_fallen", 40, [](int i) { if (i == 0) PHYSICS_OnOff(0); }},
    {"physics_turning", 240,
     [](int i) {
       if (i == 0) PHYSICS_OnOff(0);
       if (i == 40) PHYSICS_Rotate(0);
     }},
    {"physics_sliding", 120,
     [](int i) {
       if (i == 0) PHYSICS_OnOff(0);
       if (i >= 60) {
         PHYSICS_PosUp(3, (i - 60) / 120.0f);    // O leaves
         PHYSICS_PosDown(0, (i - 60) / 80.0f);   // D comes back
       }
     }},
};

INSTANTIATE_TEST_SUITE_P(Fractions, FinalGoldenTest, ::testing::ValuesIn(kFinalCases),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Scripts, PhysicsGoldenTest, ::testing::ValuesIn(kPhysicsCases),
                         [](const auto& info) { return std::string(info.param.name); });
