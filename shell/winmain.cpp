// Program entry, demo thread and message loop.
#include "shell/winmain.h"
#include "shell/cmdline.h"
#include "shell/config.h"
#include "shell/edit_mode.h"
#include "shell/engine.h"
#include "shell/exit_status.h"
#include "shell/production.h"
#include "shell/start.h"
#include "shell/window_proc.h"
#include "guio/script.h"
#include "runtime/globals.h"
#include "runtime/log.h"
#include "runtime/mem.h"
#include "runtime/settings.h"
#include "video/select.h"
#include "platform/clock.h"
#include "platform/sys.h"
#include "platform/window.h"
#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kMessageWaitMs = 100;

// The program's run: the words of its command line, and the demo thread.
struct RunState {
  char** argumentArray = nullptr;
  int argumentCount = 0;
  SYS_Thread* demoThread = nullptr;  // kept for the join; GBL_Thread is cleared by the thread
};
RunState g;

void DemoThread(void*) {
  LOG_Message("Executing main...");
  DEMO_Main(g.argumentCount, g.argumentArray);
  LOG_Message("Main finished");
  GBL_Quit = true;
  GBL_Thread = SYS_InvalidThread();
  GBL_ThreadDone = true;
}

// TAVOLEN_QUIT_AFTER_MS: milliseconds after the demo thread starts at which the
// run acts as if Esc had been released; 0 when unset.
// Anything but a whole number from 1 to 4294967295 is named on standard error
// and ignored (the run then ends as usual).
uint32_t QuitAfterMs() {
  const char* value = std::getenv("TAVOLEN_QUIT_AFTER_MS");
  if (!value || !value[0]) return 0;
  char* end = nullptr;
  errno = 0;
  unsigned long long ms = std::strtoull(value, &end, 10);
  if (*end != 0 || value[0] < '0' || value[0] > '9' || errno == ERANGE || ms == 0 || ms > UINT32_MAX) {
    std::fprintf(stderr, "intro: TAVOLEN_QUIT_AFTER_MS=%s is not a whole number of milliseconds (1 to %u); ignored\n",
                 value, UINT32_MAX);
    return 0;
  }
  return static_cast<uint32_t>(ms);
}

// TAVOLEN_START: seconds into the production at which the timeline and the
// music begin (an authoring aid); anything but a number from 0 to 1000000 is
// named on standard error and ignored.
void ReadStartTime() {
  const char* value = std::getenv("TAVOLEN_START");
  if (!value || !value[0]) return;
  char* end = nullptr;
  double seconds = std::strtod(value, &end);
  if (end == value || *end != 0 || !(seconds >= 0.0 && seconds <= 1000000.0)) {
    std::fprintf(stderr, "intro: TAVOLEN_START=%s is not a time in seconds (0 to 1000000); starting at 0\n", value);
    return;
  }
  ENGINE_StartSeconds = seconds;
  LOG_Message("Starting the timeline and the music at %.3f s (TAVOLEN_START)", seconds);
}

void MessageLoop() {
  uint32_t quitAfter = QuitAfterMs();
  uint32_t start = SYS_GetTickCount();
  bool quitSent = false;
  while (!GBL_ThreadDone) {
    uint32_t wait = kMessageWaitMs;
    if (quitAfter && !quitSent) {
      uint32_t elapsed = SYS_GetTickCount() - start;
      if (elapsed >= quitAfter) {
        SYS_SendMessage(SYS_WM_KEYUP, SYS_VK_ESCAPE);
        quitSent = true;
      } else if (quitAfter - elapsed < wait) {
        wait = quitAfter - elapsed;
      }
    }
    SYS_DispatchOneMessage(wait);
  }
}

// A statement error in the script ends the process at once, after its error
// box, with the script's exit status.
void ScriptFailed(const char* message) {
  EXIT_Fail(EXIT_SCRIPT, message);
  std::_Exit(EXIT_Status());
}

// An error box with `text`, and the failure of `kind` named on standard error.
void Fail(EXIT_Kind kind, const char* text) {
  LOG_Error("%s", text);
  EXIT_Fail(kind, text);
}

// The display the environment names must open before anything is chosen for
// it; headless runs have none to open.
bool DisplayOpens() {
  if (SYS_InitVideo()) return true;
  std::string text = "cannot open display " + SYS_DisplayName();
  LOG_Message("%s", text.c_str());
  EXIT_Fail(EXIT_DISPLAY, text.c_str());
  return false;
}

// Step 5: device and mode; leaving the dialog is the user's choice, not a failure.
bool ChooseDisplay() {
  if (VIDEO_Init()) return true;
  if (!VIDEO_SetupCancelled) EXIT_Fail(EXIT_DISPLAY, nullptr);
  return false;
}

// The help and information texts: on standard output when it is a terminal
// (someone typed the command), else in their box.
void ShowText(const char* text, const char* caption) {
  if (!SYS_StandardOutputIsTerminal()) {
    SYS_MessageBox(text, caption, false);
    return;
  }
  std::string lines = text;
  lines.erase(std::remove(lines.begin(), lines.end(), '\r'), lines.end());
  std::fputs(lines.c_str(), stdout);
  std::fflush(stdout);
}

// Words the options skip are named on standard error (the run goes on); a
// value that cannot work ends the start with status 2 before anything opens.
bool OptionsCanWork() {
  CMD_Problems problems = CMD_Check(g.argumentCount, g.argumentArray);
  for (const std::string& word : problems.ignored)
    std::fprintf(stderr, "intro: ignoring \"%s\": it is not an option (intro -h lists them)\n", word.c_str());
  if (problems.refused.empty()) return true;
  EXIT_UsageError((problems.refused + " (intro -h lists the options)").c_str());
  return false;
}

// Steps up to the creation of the window; false ends the program.
bool StartUp(const char* commandLine) {
  SHELL_DetectProcessor();
  if (!CFG_Load()) {
    Fail(EXIT_CONFIG, "Can't load default config");
    return false;
  }

  g.argumentArray = static_cast<char**>(GetMem(CMD_MAX_ARGUMENTS * sizeof(char*)));
  if (!g.argumentArray) return false;
  static std::string lineBuffer;
  lineBuffer = commandLine ? commandLine : "\"\"";
  g.argumentCount = CMD_SplitCommandLine(lineBuffer.data(), g.argumentArray, CMD_MAX_ARGUMENTS);

  int parsed = CMD_Parse(g.argumentCount, g.argumentArray);
  if (parsed == CMD_HELP) {
    ShowText(CMD_HelpText(), "Tavolen Help - by Talorvex");
    return false;
  }
  if (parsed == CMD_INFO) {
    ShowText(CMD_InfoText(), "Talorvex");
    return false;
  }
  if (!OptionsCanWork()) return false;
  if (CMD_Edit) EDIT_Configure(CMD_EditFolder);
  if (!DisplayOpens() || !ChooseDisplay()) return false;
  if (GBL_Config.Save) {
    LOG_Message("Saving tavolen configuration");
    CFG_Save();
  }
  if (GBL_MMXDetected) LOG_Message("MMX detected!");
  if (!SHELL_PrepareRun(GBL_Config.Logs != 0)) {
    LOG_Error("Unable to init Log System");
    EXIT_Fail(EXIT_LOG, "Unable to init Log System (log.txt cannot be written)");
    return false;
  }
  if (EDIT_On && !EDIT_Prepare()) {
    EXIT_Fail(EXIT_ARCHIVE, "the edit folder cannot be played");
    return false;
  }
  LOG_Message("Registering window class");
  GBL_Instance = g.argumentArray;  // any non-null identity of this program instance
  LOG_Message("Variable initialization!");
  ReadStartTime();
  LOG_Message("Setting Priority!");
  return true;
}

bool CreateWindowAndThread() {
  LOG_Message("Creating window!");
  bool windowed = VIDEO_Windowed;
  int width = static_cast<int>(VIDEO_FrameWidth) + (windowed ? SYS_BORDER_WIDTH : 0);
  int height = static_cast<int>(VIDEO_FrameHeight) + (windowed ? SYS_BORDER_HEIGHT : 0);
  if (!SYS_CreateMainWindow(GBL_Config.Caption, 0, 0, width, height, !windowed, WND_Procedure)) {
    Fail(EXIT_WINDOW, "Can't create window handle");
    return false;
  }
  GBL_Window = SYS_WindowSdlHandle();
  SYS_ShowCursor(windowed);
  LOG_Message("Showing Window!");
  SYS_ShowMainWindow();

  LOG_Message("Begin thread!");
  SYS_Thread* thread = SYS_StartThread(DemoThread, nullptr);
  if (!thread) {
    Fail(EXIT_THREAD, "Can't create thread");
    return false;
  }
  g.demoThread = thread;
  GBL_Thread = thread;
  return true;
}

}  // namespace

char* SHELL_CommandLineFromArgv(int argc, char** argv) {
  static std::string line;
  const char* program = argc > 0 && argv[0] ? argv[0] : "intro";
  line.assign(1, '"');
  line.append(program);
  line.push_back('"');
  for (int i = 1; i < argc; ++i) {
    line += ' ';
    line += argv[i];
  }
  return line.data();
}

int WinMain(const char* commandLine) {
  GUIO_SetFatalHandler(ScriptFailed);
  if (!StartUp(commandLine) || !CreateWindowAndThread()) {
    // Failures end the program where they happen, without the closing report.
    if (g.argumentArray) FreeMem(g.argumentArray);
    g.argumentArray = nullptr;
    SYS_DestroyMainWindow();
    return EXIT_Status();
  }
  LOG_Message("Entering message loop!");
  MessageLoop();
  SYS_JoinThread(g.demoThread);
  g.demoThread = nullptr;

  FreeMem(g.argumentArray);
  g.argumentArray = nullptr;
  MemReport();
  LOG_Message("Application closed");
  LOG_Close();
  SYS_DestroyMainWindow();
  return EXIT_Status();
}
