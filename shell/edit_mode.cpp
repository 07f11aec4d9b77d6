// The edit mode.
#include "shell/edit_mode.h"
#include "shell/control_channel.h"
#include "shell/engine.h"
#include "shell/production.h"
#include "guio/script.h"
#include "guio/seek.h"
#include "guio/timeline.h"
#include "music/music.h"
#include "profile/entry_profile.h"
#include "profile/frame.h"
#include "profile/timeline_overlay.h"
#include "render/render.h"
#include "render/view3d.h"
#include "video/surfaces.h"
#include "video/view.h"
#include "runtime/globals.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/sys.h"
#include "platform/window.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

// Plays a timeline from a temporary copy of the author's folder and takes in edits to that folder
// while it runs. EDIT_Configure, EDIT_Prepare and EDIT_Run are to be called in that order, as the
// later ones use what the earlier ones stored. EDIT_Run's loop carries out the waiting commands,
// looks at the files, then plays or presents one frame. Seeks and reloads both go through
// ReplayTo, which restarts the scenes, parses the script again and plays from zero up to the
// wanted time. The session's state is shared in `g`; keys reach it as queued commands.
bool EDIT_On = false;

namespace {

constexpr uint32_t kPollMs = 100;        // how often the folder is looked at
constexpr uint32_t kPausedFrameMs = 20;  // screens presented while paused: about 50 a second
constexpr int32_t kDefaultRate = 60;     // frames per second of a replay
constexpr char kHelp[] =
    "commands: pause, play, toggle, seek SECONDS, seek BAR:BEAT, beat +N|-N, bar +N|-N, reload, state, "
    "rate FPS, overlay [on|off], profile [on|off], shot FILE, screen FILE, help, quit";

struct Stamp {
  fs::file_time_type time;
  uintmax_t size;
  bool operator!=(const Stamp& o) const { return time != o.time || size != o.size; }
};

struct Edit {
  fs::path source;      // the folder the author edits
  fs::path module;      // the module file beside it
  std::string moduleName;
  fs::path work;        // the working copy the engine reads
  fs::path startFolder;
  // A relative path does not start with a slash, so the name "//module" cannot clash with a file
  // of the folder.
  std::map<std::string, Stamp> stamps;  // files of the folder (relative, '/'), and the module as "//module"
  std::string script;
  GUIO_Outline outline;
  GUIO_Tempo tempo;
  bool paused = false;
  bool overlay = false;
  bool profiling = false;
  int32_t rate = kDefaultRate;
  float secondsAtStart = 0.0f;
  int volumeAtStart = 255;
  std::string error;    // shown over the picture until a reload succeeds
  std::string boxes;    // error boxes since the last reload began
  std::string scriptError;
  bool scriptLoaded = false;
  uint32_t lastPoll = 0;
  uint32_t previousTick = 0;
  std::vector<PROFILE_EntryFigure> figures;
  double profileScale = 0.0;
};

// What the scenes leave in the renderer for each other (light, colours,
// shading, the current 3D view), as it stood when the timeline began: a
// replay starts from it, so a scene played earlier leaves nothing behind.
struct RenderState {
  Vector lightDir;
  uint8_t highlight[3], ambient[3], alpha[3];
  uint32_t (*shade)(uint32_t);
  float factorX, factorY, centerX, centerY, farZ, nearZ;
  float frustum[24];
};

struct State {
  Edit edit;
  RenderState renderAtStart;
  // The replay's clock: its tick count follows the timeline being replayed, so
  // that scenes stepped by the tick count take the same steps as in a run.
  uint32_t replayTick = 0;
};
State g;

// RestoreRender must write back the same fields. A renderer setting added here has to be added to
// RenderState and to RestoreRender too, or it would leak from one replay into the next.
RenderState SaveRender() {
  RenderState r;
  r.lightDir = RENDER_LightDir;
  std::memcpy(r.highlight, RENDER_Highlight, 3);
  std::memcpy(r.ambient, RENDER_Ambient, 3);
  std::memcpy(r.alpha, RENDER_Alpha, 3);
  r.shade = RENDER_Shade;
  r.factorX = GBL3D_FactorX;
  r.factorY = GBL3D_FactorY;
  r.centerX = GBL3D_CenterX;
  r.centerY = GBL3D_CenterY;
  r.farZ = GBL3D_FarZ;
  r.nearZ = GBL3D_NearZ;
  std::memcpy(r.frustum, GBL3D_Frustum, sizeof(r.frustum));
  return r;
}

void RestoreRender(const RenderState& r) {
  RENDER_LightDir = r.lightDir;
  std::memcpy(RENDER_Highlight, r.highlight, 3);
  std::memcpy(RENDER_Ambient, r.ambient, 3);
  std::memcpy(RENDER_Alpha, r.alpha, 3);
  RENDER_Shade = r.shade;
  GBL3D_FactorX = r.factorX;
  GBL3D_FactorY = r.factorY;
  GBL3D_CenterX = r.centerX;
  GBL3D_CenterY = r.centerY;
  GBL3D_FarZ = r.farZ;
  GBL3D_NearZ = r.nearZ;
  std::memcpy(GBL3D_Frustum, r.frustum, sizeof(r.frustum));
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  return text;
}

std::string Seconds(int32_t ms) {
  // The sign is printed apart because -500 / 1000 is 0 and would lose it: -500 gives "-0.500".
  return Format("%s%d.%03d", ms < 0 ? "-" : "", std::abs(ms) / 1000, std::abs(ms) % 1000);
}

// ---- Files ------------------------------------------------------------------

std::map<std::string, Stamp> Scan() {
  std::map<std::string, Stamp> found;
  std::error_code error;
  // Errors go into error codes instead of exceptions, since files can come and go while the folder
  // is being read. An error in the walk itself ends it with what was found so far.
  for (fs::recursive_directory_iterator it(g.edit.source, error), end; !error && it != end; it.increment(error)) {
    std::error_code e;
    if (!it->is_regular_file(e)) continue;
    Stamp stamp{it->last_write_time(e), it->file_size(e)};
    if (!e) found[fs::relative(it->path(), g.edit.source, e).generic_string()] = stamp;
  }
  std::error_code e;
  if (!g.edit.module.empty()) found["//module"] = Stamp{fs::last_write_time(g.edit.module, e), fs::file_size(g.edit.module, e)};
  return found;
}

// The module may lie outside the edited folder, but its copy sits at the top of the working copy,
// where EDIT_Prepare puts it under its bare name.
fs::path WorkPath(const std::string& relative) {
  return relative == "//module" ? g.edit.work / g.edit.moduleName : g.edit.work / relative;
}

fs::path SourcePath(const std::string& relative) {
  return relative == "//module" ? g.edit.module : g.edit.source / relative;
}

bool ReadWhole(const fs::path& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  *bytes = all.str();
  return true;
}

bool WriteWhole(const fs::path& path, const std::string& bytes) {
  std::error_code e;
  fs::create_directories(path.parent_path(), e);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The module: Music's name beside the folder, in its parent or in ../run/,
// else the only .it file in one of those.
fs::path FindModule(const fs::path& folder, const std::string& name) {
  const fs::path places[] = {folder, folder.parent_path(), folder.parent_path() / "run"};
  std::error_code e;
  // The configured name is tried in all three places before any guess by extension. For the folder
  // /p/assets the places are /p/assets, /p and /p/run.
  for (const fs::path& place : places)
    if (fs::is_regular_file(place / name, e)) return place / name;
  for (const fs::path& place : places) {
    std::vector<fs::path> modules;
    for (fs::directory_iterator it(place, e), end; !e && it != end; it.increment(e))
      if (it->path().extension() == ".it") modules.push_back(it->path());
    // A place with two or more modules decides nothing and the search goes on. The empty path
    // returned at the end tells EDIT_Prepare to go on without music.
    if (modules.size() == 1) return modules[0];
  }
  return {};
}

// ---- Errors -----------------------------------------------------------------

void CollectBox(const char* text, const char* caption) {
  // Goes to standard error because standard output carries the command answers. Several boxes are
  // joined by newlines so that a later one does not replace an earlier one.
  std::fprintf(stderr, "intro: %s: %s\n", caption ? caption : "", text ? text : "");
  if (!g.edit.boxes.empty()) g.edit.boxes += "\n";
  g.edit.boxes += text ? text : "";
}

void ScriptError(const char* message) { g.edit.scriptError = message ? message : ""; }

// "file:line:column: message" of the last script error.
std::string ScriptErrorText() {
  // Reads the working copy, since that is what was parsed. It must therefore run before a failed
  // reload puts the old files back, or the line and column would be counted in the wrong text.
  std::string text;
  ReadWhole(g.edit.work / g.edit.script, &text);
  int position = GUIO_LastErrorPosition();
  std::string message = g.edit.scriptError.empty() ? g.edit.boxes : g.edit.scriptError;
  if (message.empty()) message = "the script did not load";
  if (position < 0) return g.edit.script + ": " + message;
  int line = 1, column = 1;
  for (int i = 0; i < position && i < static_cast<int>(text.size()); ++i) {
    if (text[static_cast<size_t>(i)] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return Format("%s:%d:%d: %s", g.edit.script.c_str(), line, column, message.c_str());
}

// ---- Timeline ---------------------------------------------------------------

// Parses the working copy's script afresh; false with edit.scriptError set.
bool LoadScript() {
  g.edit.scriptError.clear();
  g.edit.boxes.clear();
  GUIO_ClearTimeline();
  bool loaded = GUIO_LoadScript(g.edit.script.c_str());
  g.edit.scriptLoaded = loaded;
  if (!loaded && g.edit.scriptError.empty()) g.edit.scriptError = g.edit.boxes.empty() ? "the script did not load" : g.edit.boxes;
  // The outline and tempo are left as they were, so TimelineEnd still has a value for ReplayTo to
  // clamp to after a script that did not parse.
  if (!loaded) return false;
  g.edit.outline = GUIO_TakeOutline();
  std::string text;
  ReadWhole(g.edit.work / g.edit.script, &text);
  g.edit.tempo = GUIO_Tempo{};
  GUIO_ReadTempo(text.data(), text.size(), &g.edit.tempo);
  return true;
}

int32_t TimelineEnd() { return g.edit.outline.timelineEnd; }

// Just the tick count is replayed. The counters and the sleep stay real, so what is measured
// during a replay is true time.
const SYS_Clock kReplayClock = {
    [] { return g.replayTick; },
    [] { return SYS_RealClock().perfCounter(); },
    [] { return SYS_RealClock().perfFrequency(); },
    [] { return SYS_RealClock().timeStamp(); },
    [](uint32_t ms) { SYS_RealClock().sleep(ms); },
};

// `target` must not lie before `*current`, because the step is passed on unsigned. The tick is set
// before the frame is played, so scenes that read the clock see the time they are drawn for.
void PlayTo(int32_t* current, int32_t target, uint32_t base) {
  int32_t delta = target - *current;
  *current = target;
  g.replayTick = base + static_cast<uint32_t>(target);
  GUIO_PlayFrame(static_cast<uint32_t>(delta));
}

// Brings every scene and the timeline back to where they stand at its start,
// then plays frames up to `target` without showing them: on a grid of `rate`
// frames per second when exact (the frames a run at that rate computes), else
// the one frame at the target (every earlier action is called in it).
// False when the scenes could not start again.
bool ReplayTo(int32_t target, bool exact) {
  // Returns before LoadScript, which clears the collected boxes, so the messages of a scene that
  // failed are still there for Reload to show.
  if (!DEMO_ReloadScenes()) return false;
  LoadScript();
  // Playing may have changed these since the start. The values EDIT_Run noted before the first
  // parse are put back, so that the replay begins as the first run did.
  GUIO_Seconds = g.edit.secondsAtStart;
  MUSIC_SetVolume(g.edit.volumeAtStart);
  RestoreRender(g.renderAtStart);
  // Clamped after the parse, since the new script may end earlier than the old one. Whether it
  // parsed is left in scriptLoaded for Reload to read.
  target = std::clamp(target, 0, std::max(0, TimelineEnd()));
  // Read before the clock is swapped, so that the replayed ticks go on from the current ones.
  uint32_t base = SYS_GetTickCount();
  SYS_SetClock(&kReplayClock);
  int32_t current = 0;
  GUIO_SetNow(0, true);
  PlayTo(&current, 0, base);
  // Times are worked out from the frame number, not by adding a rounded step, so the rounding does
  // not build up: at a rate of 60 they are 16, 33, 50, and frame 60 falls on 1000. The last time
  // is cut to the target, which ends the loop.
  for (int64_t j = 1; exact && current < target; ++j) {
    // Closes the figures of the frame before, so that those kept after an exact replay cover its
    // last frame and not the whole replay.
    if (g.edit.profiling) PROFILE_EntriesNextFrame();
    PlayTo(&current, static_cast<int32_t>(std::min<int64_t>(j * 1000 / g.edit.rate, target)), base);
  }
  if (current < target) PlayTo(&current, target, base);
  SYS_SetClock(nullptr);
  if (g.edit.profiling) g.edit.figures = PROFILE_EntriesNextFrame();
  // The replay itself took real time; without this the next frame would advance the timeline by
  // that time as well.
  g.edit.previousTick = SYS_GetTickCount();
  return true;
}

void MusicFollows(int32_t now) {
  MUSIC_Seek(now / 1000.0);
  if (g.edit.paused) MUSIC_Pause();
  else MUSIC_Resume();
}

int32_t Now() { return GUIO_GetState().now; }

void SeekTo(int32_t target) {
  target = std::clamp(target, 0, std::max(0, TimelineEnd()));
  ReplayTo(target, true);
  MusicFollows(Now());
}

// ---- Reloads ------------------------------------------------------------------

void Reload(bool forced) {
  std::map<std::string, Stamp> now = Scan();
  std::vector<std::string> changed;
  for (const auto& [name, stamp] : now) {
    auto old = g.edit.stamps.find(name);
    if (forced || old == g.edit.stamps.end() || old->second != stamp) changed.push_back(name);
  }
  // Stored before anything is loaded, so a broken file is reported once and not at each poll. It
  // is tried again when its time or size next changes.
  g.edit.stamps = now;
  if (changed.empty()) return;
  uint32_t began = SYS_RealClock().tickCount();
  // The working copy takes the new files; the old ones are kept to go back to.
  std::map<std::string, std::string> previous;
  std::set<std::string> added;  // new files: going back removes them
  for (const std::string& name : changed) {
    std::string bytes, old;
    if (!ReadWhole(SourcePath(name), &bytes)) continue;
    if (ReadWhole(WorkPath(name), &old)) {
      // Back to what runs (an error undone): nothing to load, but the error goes.
      if (old == bytes && !forced) continue;
      previous[name] = old;
    } else {
      // The empty entry makes the file count as changed, while `added` makes the way back delete
      // it instead of leaving an empty file.
      previous[name] = std::string();
      added.insert(name);
    }
    WriteWhole(WorkPath(name), bytes);
  }
  // After a failed reload the working copy holds the old files again, so undoing the bad edit ends
  // up here: no bytes differ, and the error is taken down without a replay.
  if (previous.empty() && !forced) {
    if (!g.edit.error.empty()) {
      g.edit.error.clear();
      CONTROL_Answer("reloaded nothing new: the files are those running at " + Seconds(Now()));
    }
    return;
  }
  if (previous.count("//module"))
    CONTROL_Answer("note: the module changed; its new sound plays after a restart");
  auto restore = [&] {
    std::error_code e;
    for (const auto& [name, bytes] : previous)
      if (added.count(name)) fs::remove(WorkPath(name), e);
      else WriteWhole(WorkPath(name), bytes);
  };
  // Read before ReplayTo, which sets the timeline back to zero; both the new attempt and the way
  // back aim at this time.
  int32_t at = Now();
  g.edit.boxes.clear();
  // On at the same time at once (a seek to it replays the frames before it).
  bool scenesStarted = ReplayTo(at, false);
  // The scenes are asked about first: when they fail, LoadScript has not run and scriptLoaded
  // still tells of an earlier parse. The text is made before restore(), while the faulty script is
  // still in the working copy.
  std::string why = !scenesStarted ? "reload failed, the previous files stay: " +
                                         (g.edit.boxes.empty() ? std::string("a scene could not load its data") : g.edit.boxes)
                    : !g.edit.scriptLoaded ? ScriptErrorText()
                                         : std::string();
  if (!why.empty()) {
    restore();
    ReplayTo(at, false);
    MusicFollows(Now());
    g.edit.error = why;
    LOG_Message("Not reloaded: %s", why.c_str());
    CONTROL_Answer("error: " + why);
    return;
  }
  MusicFollows(Now());
  g.edit.error.clear();
  uint32_t took = SYS_RealClock().tickCount() - began;
  std::string names;
  for (const auto& [name, bytes] : previous) names += (names.empty() ? "" : ", ") + (name == "//module" ? g.edit.moduleName : name);
  if (names.empty()) names = "everything";
  LOG_Message("Reloaded %s in %u ms", names.c_str(), took);
  CONTROL_Answer(Format("reloaded %s in %u ms at %s", names.c_str(), took, Seconds(Now()).c_str()));
}

void PollFiles() {
  uint32_t tick = SYS_RealClock().tickCount();
  if (tick - g.edit.lastPoll < kPollMs) return;
  g.edit.lastPoll = tick;
  Reload(false);
}

// ---- Answers ----------------------------------------------------------------

std::string StateLine() {
  int32_t now = Now(), bar = 1, beat = 1;
  GUIO_BarBeat(now, g.edit.tempo, &bar, &beat);
  double music = 0.0;
  int32_t order = -1, row = -1;
  std::string position = "order -";
  std::string musicText = "music -";
  if (MUSIC_Position(&music, &order, &row)) {
    position = Format("order %d:%d", order, row);
    musicText = Format("music %.4f", music);
  }
  std::string line = Format("state time %s bar %d:%d %s %s %s", Seconds(now).c_str(), bar, beat, position.c_str(),
                            musicText.c_str(), g.edit.paused ? "paused" : "playing");
  for (const GUIO_OutlineEntry& e : g.edit.outline.entries) {
    if (!GUIO_EntryRunning(e, now)) continue;
    std::string layer = e.kind == GUIO_Kind::Base ? "base" : std::to_string(e.layer);
    line += Format(" | %s %s %.3f", layer.c_str(), e.name.c_str(), GUIO_EntryFraction(e, now));
  }
  return line;
}

// The screen (the primary surface, with its overlays) as 0x00RRGGBB pixels;
// the screen is read in 32 bits only.
bool ReadScreen(std::vector<uint32_t>* pixels, uint32_t* width, uint32_t* height, std::string* error) {
  DD_SurfaceDesc desc{};
  if (!VIDEO_Primary || DD_Lock(VIDEO_Primary, &desc) != DD_OK) return *error = "no screen to read", false;
  bool readable = desc.rgbBitCount == 32 && desc.surface;
  if (readable) {
    *width = desc.width;
    *height = desc.height;
    // Rows of the surface lie `pitch` bytes apart, which can be more than width * 4, so they are
    // copied one at a time into a buffer without gaps.
    pixels->resize(size_t{desc.width} * desc.height);
    for (uint32_t y = 0; y < desc.height; ++y)
      std::memcpy(pixels->data() + size_t{y} * desc.width, static_cast<const uint8_t*>(desc.surface) + int64_t{y} * desc.pitch,
                  size_t{desc.width} * 4);
  }
  DD_Unlock(VIDEO_Primary);
  if (!readable) *error = Format("the screen has %u bits a pixel; screen reads 32", desc.rgbBitCount);
  return readable;
}

// Writes the frame as drawn (without overlays) as a binary PPM, or the screen.
bool WriteFrame(const std::string& path, bool screen, std::string* error) {
  std::vector<uint32_t> pixels;
  uint32_t width = 0, height = 0;
  if (screen) {
    if (!ReadScreen(&pixels, &width, &height, error)) return false;
  } else {
    if (!GBL_Bits || GBL_Width <= 0 || GBL_Height <= 0) return *error = "no frame to read", false;
    width = static_cast<uint32_t>(GBL_Width);
    height = static_cast<uint32_t>(GBL_Height);
    pixels.resize(size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y)
      std::memcpy(pixels.data() + size_t{y} * width, GBL_Bits + static_cast<size_t>(y) * GBL_Pitch, width * 4);
  }
  // The text header is followed by three bytes per pixel. A 400 by 300 frame has a header of 15
  // bytes and 360000 bytes of colour, 360015 in all.
  std::string bytes = Format("P6\n%u %u\n255\n", width, height);
  size_t head = bytes.size();
  bytes.resize(head + size_t{width} * height * 3);
  for (size_t i = 0; i < pixels.size(); ++i) {
    bytes[head + i * 3] = static_cast<char>(pixels[i] >> 16);
    bytes[head + i * 3 + 1] = static_cast<char>(pixels[i] >> 8);
    bytes[head + i * 3 + 2] = static_cast<char>(pixels[i]);
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) return *error = "cannot write " + path, false;
  return true;
}

// A step of whole beats from the beat grid: forward to the next beat, back to
// the previous one (from a time between beats, back to the one before it).
int32_t StepBeats(int32_t now, int32_t beats) {
  // With 120 beats per minute a beat lasts 500 ms, so a time of 1200 stands at 2.4 beats. One beat
  // forward takes the floor, 2, and gives beat 3 at 1500; one beat back takes the ceiling, 3, and
  // gives beat 2 at 1000. The result can be negative, and SeekTo clamps it.
  double beatMs = 60000.0 / g.edit.tempo.bpm;
  double position = now / beatMs;
  double onGrid = beats > 0 ? std::floor(position + 1e-6) : std::ceil(position - 1e-6);
  return static_cast<int32_t>(std::lround((onGrid + beats) * beatMs));
}

// ---- Commands ---------------------------------------------------------------

void Pause(bool pause) {
  if (g.edit.paused == pause) return;
  g.edit.paused = pause;
  if (pause) {
    MUSIC_Pause();
  } else {
    // The ticks that went by while paused must not count, or the first frame after the pause would
    // jump ahead by all of them.
    g.edit.previousTick = SYS_GetTickCount();
    MusicFollows(Now());
  }
}

// One command line cut into its words.
struct Words {
  std::string line, command, argument, rest;
};

void Wrong(const std::string& why) { CONTROL_Answer("error: " + why); }

void DoTransport(const Words& w) {
  Pause(w.command == "toggle" ? !g.edit.paused : w.command == "pause");
  CONTROL_Answer(std::string("ok ") + (g.edit.paused ? "pause " : "play ") + Seconds(Now()));
}

void DoSeek(const Words& w) {
  int32_t target = 0;
  std::string why;
  if (w.command == "seek") {
    if (!GUIO_ParseTime(w.argument.c_str(), g.edit.tempo, &target, &why)) return Wrong(why + ": \"" + w.line + "\"");
  } else {
    char* end = nullptr;
    long count = std::strtol(w.argument.c_str(), &end, 10);
    // `*end` catches trailing characters, as in "4x". The limits refuse the huge value strtol
    // returns on overflow and keep the count small before it is multiplied by the beats of a bar.
    if (w.argument.empty() || *end || count < -10000 || count > 10000)
      return Wrong("a step is a whole number, as +1 or -4: \"" + w.line + "\"");
    target = StepBeats(Now(), static_cast<int32_t>(count * (w.command == "bar" ? g.edit.tempo.beatsPerBar : 1)));
  }
  SeekTo(target);
  CONTROL_Answer("ok seek " + Seconds(Now()));
}

void DoRate(const Words& w) {
  char* end = nullptr;
  long rate = std::strtol(w.argument.c_str(), &end, 10);
  // ReplayTo divides by the rate, so zero must not get through. At 1000 its steps are still one
  // whole millisecond; a higher rate would give frames that do not advance.
  if (w.argument.empty() || *end || rate < 1 || rate > 1000)
    return Wrong("a rate is 1 to 1000 frames per second: \"" + w.line + "\"");
  g.edit.rate = static_cast<int32_t>(rate);
  CONTROL_Answer(Format("ok rate %ld", rate));
}

// overlay and profile: on, off, or without a word the other way.
void DoSwitch(const Words& w) {
  if (!w.argument.empty() && w.argument != "on" && w.argument != "off")
    return Wrong(w.command + " takes on, off or nothing: \"" + w.line + "\"");
  bool& flag = w.command == "overlay" ? g.edit.overlay : g.edit.profiling;
  flag = w.argument.empty() ? !flag : w.argument == "on";
  if (w.command == "profile") {
    PROFILE_EntriesListen(g.edit.profiling);
    g.edit.figures.clear();
    g.edit.profileScale = 0.0;
  }
  CONTROL_Answer("ok " + w.command + (flag ? " on" : " off"));
}

void DoPicture(const Words& w) {
  if (w.argument.empty()) return Wrong(w.command + " needs a file name");
  // Joins the words again so that a file name may hold a blank: "shot my frame.ppm" arrives as the
  // argument "my" and the rest "frame.ppm".
  std::string path = w.argument + (w.rest.empty() ? "" : " " + w.rest), error;
  // The current folder is the working copy, which is deleted at the end, so a relative name is
  // taken from the folder the program was started in.
  if (!fs::path(path).is_absolute()) path = (g.edit.startFolder / path).string();
  if (w.command == "screen") FRAME_Present();  // the screen as it stands now, overlays and all
  if (!WriteFrame(path, w.command == "screen", &error)) return Wrong(error);
  CONTROL_Answer("ok " + w.command + " " + path);
}

void DoState(const Words&) { CONTROL_Answer(StateLine()); }
void DoReload(const Words&) { Reload(true); }
void DoHelp(const Words&) { CONTROL_Answer(kHelp); }
void DoQuit(const Words&) {
  GBL_Quit = true;
  CONTROL_Answer("ok quit");
}

struct Command {
  const char* name;
  int words;  // words after the name: 0, 1 (exactly one, or none for switches), or -1 (the rest of the line)
  void (*run)(const Words&);
};

constexpr Command kCommands[] = {
    {"pause", 0, DoTransport}, {"play", 0, DoTransport},   {"toggle", 0, DoTransport}, {"seek", 1, DoSeek},
    {"beat", 1, DoSeek},       {"bar", 1, DoSeek},         {"rate", 1, DoRate},        {"overlay", 1, DoSwitch},
    {"profile", 1, DoSwitch},  {"shot", -1, DoPicture},    {"screen", -1, DoPicture},  {"state", 0, DoState},
    {"reload", 0, DoReload},   {"help", 0, DoHelp},        {"quit", 0, DoQuit},
};

// Carries out one command line; anything not understood is answered with one
// error line and changes nothing.
void Execute(const std::string& line) {
  Words w;
  w.line = line;
  std::istringstream words(line);
  words >> w.command >> w.argument;
  std::getline(words, w.rest);
  w.rest.erase(0, w.rest.find_first_not_of(' '));
  if (w.command.empty()) return;
  for (const Command& c : kCommands) {
    if (w.command != c.name) continue;
    // Too few words are not caught here. The handler gets an empty argument and answers with its
    // own error or, for overlay and profile, takes it as a toggle.
    bool tooMany = (c.words == 0 && !w.argument.empty()) || (c.words == 1 && !w.rest.empty());
    if (tooMany) return Wrong("too many words for " + w.command + ": \"" + line + "\"; " + kHelp);
    return c.run(w);
  }
  Wrong("not understood: \"" + line + "\"; " + kHelp);
}

// ---- Overlay ----------------------------------------------------------------

void PaintOverlays() {
  int32_t now = Now();
  if (g.edit.overlay) {
    OVERLAY_Timeline t;
    t.now = now;
    t.paused = g.edit.paused;
    GUIO_BarBeat(now, g.edit.tempo, &t.bar, &t.beat);
    double music = 0.0;
    if (!MUSIC_Position(&music, &t.order, &t.row)) t.order = t.row = -1;
    std::vector<uint32_t> layers;
    for (const GUIO_OutlineEntry& e : g.edit.outline.entries)
      if (e.kind == GUIO_Kind::Layer && std::find(layers.begin(), layers.end(), e.layer) == layers.end()) layers.push_back(e.layer);
    std::sort(layers.begin(), layers.end());
    t.rowLabels.push_back("base");
    for (uint32_t layer : layers) t.rowLabels.push_back(Format("L%u", layer));
    for (const GUIO_OutlineEntry& e : g.edit.outline.entries) {
      if (e.kind == GUIO_Kind::Action) continue;
      // Keeps what touches the window centred on the current time. With a span of 10000 and a time
      // of 20000, entries that end before 15000 or start after 25000 are left out.
      if (e.end < now - t.spanMilliseconds / 2 || e.start > now + t.spanMilliseconds / 2) continue;
      // Row 0 is the base and the layers follow in sorted order without gaps: with layers 2, 5 and
      // 9 in the script, layer 5 gets row 2.
      int32_t row = e.kind == GUIO_Kind::Base ? 0
                                              : 1 + static_cast<int32_t>(std::find(layers.begin(), layers.end(), e.layer) - layers.begin());
      t.bars.push_back(OVERLAY_Bar{row, e.start, e.end, e.name, GUIO_EntryRunning(e, now), GUIO_EntryFraction(e, now)});
    }
    OVERLAY_PaintTimeline(t);
  }
  if (g.edit.profiling) PROFILE_PaintEntries(g.edit.figures, g.edit.profileScale);
  OVERLAY_PaintError(g.edit.error);
}

void Frame() {
  // Frames are still presented while the timeline stands still, so that overlays and errors stay
  // up to date. The sleep keeps this from turning into a busy loop.
  if (g.edit.paused || Now() >= TimelineEnd()) {
    // Reaching the end goes through Pause so that the music stops with the picture. The run itself
    // goes on, and a seek back followed by play resumes it.
    if (!g.edit.paused && Now() >= TimelineEnd()) Pause(true);
    SYS_Sleep(kPausedFrameMs);
    FRAME_Present();
    return;
  }
  uint32_t tick = SYS_GetTickCount();
  GUIO_PlayFrame(tick - g.edit.previousTick);
  g.edit.previousTick = tick;
  if (g.edit.profiling) {
    g.edit.figures = PROFILE_EntriesNextFrame();
    double total = 0.0;
    for (const PROFILE_EntryFigure& f : g.edit.figures) total += f.microseconds;
    // The scale jumps up to a new peak at once and shrinks by 2 percent a frame after it:
    // following a peak of 1000, a frame with a total of 600 is shown against 980. This keeps the
    // bars from changing scale at each frame.
    g.edit.profileScale = std::max(g.edit.profileScale * 0.98, total);
  }
  FRAME_Present();
}

// Queued instead of run on the spot, so the key's command is carried out between two frames in
// EDIT_Run's loop and answered like a typed one.
void KeyCommand(const char* line) { CONTROL_Push(line); }

}  // namespace

std::string editFolder;

void EDIT_Configure(const std::string& folder) {
  EDIT_On = true;
  editFolder = folder;
  TConfig& cfg = GBL_Config;
  cfg.Menu = 0;
  cfg.FullScreen = 0;
  cfg.TDFEnabled = 0;
}

bool EDIT_Prepare() {
  std::error_code e;
  // Noted, like the absolute source path below, before the current folder moves to the working
  // copy; relative names would point elsewhere after that.
  g.edit.startFolder = fs::current_path(e);
  fs::path folder = editFolder;
  if (folder.empty()) folder = fs::is_directory("build/assets", e) ? fs::path("build/assets") : fs::path("../assets");
  g.edit.source = fs::absolute(folder, e);
  if (!fs::is_directory(g.edit.source, e)) {
    std::fprintf(stderr, "intro: the edit folder %s is not a folder\n", g.edit.source.string().c_str());
    return false;
  }
  std::string musicName = fs::path(GBL_Config.Music).filename().string();
  g.edit.module = FindModule(g.edit.source, musicName);
  g.edit.moduleName = g.edit.module.empty() ? musicName : g.edit.module.filename().string();
  if (g.edit.module.empty())
    std::fprintf(stderr, "intro: no module %s beside %s; playing without music\n", musicName.c_str(),
                 g.edit.source.string().c_str());
  std::string pattern = (fs::temp_directory_path(e) / "tavolen-edit-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::fprintf(stderr, "intro: cannot make a working folder in %s\n", fs::temp_directory_path(e).string().c_str());
    return false;
  }
  g.edit.work = pattern;
  fs::copy(g.edit.source, g.edit.work, fs::copy_options::recursive | fs::copy_options::overwrite_existing, e);
  if (!g.edit.module.empty()) fs::copy_file(g.edit.module, g.edit.work / g.edit.moduleName, fs::copy_options::overwrite_existing, e);
  g.edit.stamps = Scan();
  // The bare name is enough because the module's copy lies at the top of the working copy, which
  // becomes the current folder on the next line.
  std::snprintf(GBL_Config.Music, sizeof(GBL_Config.Music), "%s", g.edit.moduleName.c_str());
  fs::current_path(g.edit.work, e);
  if (e) {
    std::fprintf(stderr, "intro: cannot work in %s\n", g.edit.work.string().c_str());
    return false;
  }
  // From here on the texts of message boxes and script errors are collected in `g.edit`, where
  // Reload and ScriptErrorText pick them up.
  SYS_SetMessageBoxHook(CollectBox);
  GUIO_SetFatalHandler(ScriptError);
  LOG_Message("Edit mode: playing %s from the working copy %s", g.edit.source.string().c_str(), g.edit.work.string().c_str());
  return true;
}

std::string EDIT_ScriptName(const char* fallback) {
  std::vector<std::string> scripts;
  std::error_code e;
  for (fs::directory_iterator it(g.edit.source, e), end; !e && it != end; it.increment(e))
    if (it->path().extension() == ".tgf") scripts.push_back(it->path().filename().string());
  return scripts.size() == 1 ? scripts[0] : std::string(fallback);
}

void EDIT_Run(const char* scriptName) {
  g.edit.script = scriptName;
  // These three snapshots come before the script is parsed and the first frame is played, since
  // either may change the values. ReplayTo goes back to them at each seek or reload.
  g.edit.secondsAtStart = GUIO_Seconds;
  g.edit.volumeAtStart = MUSIC_GetVolume();
  g.renderAtStart = SaveRender();
  // A script that does not parse does not end the run. The timeline is emptied and the loop
  // entered all the same, so that a corrected file can be taken in by Reload.
  if (!LoadScript()) {
    g.edit.error = ScriptErrorText();
    CONTROL_Answer("error: " + g.edit.error);
    GUIO_ClearTimeline();
    g.edit.outline = GUIO_Outline{};
  }
  FRAME_Overlay = PaintOverlays;
  CONTROL_Start();
  MUSIC_PlayFrom(0.0);
  // TAVOLEN_START replaces the script's own start, as in a run.
  int32_t start = ENGINE_StartSeconds > 0.0 ? static_cast<int32_t>(std::lround(ENGINE_StartSeconds * 1000.0))
                                            : GUIO_GetState().startOffset;
  start = std::clamp(start, 0, std::max(0, TimelineEnd()));
  GUIO_SetNow(start, true);
  g.edit.previousTick = SYS_GetTickCount();
  GUIO_PlayFrame(0);
  // A later start is replayed from zero, so the scenes have taken their earlier steps. A start at
  // 0 needs no replay, as the frame above has already played it.
  if (start > 0) SeekTo(start);
  FRAME_Present();
  CONTROL_Answer(Format("ready %s %s %s", g.edit.script.c_str(), Seconds(Now()).c_str(), Seconds(TimelineEnd()).c_str()));
  // The waiting commands are all carried out before the files are looked at and a frame is played,
  // so a seek shows in the next picture. The quit flag is tested again after them to leave without
  // another frame.
  while (!GBL_Quit) {
    std::string line;
    while (!GBL_Quit && CONTROL_Next(&line)) Execute(line);
    if (GBL_Quit) break;
    PollFiles();
    Frame();
  }
  FRAME_Overlay = nullptr;
  if (g.edit.profiling) PROFILE_EntriesListen(false);
  GUIO_SetNow(Now(), false);
  std::error_code e;
  // The program leaves the working copy before it is deleted, so that its current folder is not
  // one that no longer exists.
  fs::current_path(g.edit.startFolder, e);
  fs::remove_all(g.edit.work, e);
}

// True means the key was used here. Outside the edit mode, and for keys not listed, it returns
// false and the caller can give the key its usual meaning.
bool EDIT_KeyReleased(uint32_t key) {
  if (!EDIT_On) return false;
  switch (key) {
    case SYS_VK_SPACE: KeyCommand("toggle"); return true;
    case SYS_VK_LEFT: KeyCommand("beat -1"); return true;
    case SYS_VK_RIGHT: KeyCommand("beat +1"); return true;
    case SYS_VK_PRIOR: KeyCommand("bar -1"); return true;
    case SYS_VK_NEXT: KeyCommand("bar +1"); return true;
    case SYS_VK_HOME: KeyCommand("seek 0"); return true;
    case SYS_VK_TAB: KeyCommand("overlay"); return true;
    case SYS_VK_F8: KeyCommand("profile"); return true;
    default: return false;
  }
}
