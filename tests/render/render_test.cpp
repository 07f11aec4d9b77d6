// Mesh renderer: culling, modes, shading, sharing, clipping, z modes and the
// deferred order, on tiny T3D objects written by the T3D writer.
#include "render/raster.h"
#include "render/render.h"
#include "runtime/globals.h"
#include "tests/render/rig.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Draws tiny objects through RenderRig into a small frame and judges the result by colour counts,
// single pixels, whole pictures or the renderer's transform counter. The usual path is to load a
// scene, take its first object, set face colours on the loaded copy and call rig.Draw, whose
// numbers are pipeline, cull, shading, blend and z flags in that order. Pipelines 0 and 1 draw at
// once, while 2 and 3 collect records in rig.zorder that reach the frame only on a flush. Light,
// highlight, ambient and alpha are renderer globals, not rig members, so a value set in one test
// outlives it.
constexpr uint32_t kRed = 0x00FF0000u, kBlue = 0x000000FFu, kBackground = 0x00203040u;

// Object space: x right, y up, z = 0; drawn 20 units in front of the camera.
// A face (p, p + up, p + right) faces the camera.
T3DW_Scene PairScene() {
  // The second face lists its corners as p, p + right, p + up, the reverse winding of the first.
  // The gap between x = -1 and x = 1 keeps the two from sharing pixels, so their pixel counts can
  // be compared separately.
  T3DW_Scene s;
  s.objects.push_back(WriterObject(
      "pair", {{-6, -3, 0}, {-6, 3, 0}, {-1, -3, 0}, {1, -3, 0}, {6, -3, 0}, {1, 3, 0}},
      {{0, 1, 2}, {3, 4, 5}}));  // front-facing at the left, back-facing at the right
  return s;
}

// A grid of cols x rows quads (two faces each) sharing their corners.
T3DW_Object Grid(const char* name, int cols, int rows, float size) {
  // Corners are stored row by row, cols + 1 to a row, and centred on the origin. Grid(6, 4, 2.0f)
  // gives 7 x 5 = 35 corners with x from -6 to 6, and 6 x 4 x 2 = 48 faces.
  std::vector<std::array<float, 3>> v;
  std::vector<T3DW_Face> f;
  for (int y = 0; y <= rows; ++y)
    for (int x = 0; x <= cols; ++x)
      v.push_back({(x - cols * 0.5f) * size, (y - rows * 0.5f) * size, 0});
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) {
      // The index of the quad's lower left corner; the corner above it is one whole row further
      // on. With 6 columns, the quad at x = 0, y = 1 has a = 7 and up = 14. Indices are 16 bits
      // wide, so a grid may have at most 65536 corners.
      uint16_t a = uint16_t(y * (cols + 1) + x), up = uint16_t(a + cols + 1);
      f.push_back({a, up, uint16_t(a + 1)});
      // Winds the same way as the first half of the quad, so one cull mode keeps or drops the
      // whole grid.
      f.push_back({uint16_t(a + 1), up, uint16_t(up + 1)});
    }
  return WriterObject(name, v, f);
}

// Gives each face its own shade, so a face drawn in the wrong place changes the picture. The
// addition is not clamped per channel: 0x00101010 over 48 faces ends at 0x003F3F3F, but a bright
// start colour carries into the next channel.
void Paint(T3DObject& o, uint32_t colour) {
  for (uint32_t i = 0; i < o.faceCount; ++i) o.faces[i].colour = colour + i * 0x010101u;
}

// How many view pixels hold each colour.
std::map<uint32_t, int> Histogram(const TestFrame& frame) {
  std::map<uint32_t, int> h;
  // A colour seen for the first time starts at 0. Looking up an absent colour in the returned map
  // also inserts it with 0, so size() tells the number of colours only before such lookups.
  for (uint32_t p : frame.Pixels()) h[p]++;
  return h;
}

class RenderTest : public ::testing::Test {
 protected:
  // Built anew for each test. The view has a factor of 48 and its centre at (48, 35.5), so one
  // unit at depth 20 is 2.4 pixels.
  RenderRig rig{96, 72};
};

TEST_F(RenderTest, CullModesPickFacesByTheEye) {
  // The reference points into the scene held by the rig and ends with the next Load.
  T3DObject& o = rig.Load(PairScene()).objects[0];
  o.faces[0].colour = kRed;
  o.faces[1].colour = kBlue;
  struct Case { uint32_t cull; bool red, blue; };
  // Mode 0 keeps the face turned to the camera, 1 the one turned away, and 2 both.
  for (Case c : {Case{0, true, false}, Case{1, false, true}, Case{2, true, true}}) {
    rig.frame.Fill(kBackground);
    rig.Draw(o, Moved(0, 0, 20), 0, c.cull, 0, 0, 0);
    auto h = Histogram(rig.frame);
    EXPECT_EQ(h[kRed] > 0, c.red) << c.cull;
    EXPECT_EQ(h[kBlue] > 0, c.blue) << c.cull;
    // The three counts add up to all 6912 pixels, so shading 0 wrote the face colours unchanged
    // and nothing else.
    EXPECT_EQ(h[kRed] + h[kBlue] + h[kBackground], 96 * 72);
  }
  // Both sides together cover exactly what each cull mode covered alone.
  int alone[2];
  for (uint32_t cull : {0u, 1u}) {
    rig.frame.Fill(kBackground);
    rig.Draw(o, Moved(0, 0, 20), 0, cull, 0, 0, 0);
    // The cull mode doubles as the index: slot 0 holds the red count, slot 1 the blue one.
    alone[cull] = Histogram(rig.frame)[cull ? kBlue : kRed];
  }
  rig.frame.Fill(kBackground);
  rig.Draw(o, Moved(0, 0, 20), 0, 2, 0, 0, 0);
  auto h = Histogram(rig.frame);
  EXPECT_EQ(h[kRed], alone[0]);
  EXPECT_EQ(h[kBlue], alone[1]);
}

TEST_F(RenderTest, BackFacesAreShadedWithTheFlippedNormal) {
  T3DObject& o = rig.Load(PairScene()).objects[0];
  // One colour for both faces, so any difference in the frame can come only from the shading.
  o.faces[0].colour = o.faces[1].colour = 0x00808080u;
  RENDER_LightDir = Vector{0, 0, -1};  // towards the camera
  std::fill_n(RENDER_Highlight, 3, 255);
  std::fill_n(RENDER_Ambient, 3, 0);
  rig.frame.Fill(kBackground);
  rig.Draw(o, Moved(0, 0, 20), 0, 2, 1, 0, 0);
  auto h = Histogram(rig.frame);
  // The background and a single shaded colour. A back face lit with its unflipped normal would
  // take the dark branch and add a third colour.
  ASSERT_EQ(h.size(), 2u);
  EXPECT_GT(h[0x00FEFEFEu], 0);  // 128 + ((255 - 128) * 255 >> 8) = 254, both faces
}

TEST_F(RenderTest, BlendThreeAndOtherPagesDrawNothing) {
  T3DObject& o = rig.Load(PairScene()).objects[0];
  Paint(o, kRed);
  for (uint32_t z : {0u, 7u}) {
    rig.frame.Fill(kBackground);
    // The frame is not refilled between the three shadings, so a pixel left by any of them fails
    // the check below. Pipeline 3 is deferred, and Draw resets and flushes around it, so the flush
    // is covered too.
    for (uint32_t shading = 0; shading < 3; ++shading)
      rig.Draw(o, Moved(0, 0, 20), 3, 2, shading, 3, z);
    // RENDER_Object is called directly here because rig.Draw passes 0 as the first argument. The
    // step that Draw does beforehand, moving the frustum planes into object space, has to be
    // repeated by hand.
    FrustumToObjectSpace(&rig.clipper.planeSet, Moved(0, 0, 20));
    RENDER_Object(1, Moved(0, 0, 20), o, 0, 2, 0, 0, z);
    RENDER_Object(0xFFFFFFFFu, Moved(0, 0, 20), o, 0, 2, 0, 0, z);
    EXPECT_EQ(Histogram(rig.frame).size(), 1u);
  }
}

TEST_F(RenderTest, ShadingTwoDrawsShadingOne) {
  T3DW_Scene s;
  s.objects.push_back(Grid("grid", 6, 4, 2.0f));
  T3DObject& o = rig.Load(s).objects[0];
  Paint(o, 0x00406080u);
  RENDER_LightDir = Vector{0.3f, -0.5f, -0.8f};
  for (uint32_t blend : {0u, 1u, 2u}) {
    // Blend modes 1 and 2 mix with what is already in the frame, so both draws have to start from
    // the same contents.
    rig.frame.Pattern();
    rig.Draw(o, Moved(1, 2, 20), 1, 2, 1, blend, 0);
    auto one = rig.frame.Pixels();
    rig.frame.Pattern();
    rig.Draw(o, Moved(1, 2, 20), 1, 2, 2, blend, 0);
    EXPECT_EQ(rig.frame.Pixels(), one) << blend;
  }
}

TEST_F(RenderTest, ShadingArithmetic) {
  std::fill_n(RENDER_Highlight, 3, 0);
  std::fill_n(RENDER_Ambient, 3, 0);
  // With this normal the dot product with the light is just the light's z, so each case sets the
  // intensity directly.
  RENDER_SetShadingNormal(Vector{0, 0, 1});
  struct Case { float i; uint32_t in, out; };
  // t = 128 moves 200 halfway down to 0; t = 1 moves 201 down to 200 (floor);
  // i = 0 takes the dark branch: 200 * 255 >> 8 = 199; i = -0.502: k = 127.
  for (Case c : {Case{0.502f, 200, 100}, Case{1.5f / 255, 201, 200}, Case{0.0f, 200, 199},
                 Case{-0.502f, 200, 99}}) {
    // Multiplying by 0x010101 puts the value in all three channels: 200 becomes 0x00C8C8C8.
    RENDER_LightDir = Vector{0, 0, c.i};
    EXPECT_EQ(RENDER_ShadeDiffuse(c.in * 0x010101u), c.out * 0x010101u) << c.i;
  }
  // Ambient saturates per channel.
  RENDER_LightDir = Vector{0, 0, 0};
  // Entry 0 belongs to the low byte, blue. Were it applied to another channel, 64 would show up
  // there and blue would stay at 249.
  RENDER_Ambient[0] = 64;
  EXPECT_EQ(RENDER_ShadeDiffuse(250u), 0x000000FFu);  // blue 250 -> 249, + 64 saturates
  // Shiny uses the ninth power: 0.9^9 = 0.387 -> t = 98.
  std::fill_n(RENDER_Ambient, 3, 0);
  // With black input and a white highlight each channel is simply 255 * t >> 8, which gives 97 for
  // the shiny case and 228 for the diffuse one.
  std::fill_n(RENDER_Highlight, 3, 255);
  RENDER_LightDir = Vector{0, 0, 0.9f};
  EXPECT_EQ(RENDER_ShadeShiny(0x00000000u), uint32_t(255 * 98 >> 8) * 0x010101u);
  EXPECT_EQ(RENDER_ShadeDiffuse(0x00000000u), uint32_t(255 * 229 >> 8) * 0x010101u);
}

TEST_F(RenderTest, SharingTransformsEachVertexOnce) {
  T3DW_Scene s;
  s.objects.push_back(Grid("grid", 6, 4, 2.0f));
  T3DObject& o = rig.Load(s).objects[0];
  Paint(o, 0x00101010u);
  ASSERT_EQ(o.vertexCount, 35u);
  ASSERT_EQ(o.faceCount, 48u);
  std::vector<uint32_t> pictures[2];
  for (uint32_t pipeline : {0u, 1u}) {
    rig.frame.Fill(kBackground);
    // The counter keeps running across draws, so only its growth during this draw counts.
    uint64_t before = RENDER_TransformCount;
    rig.Draw(o, Moved(0, 0, 20), pipeline, 0, 0, 0, 0);
    // Pipeline 0 transforms three corners for each of the 48 faces, 144 in all; pipeline 1 does
    // each of the 35 vertices once. The grid faces the camera and lies wholly in view, so no face
    // is dropped by culling.
    EXPECT_EQ(RENDER_TransformCount - before, pipeline ? 35u : 144u);
    pictures[pipeline] = rig.frame.Pixels();
  }
  EXPECT_EQ(pictures[0], pictures[1]);
  // Deferred: the reused vertices' depth still reaches the keys.
  std::vector<float> keys[2];
  for (uint32_t pipeline : {2u, 3u}) {
    rig.zorder.Reset();
    // Passing false for the last argument leaves out the reset and flush, so the records stay in
    // rig.zorder to be read.
    rig.Draw(o, Moved(0.5f, 0, 20), pipeline, 0, 0, 0, 0, false);
    for (uint32_t i = 0; i < rig.zorder.recordCount; ++i)
      keys[pipeline - 2].push_back(rig.zorder.nodes[i].key);
  }
  ASSERT_EQ(keys[0].size(), 48u);
  // Compared exactly, not within a tolerance: a reused vertex must give the very depth that a
  // fresh transformation gives.
  EXPECT_EQ(keys[0], keys[1]);
}

TEST_F(RenderTest, ObjectsOutsideTheViewAreSkippedAndCrossingOnesClipped) {
  T3DW_Scene s;
  // At depth 20 the 90-degree view reaches from x = -20 to 20, so only the corner at -30 is
  // outside.
  s.objects.push_back(WriterObject("tri", {{5, -4, 0}, {-30, 0, 0}, {5, 4, 0}}, {{0, 1, 2}}));
  T3DObject& o = rig.Load(s).objects[0];
  o.faces[0].colour = kRed;
  // One vertex beyond the left plane: a quadrilateral, two triangles of one colour.
  rig.zorder.Reset();
  rig.Draw(o, Moved(0, 0, 20), 2, 0, 0, 0, 0, false);
  EXPECT_EQ(rig.zorder.recordCount, 2u);
  rig.frame.Fill(kBackground);
  rig.zorder.Flush();
  auto h = Histogram(rig.frame);
  EXPECT_GT(h[kRed], 0);
  // At the border, x = -20, the triangle is still 4 * 10 / 35 = 1.14 units high on each side of
  // the axis. That is about 2.7 pixels around y = 35.5, so row 36 is covered.
  EXPECT_EQ(rig.frame.At(0, 36), kRed);  // reaches the left border
  EXPECT_TRUE(rig.frame.GuardsIntact());
  // Beyond every plane: nothing is transformed or drawn.
  uint64_t before = RENDER_TransformCount;
  // The first position is behind the camera, the second past the far distance of 1000. The
  // unchanged counter shows that the object is rejected before any vertex work.
  rig.Draw(o, Moved(0, 0, -100), 0, 2, 0, 0, 0);
  rig.Draw(o, Moved(0, 0, 5000), 0, 2, 0, 0, 0);
  EXPECT_EQ(RENDER_TransformCount, before);
}

TEST_F(RenderTest, ZBufferedModesKeepTheNearestFace) {
  T3DObject& o = rig.Load(PairScene()).objects[0];
  o.faces[0].colour = kRed;
  o.faces[1].colour = kBlue;
  rig.frame.Fill(kBackground);
  // Culling mode 0 keeps only face 0, so the blue of face 1 does not enter this test.
  rig.Draw(o, Moved(2, 0, 20), 1, 0, 0, 0, 7);   // red, nearer
  rig.Draw(o, Moved(0, 0, 25), 1, 0, 0, 0, 7);   // red again, farther
  o.faces[0].colour = kBlue;
  // Divided by depth, this face spans x from -0.2 to -0.033 and y from -0.1 to 0.1. The first red
  // one spans -0.2 to 0.05 and -0.15 to 0.15 and contains it, so not one blue pixel may show.
  rig.Draw(o, Moved(0, 0, 30), 1, 0, 0, 0, 7);   // blue, farther still: hidden
  EXPECT_EQ(Histogram(rig.frame)[kBlue], 0);
  rig.Draw(o, Moved(0, 0, 30), 1, 0, 0, 0, 0);   // no z-buffer: drawn over
  EXPECT_GT(Histogram(rig.frame)[kBlue], 0);
}

// A 12 x 8 grid: it covers the view's centre at any of the depths used.
T3DObject& LoadGrid(RenderRig& rig) {
  // The description may be a local: Load writes it to a file and reads it back into a scene that
  // the rig owns.
  T3DW_Scene s;
  s.objects.push_back(Grid("grid", 6, 4, 2.0f));
  T3DObject& o = rig.Load(s).objects[0];
  return o;
}

// One colour for all faces, because the view's centre falls on a corner where several faces meet
// and a test should not depend on which of them owns the pixel.
void PaintAll(T3DObject& o, uint32_t colour) {
  for (uint32_t i = 0; i < o.faceCount; ++i) o.faces[i].colour = colour;
}

TEST_F(RenderTest, DeferredTrianglesDrawFarthestFirst) {
  T3DObject& o = LoadGrid(rig);
  rig.frame.Fill(kBackground);
  // Both draws pass false for the last argument, so reset and flush are done here once and the two
  // grids are sorted together.
  rig.zorder.Reset();
  PaintAll(o, kRed);
  rig.Draw(o, Moved(0, 0, 20), 3, 0, 0, 0, 0, false);  // near, submitted first
  // The red records are still waiting when the faces turn blue. The test holds only if each record
  // took its colour when it was submitted.
  PaintAll(o, kBlue);
  rig.Draw(o, Moved(0, 0, 40), 3, 0, 0, 0, 0, false);  // far, submitted last
  rig.zorder.Flush();
  EXPECT_EQ(rig.frame.At(48, 35), kRed);
  // At twice the depth the far grid is half as wide on screen, 7.2 pixels to each side against
  // 14.4, so the near one hides it completely.
  EXPECT_EQ(Histogram(rig.frame)[kBlue], 0);
  // Equal keys: the later record is drawn first, so the earlier one stays on top.
  rig.zorder.Reset();
  PaintAll(o, kRed);
  rig.Draw(o, Moved(0, 0, 20), 3, 0, 0, 0, 0, false);
  PaintAll(o, kBlue);
  rig.Draw(o, Moved(0, 0, 20), 3, 0, 0, 0, 0, false);
  rig.zorder.Flush();
  EXPECT_EQ(rig.frame.At(48, 35), kRed);
  EXPECT_EQ(Histogram(rig.frame)[kBlue], 0);
}

TEST_F(RenderTest, AlphaAndAverageModesBlendWithTheFrame) {
  T3DObject& o = LoadGrid(rig);
  PaintAll(o, 0x00FFFFFFu);
  // Three different alphas expose swapped channels. Entry 0 is the low byte, which is why the
  // expected mask reads 0x000080FF.
  RENDER_Alpha[0] = 255;
  RENDER_Alpha[1] = 128;
  RENDER_Alpha[2] = 0;
  for (uint32_t z : {0u, 7u}) {
    rig.frame.Fill(0);
    rig.Draw(o, Moved(0, 0, 20), 0, 0, 0, 2, z);
    EXPECT_EQ(rig.frame.At(48, 35), RASTER_Blend(0, 0x00FFFFFFu, 0x000080FFu));
    rig.frame.Fill(0);
    rig.Draw(o, Moved(0, 0, 20), 0, 0, 0, 1, z);
    // The average of white and black, rounded down: 255 / 2 = 127 = 0x7F.
    EXPECT_EQ(rig.frame.At(48, 35), 0x007F7F7Fu);
  }
}

TEST_F(RenderTest, EveryModeStaysInsideTheViewAndTheZView) {
  T3DW_Scene s;
  // 80 units wide, while the view at depth 12 is only 24 wide and 18 high, so the grid crosses all
  // four sides and its outer faces have to be clipped or skipped.
  s.objects.push_back(Grid("big", 10, 10, 8.0f));
  T3DObject& o = rig.Load(s).objects[0];
  Paint(o, 0x00402010u);
  for (uint32_t zflags : {0u, 3u, 5u, 7u})
    for (uint32_t pipeline = 0; pipeline < 4; ++pipeline)
      for (uint32_t shading = 0; shading < 3; ++shading)
        for (uint32_t blend = 0; blend < 4; ++blend)
          for (uint32_t cull : {0u, 1u, 2u}) {
            rig.frame.Pattern();
            rig.Draw(o, Moved(3, -2, 12), pipeline, cull, shading, blend, zflags);
            // Stops at the first combination that writes outside the view, since later draws would
            // only repeat the damage.
            ASSERT_TRUE(rig.frame.GuardsIntact());
          }
}

TEST_F(RenderTest, MmxSwitchDoesNotChangeThePicture) {
  T3DW_Scene s;
  // At depth 14 a quad of 1.7 units is about 5.8 pixels wide, so spans start at changing columns
  // and differ in length.
  s.objects.push_back(Grid("grid", 9, 7, 1.7f));
  T3DObject& o = rig.Load(s).objects[0];
  Paint(o, 0x00405060u);
  for (uint32_t blend : {0u, 1u, 2u}) {
    std::vector<uint32_t> pictures[2];
    for (bool mmx : {false, true}) {
      GBL_UseMMX = mmx;
      rig.frame.Pattern();
      rig.Draw(o, Moved(0.3f, -0.7f, 14), 1, 2, 1, blend, 0);
      pictures[mmx] = rig.frame.Pixels();
    }
    // The switch is global and would otherwise stay on for the tests that follow.
    GBL_UseMMX = false;
    EXPECT_EQ(pictures[0], pictures[1]) << blend;
  }
}

TEST_F(RenderTest, HostileObjectsStayInsideTheView) {
  const float nan = std::nanf(""), inf = INFINITY;
  T3DW_Scene s;
  // Vertex 3 ends up at depth 0.5 after the move by 20, nearer than the near distance of 1, so
  // even the faces with finite corners need clipping. The third face is the second one reversed,
  // and culling mode 2 draws both.
  s.objects.push_back(WriterObject(
      "odd", {{nan, 0, 0}, {1e30f, -1e30f, 5}, {0, inf, 0}, {-3, -3, -19.5f}, {3, 3, 0}, {3, -3, 1e-20f}},
      {{0, 1, 2}, {3, 4, 5}, {5, 4, 3}, {1, 3, 4}, {2, 5, 0}}));
  T3DObject& o = rig.Load(s).objects[0];
  Paint(o, kRed);
  o.faces[4].c = 60000;  // an index past the vertices is skipped
  for (uint32_t zflags : {0u, 7u})
    for (uint32_t pipeline = 0; pipeline < 4; ++pipeline)
      for (uint32_t blend = 0; blend < 3; ++blend) {
        rig.frame.Pattern();
        rig.Draw(o, Moved(0, 0, 20), pipeline, 2, 1, blend, zflags);
        // Only the guards are checked; what these corners should look like is left open.
        ASSERT_TRUE(rig.frame.GuardsIntact());
      }
}

TEST_F(RenderTest, ObjectsTooLargeForTheTransformationBufferAreDrawnUnshared) {
  // Room for 8 vertices, while the grid below has 35.
  TW3D_TransformationBuffer tiny(8, 4);
  RENDER_Init(&rig.zorder, &rig.clipper, &tiny);
  T3DW_Scene s;
  s.objects.push_back(Grid("grid", 6, 4, 2.0f));
  T3DObject& o = rig.Load(s).objects[0];
  Paint(o, kRed);
  LogCapture log;
  uint64_t before = RENDER_TransformCount;
  rig.Draw(o, Moved(0, 0, 20), 1, 0, 0, 0, 0);
  // Pipeline 1 was asked for, yet three transformations are counted for each of the 48 faces, as
  // in pipeline 0.
  EXPECT_EQ(RENDER_TransformCount - before, 144u);
  EXPECT_TRUE(log.contains("do not fit the transformation buffer"));
  // The renderer was given the address of a local buffer, so it has to be pointed back at the
  // rig's own before that buffer goes out of scope.
  RENDER_Init(&rig.zorder, &rig.clipper, &rig.shared);
}

}  // namespace
