// Display set-up: the three arrangements, their sizes, clearing, release and the error paths.
#include "tests/video/display_fixture.h"
#include "video/select.h"
#include "video/surfaces.h"
#include "video/ddraw_result.h"
#include "runtime/globals.h"
#include "platform/window.h"
#include "platform/display_test_hooks.h"

#include <string>

namespace {

// Opens the display in its windowed, scaled full-screen and flipping arrangements and checks the
// surfaces that result. A test chooses an arrangement through the fixture, injects a failure if it
// needs one, and then calls VIDEO_Open(), which leaves its results in global pointers. Sizes are
// read by locking a surface briefly, and contents by reading its pixels. The failure tests expect
// a message box naming the step, null pointers and live counts of zero, so a partly finished
// opening has to be undone as thoroughly as VIDEO_Close() undoes a complete one.
DD_SurfaceDesc Describe(DD_Surface* surface) {
  DD_SurfaceDesc desc{};
  EXPECT_EQ(DD_Lock(surface, &desc), DD_OK);
  DD_Unlock(surface);
  return desc;
}

// An empty read counts as not black, so a surface that yields no pixels cannot pass by accident.
bool AllBlack(DD_Surface* surface) {
  std::vector<uint32_t> pixels;
  uint32_t width, height;
  DD_ReadSurface(surface, &pixels, &width, &height);
  for (uint32_t p : pixels)
    if (p != 0) return false;
  return !pixels.empty();
}

}  // namespace

using SurfacesTest = DisplayTest;

TEST_F(SurfacesTest, WindowedUnscaledBackBufferHasTheScreenSizeAndTheClientAreaFollows) {
  ChooseWindowed(640, 480, false);
  ASSERT_TRUE(VIDEO_Open());
  DD_SurfaceDesc desc = Describe(VIDEO_BackBuffer);
  EXPECT_EQ(desc.width, 640u);
  EXPECT_EQ(desc.height, 480u);
  SYS_Rect window, client;
  SYS_GetWindowRect(&window);
  SYS_GetClientRect(&client);
  EXPECT_EQ(window.left, 0);
  EXPECT_EQ(window.top, 0);
  // The client rectangle starts at its own origin, so right and bottom equal the width and height
  // of the screen, whatever the window's borders add.
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
  EXPECT_TRUE(VIDEO_Clipper != nullptr);
  EXPECT_TRUE(VIDEO_EraseBackground);
  EXPECT_TRUE(AllBlack(VIDEO_BackBuffer));
}

TEST_F(SurfacesTest, WindowedScaledBackBufferHasTheFrameSize) {
  ChooseWindowed(640, 480, true);
  ASSERT_TRUE(VIDEO_Open());
  DD_SurfaceDesc desc = Describe(VIDEO_BackBuffer);
  // The screen is 640 x 480, but the back buffer keeps the 400 x 300 frame; scaling happens on the
  // way to the screen.
  EXPECT_EQ(desc.width, 400u);
  EXPECT_EQ(desc.height, 300u);
}

TEST_F(SurfacesTest, FullScreenScaledUsesASinglePrimaryAndAFrameSizedBackBuffer) {
  ChooseFullScreen(800, 600, 32, true);
  ASSERT_TRUE(VIDEO_Open());
  DD_Surface* attached = nullptr;
  // A flipping chain would have a back buffer attached to the primary; here the request must fail,
  // since the back buffer is a separate surface.
  EXPECT_NE(DD_GetAttachedSurface(VIDEO_Primary, &attached), DD_OK);
  EXPECT_EQ(Describe(VIDEO_Primary).width, 800u);
  EXPECT_EQ(Describe(VIDEO_BackBuffer).width, 400u);
  EXPECT_FALSE(VIDEO_EraseBackground);
}

TEST_F(SurfacesTest, FullScreenFlippingLeavesBothBuffersBlack) {
  ChooseFullScreen(800, 600, 16, false);
  ASSERT_TRUE(VIDEO_Open());
  EXPECT_EQ(Describe(VIDEO_BackBuffer).width, 800u);
  EXPECT_TRUE(AllBlack(VIDEO_BackBuffer));
  EXPECT_TRUE(AllBlack(VIDEO_Primary));
  // A flip exchanges the two buffers, so it takes two of them for both to have had their turn as
  // the back buffer.
  EXPECT_EQ(DD_CallCount(DD_Op::Flip), 2);
}

// The monitor keeps its mode: any other size is a screen of its own, scaled
// onto the monitor by the window, and the log says so.
TEST_F(SurfacesTest, AModeOtherThanTheDesktopsIsAScaledScreenAndLogged) {
  ChooseFullScreen(1000, 700, 32, false);
  ASSERT_TRUE(VIDEO_Open());
  EXPECT_TRUE(DD_ModeIsEmulated(VIDEO_DirectDraw));
  EXPECT_TRUE(log.contains("Display mode 1000x700: a screen of that size scaled onto the monitor"));
  EXPECT_EQ(Describe(VIDEO_Primary).width, 1000u);
}

TEST_F(SurfacesTest, CloseReleasesEverything) {
  // The second round starts from what the first one left, so it also shows that the display can be
  // opened again after a close.
  for (bool windowed : {true, false}) {
    if (windowed)
      ChooseWindowed(640, 480, false);
    else
      ChooseFullScreen(640, 480, 24, true);
    ASSERT_TRUE(VIDEO_Open());
    VIDEO_Close();
    EXPECT_EQ(VIDEO_Primary, nullptr);
    EXPECT_EQ(VIDEO_BackBuffer, nullptr);
    EXPECT_EQ(VIDEO_DirectDraw, nullptr);
    EXPECT_EQ(DD_LiveSurfaceCount(), 0);
    EXPECT_EQ(DD_LiveObjectCount(), 0);
  }
}

struct FailingStep {
  bool windowed;
  bool scaled;
  DD_Op op;
  // The text expected behind the error name, which can differ from the operation that fails.
  const char* stepText;
};

class SurfacesFailureTest : public DisplayTest, public ::testing::WithParamInterface<FailingStep> {};

TEST_P(SurfacesFailureTest, AFailedStepNamesItselfAndLeavesNothingBehind) {
  const FailingStep& step = GetParam();
  if (step.windowed)
    ChooseWindowed(640, 480, step.scaled);
  else
    ChooseFullScreen(640, 480, 32, step.scaled);
  // Fails the first call of the operation once; it must be set before VIDEO_Open(), which makes
  // the calls.
  DD_InjectFailure(step.op, DDERR_GENERIC, 1);
  EXPECT_FALSE(VIDEO_Open());
  // The box joins error and step, for example "DDERR_GENERIC | CreateClipper".
  EXPECT_TRUE(BoxContains(std::string("DDERR_GENERIC | ") + step.stepText)) << step.stepText;
  EXPECT_EQ(VIDEO_DirectDraw, nullptr);
  EXPECT_EQ(VIDEO_Primary, nullptr);
  EXPECT_EQ(VIDEO_BackBuffer, nullptr);
  EXPECT_EQ(DD_LiveSurfaceCount(), 0);
  EXPECT_EQ(DD_LiveObjectCount(), 0);
}

// A failed QueryInterface is reported under "DirectDrawCreate" as well, so the first two cases
// share their text.
INSTANTIATE_TEST_SUITE_P(
    Steps, SurfacesFailureTest,
    ::testing::Values(FailingStep{true, false, DD_Op::DirectDrawCreate, "DirectDrawCreate"},
                      FailingStep{true, false, DD_Op::QueryInterface, "DirectDrawCreate"},
                      FailingStep{true, false, DD_Op::SetCooperativeLevel, "SetCooperativeLevel"},
                      FailingStep{true, false, DD_Op::CreateSurface, "CreateSurface Primary"},
                      FailingStep{true, false, DD_Op::CreateClipper, "CreateClipper"},
                      FailingStep{false, false, DD_Op::SetDisplayMode, "SetDisplayMode"},
                      FailingStep{false, false, DD_Op::GetAttachedSurface, "Getting BackBuffer"},
                      FailingStep{false, true, DD_Op::CreateSurface, "CreateSurface Primary"}),
    [](const auto& info) {
      // The index keeps names unique: the first two cases would both be Windowed_DirectDrawCreate
      // and become ..._0 and ..._1.
      std::string name = std::string(info.param.windowed ? "Windowed" : info.param.scaled ? "Scaled" : "Flipping") +
                         "_" + info.param.stepText + "_" + std::to_string(info.index);
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name;
    });

TEST_F(SurfacesTest, AFailingBackBufferReleasesThePrimaryAndTheObject) {
  for (bool windowed : {true, false}) {
    if (windowed)
      ChooseWindowed(640, 480, false);
    else
      ChooseFullScreen(640, 480, 32, true);
    // The last argument lets one CreateSurface call through, so the primary succeeds and the back
    // buffer fails.
    DD_InjectFailure(DD_Op::CreateSurface, DDERR_INVALIDPIXELFORMAT, 1, 1);
    EXPECT_FALSE(VIDEO_Open());
    EXPECT_TRUE(BoxContains("DDERR_INVALIDPIXELFORMAT | CreateSurface BackBuffer"));
    EXPECT_EQ(DD_LiveSurfaceCount(), 0);
    EXPECT_EQ(DD_LiveObjectCount(), 0);
  }
}
