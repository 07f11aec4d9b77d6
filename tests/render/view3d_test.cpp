// 3D view and Z view: factors, frustum corners, centre, ownership and logs.
#include "render/view3d.h"
#include "render/zview.h"
#include "runtime/mem.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

namespace {

// Creates 3D views and Z views and checks the numbers derived from their arguments, the log text
// and who owns the depth memory. A view reaches the GBL3D_ and GBLZ_ globals only once it is made
// current, so the tests read the returned object first and the globals after that call. Log and
// memory checks compare against a state captured before the call under test.
TEST(View3DTest, NinetyDegreesOn640x480) {
  LogCapture log;
  View3D* v = VIEW3D_Create(640, 480, 320.0f, 240.0f, 2.0f, 100.0f, 90.0f, 1.0f);
  ASSERT_NE(v, nullptr);
  // Half the width over the tangent of half the angle: 320 / tan(45) = 320.
  EXPECT_NEAR(v->factorX, 320.0f, 0.01f);
  EXPECT_NEAR(v->factorY, 320.0f, 0.01f);
  EXPECT_EQ(v->centerY, 239.5f);
  // V4 = (n, 0.75 n, n), V8 = (f, 0.75 f, f), V1 the eye.
  const float want4[3] = {2.0f, 1.5f, 2.0f}, want8[3] = {100.0f, 75.0f, 100.0f};
  // The corners lie one after another, three floats each from V1 on, so V4 starts at 9 and V8 at
  // 21.
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(v->frustum[9 + i], want4[i], 1e-4f);
    EXPECT_NEAR(v->frustum[21 + i], want8[i], 1e-2f);
    EXPECT_EQ(v->frustum[i], 0.0f);
  }
  // V2 and V6 are the mirrored corners.
  EXPECT_EQ(v->frustum[3], -v->frustum[9]);
  EXPECT_EQ(v->frustum[4], -v->frustum[10]);
  EXPECT_TRUE(log.contains("Initializing a 3D View!"));
  EXPECT_TRUE(log.contains("Width: 640.000000 Height: 480.000000 FOV: 90.000000"));
  EXPECT_TRUE(log.contains("V8: (100."));
  ASSERT_TRUE(VIEW3D_SetCurrent(v));
  EXPECT_EQ(GBL3D_CenterY, 239.5f);
  EXPECT_EQ(GBL3D_NearZ, 2.0f);
  EXPECT_EQ(GBL3D_Frustum[23], 100.0f);
  // A point on the camera axis projects to (centre x, centre y - 0.5).
  float sx = 0.0f * (1.0f / 7.0f) * GBL3D_FactorX + GBL3D_CenterX;
  float sy = GBL3D_CenterY - 0.0f * GBL3D_FactorY;
  EXPECT_EQ(sx, 320.0f);
  EXPECT_EQ(sy, 239.5f);
  VIEW3D_Free(v);
}

TEST(View3DTest, DegenerateArgumentsAreRefused) {
  // Each case spoils one thing: a width of 0, an angle of 0 or 180, an aspect of 0, a near
  // distance of 0, or a far distance equal to the near one.
  struct Case { uint32_t w, h; float n, f, fov, aspect; };
  for (Case c : {Case{0, 480, 1, 100, 75, 1}, Case{640, 480, 1, 100, 0, 1},
                 Case{640, 480, 1, 100, 180, 1}, Case{640, 480, 1, 100, 75, 0},
                 Case{640, 480, 0, 100, 75, 1}, Case{640, 480, 10, 10, 75, 1}}) {
    LogCapture log;
    EXPECT_EQ(VIEW3D_Create(c.w, c.h, 0, 0, c.n, c.f, c.fov, c.aspect), nullptr);
    EXPECT_EQ(log.boxes().size(), 1u);
  }
}

TEST(View3DTest, FreeingNoneOnlyLogs) {
  LogCapture log;
  VIEW3D_Free(nullptr);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.contains("Freeing View3D"));
}

TEST(ZViewTest, OwnBitsAreAllocatedAndFreed) {
  LogCapture log;
  MEM_Statistics before = MEM_GetStatistics();
  ZView* z = ZVIEW_Create(640, 480, 640, nullptr);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->mode, ZVIEW_OWN);
  // 640 * 480 floats of 4 bytes are 1228800 bytes.
  EXPECT_GE(MEM_GetStatistics().currentBytes - before.currentBytes, 1228800);
  EXPECT_TRUE(log.contains("First GetMem"));
  EXPECT_TRUE(log.contains("Width: 640 Height: 480 Pitch: 640 Pointer: @"));
  ASSERT_TRUE(ZVIEW_SetCurrent(z));
  // The pitch is passed in pixels and kept here in bytes: 640 * 4.
  EXPECT_EQ(GBLZ_PitchBytes, 2560);
  EXPECT_EQ(GBLZ_Bits, z->bits);
  ZVIEW_Free(z);
  EXPECT_TRUE(log.contains("Freeing Z View"));
  EXPECT_EQ(MEM_GetStatistics().currentBytes, before.currentBytes);
}

TEST(ZViewTest, SharedBitsAreLeftAlone) {
  // The caller's own array, here on the stack, so ZVIEW_Free must not hand it to the allocator.
  float bits[4 * 3] = {};
  LogCapture log;
  ZView* z = ZVIEW_Create(4, 3, 4, bits);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->mode, ZVIEW_SHARED);
  EXPECT_EQ(z->bits, bits);
  EXPECT_TRUE(log.contains("Shared Mem"));
  // Drops the lines of the creation, so that whatever is left comes from the free.
  log.clear();
  ZVIEW_Free(z);
  EXPECT_TRUE(log.lines().empty());
}

TEST(ZViewTest, SizesThatDoNotFitAreRefused) {
  LogCapture log;
  EXPECT_EQ(ZVIEW_Create(0, 10, 10, nullptr), nullptr);
  // A row of 10 pixels does not fit a pitch of 9.
  EXPECT_EQ(ZVIEW_Create(10, 10, 9, nullptr), nullptr);
  // 65536 * 65536 is 2^32, which would wrap to 0 in 32 bits.
  EXPECT_EQ(ZVIEW_Create(65536, 65536, 65536, nullptr), nullptr);
  EXPECT_EQ(log.boxes().size(), 3u);
}

}  // namespace
