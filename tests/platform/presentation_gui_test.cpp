// The picture on today's screens, on X servers of 1280 × 1024 and 1920 × 1080
// of the test's own: with the shipped settings a known frame fills the window
// and the screen with its shape kept, follows the window when it is resized
// or maximised, stays 1:1 in the middle without scaling, and is smooth or
// sharp as the Bilinear Filter setting says; the live window of the
// production shows what `capture` draws at that time, scaled the same way.
#include "tests/support/capture.h"
#include "tests/support/golden.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_display.h"
#include "profile/fps.h"
#include "profile/frame.h"
#include "shell/config.h"
#include "shell/window_proc.h"
#include "video/select.h"
#include "video/surfaces.h"
#include "video/view.h"
#include "runtime/globals.h"
#include "runtime/settings.h"
#include "platform/clock.h"
#include "platform/display_test_hooks.h"
#include "platform/picture_scale.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

namespace {

constexpr const char* kTitle = "(- Dunor-3 Intro -)";

struct ScreenSize {
  int width, height;
  int depth = 24;
};

// An X server of the given size for the object's lifetime, named by DISPLAY meanwhile.
class OwnXServer {
 public:
  explicit OwnXServer(ScreenSize size) : previous_(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "") {
    for (int number = 300 + getpid() % 400;; ++number) {
      if (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) continue;
      name_ = ":" + std::to_string(number);
      std::string screen =
          std::to_string(size.width) + "x" + std::to_string(size.height) + "x" + std::to_string(size.depth);
      server_ = std::make_unique<ChildProcess>(
          "/bin/sh", std::vector<std::string>{"-c", "exec Xvfb " + name_ + " -screen 0 " + screen + " -nolisten tcp"});
      break;
    }
    setenv("DISPLAY", name_.c_str(), 1);
    for (int i = 0; i < 100 && ShellOutput("xdpyinfo 2>/dev/null | head -1").empty(); ++i) usleep(50000);
  }
  ~OwnXServer() {
    server_.reset();
    if (previous_.empty()) unsetenv("DISPLAY");
    else setenv("DISPLAY", previous_.c_str(), 1);
  }

 private:
  std::string previous_, name_;
  std::unique_ptr<ChildProcess> server_;
};

// Bright everywhere, so that the picture's box shows on a screenshot.
uint32_t Bright(int32_t x, int32_t y) {
  return 0x404040u + ((static_cast<uint32_t>(x * 3 + y) & 0x7F) << 16) + ((static_cast<uint32_t>(y) & 0x7F) << 8);
}

// Squares of 5 × 5 frame pixels, white and black: sharp edges.
uint32_t Squares(int32_t x, int32_t y) { return ((x / 5 + y / 5) & 1) ? 0xFFFFFFu : 0u; }

bool Lit(uint32_t pixel) {
  return ((pixel >> 16) & 0xFF) > 0x20 || ((pixel >> 8) & 0xFF) > 0x20 || (pixel & 0xFF) > 0x20;
}

// The smallest rectangle holding every lit pixel of the window's client area.
struct Box {
  int left = 0, top = 0, width = 0, height = 0;
};

void Pump(int ms) {
  uint32_t start = SYS_GetTickCount();
  while (SYS_GetTickCount() - start < static_cast<uint32_t>(ms)) SYS_DispatchOneMessage(10);
}

}  // namespace

class PresentationTest : public ::testing::TestWithParam<ScreenSize> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "GUI tests run under Xvfb (make test)";
    server = std::make_unique<OwnXServer>(GetParam());
    manager = std::make_unique<WindowManager>();
    std::filesystem::copy_file(TAVOLEN_SOURCE_DIR "/data/tavolen.cfg", dir.file("tavolen.cfg"));
    CFG_Load();
    GBL_Config.Menu = 0;
    GBL_ShowFps = false;
    GBL_ShowProfile = false;
    GBL_Quit = false;
  }
  void TearDown() override {
    stop = true;
    if (demo.joinable()) {
      while (VIDEO_DirectDraw != nullptr) Pump(20);
      demo.join();
    }
    SYS_DestroyMainWindow();
    manager.reset();
    server.reset();
  }
  // Selects the mode as the program does, opens its window and presents `frame` over and over.
  void Run(std::function<uint32_t(int32_t, int32_t)> frame) {
    ASSERT_TRUE(VIDEO_Init());
    bool windowed = VIDEO_Windowed;
    ASSERT_TRUE(SYS_CreateMainWindow(kTitle, 0, 0, static_cast<int>(VIDEO_FrameWidth) + (windowed ? 6 : 0),
                                     static_cast<int>(VIDEO_FrameHeight) + (windowed ? 23 : 0), !windowed,
                                     WND_Procedure));
    SYS_ShowMainWindow();
    demo = std::thread([this, frame] {
      if (!VIDEO_Open()) return;
      View* view = VIEW_Create(400, 300, 200, 150, 400, nullptr);
      for (int32_t y = 0; y < 300; ++y)
        for (int32_t x = 0; x < 400; ++x) view->bits[y * 400 + x] = frame(x, y);
      VIEW_SetCurrent(view);
      FPS_Init(false);
      while (!stop) FRAME_Present();
      VIEW_Free(view);
      VIDEO_Close();
    });
    Pump(1500);
  }
  // The client area's pixels and where it lies.
  std::vector<uint32_t> Client(XWindow* where) {
    Pump(600);
    std::optional<XWindow> window = FindWindow(kTitle);
    EXPECT_TRUE(window.has_value()) << ShellOutput("xwininfo -root -tree");
    *where = window.value_or(XWindow{});
    if (where->w <= 0 || where->h <= 0) return {};
    return ReadScreen(where->x, where->y, where->w, where->h);
  }
  Box PictureBox(XWindow* where) {
    std::vector<uint32_t> pixels = Client(where);
    Box box;
    int right = -1, bottom = -1, left = where->w, top = where->h;
    for (int y = 0; y < where->h; ++y)
      for (int x = 0; x < where->w; ++x)
        if (Lit(pixels[static_cast<size_t>(y) * where->w + x])) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    if (right >= left) box = Box{left, top, right - left + 1, bottom - top + 1};
    return box;
  }
  // The picture fills the client area one way and keeps the 4:3 shape, centred.
  void ExpectFilled(const Box& box, const XWindow& client) {
    std::printf("screen %dx%d, client area %dx%d: picture %dx%d at (%d, %d)\n", GetParam().width, GetParam().height,
                client.w, client.h, box.width, box.height, box.left, box.top);
    SCOPED_TRACE(testing::Message() << "client " << client.w << "x" << client.h << ", picture " << box.width << "x"
                                    << box.height << " at " << box.left << "," << box.top);
    bool wide = client.w * 3 >= client.h * 4;
    if (wide) EXPECT_NEAR(box.height, client.h, 1);
    else EXPECT_NEAR(box.width, client.w, 1);
    ASSERT_GT(box.height, 0);
    EXPECT_NEAR(static_cast<double>(box.width) / box.height, 4.0 / 3.0, 4.0 / 3.0 * 0.01);
    EXPECT_NEAR(box.left + box.width / 2.0, client.w / 2.0, 1.5);
    EXPECT_NEAR(box.top + box.height / 2.0, client.h / 2.0, 1.5);
  }

  TempDir dir;
  LogCapture log;
  std::unique_ptr<OwnXServer> server;
  std::unique_ptr<WindowManager> manager;
  std::thread demo;
  std::atomic<bool> stop{false};
};

// The shipped settings in a window: a comfortable first size, the picture
// filling it; then the user makes the window 800 × 600 and tall and narrow.
TEST_P(PresentationTest, TheWindowIsFilledAndFollowsItsSize) {
  Run(Bright);
  XWindow client;
  Box box = PictureBox(&client);
  EXPECT_EQ(client.w, 1024);
  EXPECT_EQ(client.h, 768);
  ExpectFilled(box, client);
  for (auto [width, height] : {std::pair{800, 600}, std::pair{360, 700}}) {
    Xdo("windowsize " + std::to_string(client.id) + " " + std::to_string(width) + " " + std::to_string(height));
    box = PictureBox(&client);
    EXPECT_EQ(client.w, width);
    EXPECT_EQ(client.h, height);
    ExpectFilled(box, client);
  }
}

// The user maximises the window (a double click on its title bar, as openbox
// has it): the picture follows the new client area at once, shape kept.
TEST_P(PresentationTest, AMaximisedWindowIsFilled) {
  Run(Bright);
  XWindow client;
  Box box = PictureBox(&client);
  ASSERT_EQ(client.w, 1024);
  ASSERT_EQ(client.h, 768);
  Xdo("mousemove " + std::to_string(client.x + client.w / 2) + " " + std::to_string(client.y - 8) +
      " click --repeat 2 --delay 80 1");
  box = PictureBox(&client);
  SCOPED_TRACE(ShellOutput("xprop -id " + std::to_string(client.id) + " _NET_WM_STATE"));
  // The whole width of the screen, nearly its whole height (the title bar).
  EXPECT_EQ(client.w, GetParam().width);
  EXPECT_GT(client.h, GetParam().height - 60);
  ExpectFilled(box, client);
}

// Full screen: the monitor's own mode, the 1024 × 768 screen scaled onto it.
TEST_P(PresentationTest, FullScreenFillsTheMonitorsHeight) {
  GBL_Config.FullScreen = 1;
  Run(Bright);
  XWindow client;
  Box box = PictureBox(&client);
  EXPECT_EQ(client.w, GetParam().width);
  EXPECT_EQ(client.h, GetParam().height);
  ExpectFilled(box, client);
}

// Without scaling the frame is shown 1:1 in the middle of the window, exactly.
TEST_P(PresentationTest, NotScaledTheFrameIsOneToOneInTheMiddle) {
  GBL_Config.FixedScaled = 0;
  Run(Bright);
  XWindow client;
  std::vector<uint32_t> pixels = Client(&client);
  ASSERT_EQ(client.w, 1024);
  ASSERT_EQ(client.h, 768);
  int wrong = 0;
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x) {
      bool inside = x >= 312 && x < 712 && y >= 234 && y < 534;
      uint32_t expected = inside ? Bright(x - 312, y - 234) : 0u;
      if ((pixels[static_cast<size_t>(y) * 1024 + x] & 0xFFFFFF) != expected && wrong++ < 5)
        ADD_FAILURE() << "(" << x << ", " << y << ") " << std::hex << pixels[static_cast<size_t>(y) * 1024 + x];
    }
  EXPECT_EQ(wrong, 0);
}

// The Bilinear Filter setting (Looped): on, the squares' edges are ramps of
// grey; off, every frame pixel is 2 × 2 screen pixels of pure black or white.
TEST_P(PresentationTest, TheFilterBoxChoosesSmoothOrSharp) {
  for (bool smooth : {true, false}) {
    SCOPED_TRACE(smooth ? "smooth" : "sharp");
    GBL_Config.Looped = smooth;
    Run(Squares);
    XWindow client;
    std::vector<uint32_t> pixels = Client(&client);
    ASSERT_EQ(client.w, 1024);
    ASSERT_EQ(client.h, 768);
    int grey = 0, wrong = 0;
    for (int y = 0; y < 768; ++y)
      for (int x = 0; x < 1024; ++x) {
        uint32_t p = pixels[static_cast<size_t>(y) * 1024 + x] & 0xFF;
        grey += p > 16 && p < 240;
        if (!smooth) {
          // 800 × 600 in the middle: frame pixel ((x - 112) / 2, (y - 84) / 2).
          bool inside = x >= 112 && x < 912 && y >= 84 && y < 684;
          uint32_t expected = inside ? Squares((x - 112) / 2, (y - 84) / 2) & 0xFF : 0u;
          wrong += p != expected;
        }
      }
    if (smooth) EXPECT_GT(grey, 1024 * 768 / 10);
    else EXPECT_EQ(grey, 0);
    EXPECT_EQ(wrong, 0);
    stop = true;
    demo.join();
    SYS_DestroyMainWindow();
    stop = false;
  }
}

// What the window shows is the frame scaled with the chosen filter: a frame
// of linear ramps, smoothly scaled to 1024 x 768, reads back as the ramps at
// each screen pixel's place in the frame (mean difference within 2 of 255).
TEST_P(PresentationTest, TheWindowShowsTheFrameScaledWithItsFilter) {
  auto ramps = [](int32_t x, int32_t y) {
    return static_cast<uint32_t>(x * 255 / 399) << 16 | static_cast<uint32_t>(y * 255 / 299) << 8 | 0x80u;
  };
  Run(ramps);
  XWindow client;
  std::vector<uint32_t> pixels = Client(&client);
  ASSERT_EQ(client.w, 1024);
  ASSERT_EQ(client.h, 768);
  double difference = 0;
  int count = 0;
  for (int y = 8; y < 760; y += 3)
    for (int x = 8; x < 1016; x += 3) {
      double u = (x + 0.5) * 400 / 1024 - 0.5, v = (y + 0.5) * 300 / 768 - 0.5;
      uint32_t p = pixels[static_cast<size_t>(y) * 1024 + x];
      difference += std::fabs(static_cast<double>((p >> 16) & 0xFF) - u * 255 / 399) +
                    std::fabs(static_cast<double>((p >> 8) & 0xFF) - v * 255 / 299) +
                    std::fabs(static_cast<double>(p & 0xFF) - 0x80);
      count += 3;
    }
  EXPECT_LE(difference / count, 2.0);
}

// A window whose pixels are not 32-bit words (a 16-bit X server) is drawn by
// SDL's software renderer instead of our scalers: filled all the same, and
// the log says which way the window is drawn. On the usual 24-bit server the
// picture goes into the window surface.
class WindowOutputTest : public PresentationTest {};

TEST_P(WindowOutputTest, TheWindowIsDrawnTheWayItsPixelsAllow) {
  Run(Bright);
  XWindow client;
  Box box = PictureBox(&client);
  ASSERT_EQ(client.w, 1024);
  ExpectFilled(box, client);
  if (GetParam().depth == 16) {
    EXPECT_TRUE(log.contains("drawn by SDL's software renderer")) << log.text();
  } else {
    EXPECT_TRUE(log.contains("scaled into the window surface")) << log.text();
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, WindowOutputTest, ::testing::Values(ScreenSize{1280, 1024, 16}, ScreenSize{1280, 1024, 24}),
                         [](const auto& info) { return std::to_string(info.param.depth) + "bits"; });

// The live production equals the captured one: `capture` draws the frame at
// a time of the second theme; the production in its window (the edit mode,
// which replays to a time with the capture's frames and holds the picture
// there) paused at that time shows that frame scaled with the window's own
// scaler and filter: mean difference at most 2 of 255 over the picture.
class LiveCaptureTest : public ::testing::TestWithParam<bool> {};

TEST_P(LiveCaptureTest, TheWindowShowsTheCapturedFrameScaled) {
  bool smooth = GetParam();
  TempDir work;
  ASSERT_TRUE(CopyProductionData(work.path()));
  // The frame, and where the production's timeline started on the capture's clock.
  ProgramRun captured = RunProgram("capture", "--fps 60 --from 64.43 --to 64.45 --png frames", work.path(), "", 120);
  ASSERT_EQ(captured.exitCode, 0) << captured.stdErr;
  std::smatch match;
  std::string summary = captured.stdOut + captured.stdErr;
  ASSERT_TRUE(std::regex_search(summary, match, std::regex(R"(written \((\d+)-\d+,.*timeline started at ([0-9.]+) s)")))
      << summary;
  int frameNumber = std::stoi(match[1]);
  double timeline = frameNumber / 60.0 - std::stod(match[2]);
  char name[64];
  std::snprintf(name, sizeof(name), "/frames/frame_%06d.png", frameNumber);
  int frameWidth = 0, frameHeight = 0;
  std::vector<uint8_t> rgb = GOLDEN_ReadRgbPng(work.path() + name, &frameWidth, &frameHeight);
  ASSERT_EQ(frameWidth, 400);
  ASSERT_EQ(frameHeight, 300);
  std::vector<uint32_t> frame(400 * 300);
  for (size_t i = 0; i < frame.size(); ++i)
    frame[i] = uint32_t{rgb[i * 3]} << 16 | uint32_t{rgb[i * 3 + 1]} << 8 | rgb[i * 3 + 2];

  // The production in a window of the shipped size, paused at that time.
  OwnXServer server(ScreenSize{1920, 1080});
  WindowManager manager;
  std::ofstream(work.file("tavolen.cfg")) << "[screen]\nFixedScaled=1\nDefaultWidth=1024\nDefaultHeight=768\n"
                                             "DefaultBpp=32\n[config]\nMenu=0\nSound=0\nMaxFps=70\nLooped="
                                          << (smooth ? 1 : 0) << "\n";
  std::string fifo = work.file("commands");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int commands = open(fifo.c_str(), O_RDWR);
  ASSERT_GE(commands, 0);
  ChildOptions options;
  options.folder = work.path();
  options.environment = {"SDL_AUDIODRIVER=dummy"};
  ChildProcess intro("/bin/sh",
                     {"-c", "exec '" + BuiltProgram("intro") + "' -edit '" TAVOLEN_BUILD_DIR "/assets' < '" + fifo + "'"},
                     options);
  auto await = [&](const std::string& prefix) {
    for (int i = 0; i < 6000 && intro.Running(); ++i) {
      if (intro.Out().find(prefix) != std::string::npos) return true;
      usleep(10000);
    }
    return false;
  };
  ASSERT_TRUE(await("ready ")) << intro.Err();
  char seek[64];
  std::snprintf(seek, sizeof(seek), "pause\nseek %.4f\n", timeline);
  ASSERT_EQ(write(commands, seek, std::strlen(seek)), static_cast<ssize_t>(std::strlen(seek)));
  ASSERT_TRUE(await("ok seek")) << intro.Out() << intro.Err();
  std::optional<XWindow> window = WaitWindow(kTitle);
  ASSERT_TRUE(window.has_value());
  usleep(500000);  // the held frame painted
  XWindow client = WindowById(window->id);
  ASSERT_EQ(client.w, 1024);
  ASSERT_EQ(client.h, 768);
  std::vector<uint32_t> shown = ReadScreen(client.x, client.y, client.w, client.h);
  ASSERT_EQ(shown.size(), size_t{1024} * 768);
  close(commands);

  // The captured frame as the window places and scales it.
  DD_Rect area{0, 0, 1024, 768};
  DD_Rect place = DD_PicturePlace(1024, 768, DD_FittedRect(area, 400, 300), 400, 300, 1024, 768, true, !smooth);
  int32_t width = place.right - place.left, height = place.bottom - place.top;
  EXPECT_EQ(height, smooth ? 768 : 600);
  // Mean difference over the picture from the frame scaled with a filter.
  auto meanDifference = [&](bool withSmooth) {
    std::vector<uint32_t> expected(static_cast<size_t>(width) * height);
    DD_ScalePicture(DD_ConstPicture{frame.data(), 400, 300, 400}, DD_Picture{expected.data(), width, height, width},
                    withSmooth);
    double difference = 0;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        uint32_t a = shown[static_cast<size_t>(y + place.top) * 1024 + x + place.left];
        uint32_t b = expected[static_cast<size_t>(y) * width + x];
        for (int shift = 0; shift < 24; shift += 8)
          difference += std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255));
      }
    return difference / (3.0 * width * height);
  };
  double mean = meanDifference(smooth), otherFilter = meanDifference(!smooth);
  std::printf("%s: frame %d (timeline %.4f s), picture %dx%d at (%d, %d), mean difference %.4f of 255 "
              "(%.4f from the frame scaled with the other filter)\n",
              smooth ? "smooth" : "sharp", frameNumber, timeline, width, height, place.left, place.top, mean,
              otherFilter);
  EXPECT_LE(mean, 2.0);
  // The filter shows: the other one's picture is plainly further off.
  EXPECT_LT(mean * 4, otherFilter);
  // Outside the picture the window is black.
  int lit = 0;
  for (int32_t y = 0; y < 768; ++y)
    for (int32_t x = 0; x < 1024; ++x)
      if (x < place.left || x >= place.right || y < place.top || y >= place.bottom)
        lit += (shown[static_cast<size_t>(y) * 1024 + x] & 0xFFFFFF) != 0;
  EXPECT_EQ(lit, 0);
}

INSTANTIATE_TEST_SUITE_P(Filters, LiveCaptureTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Smooth" : "Sharp"); });

INSTANTIATE_TEST_SUITE_P(Screens, PresentationTest, ::testing::Values(ScreenSize{1280, 1024}, ScreenSize{1920, 1080}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });
