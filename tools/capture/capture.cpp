// The capture session: frame clock, present hook, offline sound and outputs.
#include "tools/capture/capture.h"
#include "tools/capture/frame_clock.h"
#include "tools/capture/look_meter.h"
#include "tools/capture/picture.h"
#include "tools/capture/video.h"
#include "tools/capture/wav_file.h"
#include "shell/config.h"
#include "shell/exit_status.h"
#include "shell/production.h"
#include "shell/start.h"
#include "guio/timeline.h"
#include "profile/entry_profile.h"
#include "scenes/scroll.h"
#include "runtime/list.h"
#include "video/select.h"
#include "runtime/globals.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/process.h"
#include "platform/sys.h"
#include "setup/setup.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t kNoEnd = UINT64_MAX;
constexpr uint64_t kAudioStep = 8192;       // sample frames rendered per call
constexpr uint32_t kProgressEveryMs = 250;  // real time between progress lines
constexpr uint64_t kQueuedBytes = 128u << 20;  // frames waiting for the writer, at most (but 2 to 8 frames)

using Picture = std::shared_ptr<CAP_Picture>;

// A frame decided on the demo thread, written by the writer thread.
struct Job {
  uint64_t frame;
  Picture picture;
  bool timeline = false;  // the production's timeline had started when the frame was shown
};

// The writer thread: hashes, PNG files, the video's frames and the contact
// sheet are made there, in frame order, while the production draws on.
struct Writer {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Job> jobs;
  size_t depth = 2;        // jobs queued at most
  bool closing = false;
};

struct Session {
  CAP_Options options;
  CAP_Clock clock{60, 0};
  Picture picture;                // the last presented screen; black before the first
  std::vector<Picture> pool;      // frames' memory, reused once no job holds it
  Writer writer;
  uint64_t firstFrame = 0;        // first frame written
  uint64_t endFrame = kNoEnd;     // one past the last frame written (kNoEnd: the production's end)
  uint64_t nextFrame = 0;         // first frame not decided yet: ceil(units / 1000)
  uint64_t written = 0;
  uint64_t sheetIndex = 0;        // next contact sheet slot (its time: index × every)
  // Sound: the offline mix, rendered up to the clock.
  bool soundWanted = false;
  uint32_t rate = 44100;
  int channels = 1, bits = 16;
  uint64_t samplesRendered = 0;
  std::vector<uint8_t> sound;
  std::string soundPath;          // the WAV written: --wav, or the video's working file
  CAP_WavFile wav;
  CAP_Video video;
  bool videoWanted = false;
  bool videoErrorShown = false;
  CAP_ContactSheet sheet;
  bool sheetFull = false;
  bool framesWanted = false;      // some output takes the pictures (not only the sound)
  bool lookWanted = false;
  LOOK_Meter look;
  uint64_t lookFirst = kNoEnd;    // the first frame measured: the first of the timeline in the span
  // Outcome.
  std::mutex failureMutex;
  std::string failure;            // the first output failure: the capture stops
  std::atomic<bool> failed{false};
  bool timelineSeen = false;
  uint64_t timelineStartUnits = 0;
  // Per-entry profile (--profile): one CSV row per entry and frame.
  std::FILE* profile = nullptr;
  // Progress line on a terminal, or progress lines for a segmented capture.
  bool progress = false;
  bool progressLines = false;
  uint32_t realStart = 0, lastProgress = 0;
};

Session session;
std::atomic<bool> interrupted{false};

// Any thread.
void Fail(const std::string& what) {
  {
    std::lock_guard lock(session.failureMutex);
    if (session.failure.empty()) session.failure = what;
  }
  session.failed = true;
  GBL_Quit = true;
}

// ---- Frames -----------------------------------------------------------------

std::string Seconds(uint64_t milliseconds) {
  char text[32];
  std::snprintf(text, sizeof(text), "%llu.%03llu", static_cast<unsigned long long>(milliseconds / 1000),
                static_cast<unsigned long long>(milliseconds % 1000));
  return text;
}

std::string PngName(uint64_t frame) {
  char name[32];
  std::snprintf(name, sizeof(name), "frame_%06llu.png", static_cast<unsigned long long>(frame));
  return (std::filesystem::path(session.options.pngFolder) / name).string();
}

// The contact sheet takes the first frame at or after each multiple of --every.
void AddToSheet(uint64_t frame, const CAP_Picture& picture) {
  const CAP_Options& o = session.options;
  // The slot at or before the frame's time, then on to the first one not before the frame.
  auto below = static_cast<uint64_t>(static_cast<unsigned __int128>(frame) * 1000000 /
                                     (static_cast<unsigned __int128>(o.fps) * o.everyMicroseconds));
  uint64_t slot = std::max(session.sheetIndex, below);
  while (CAP_FirstFrameAtOrAfter(slot * o.everyMicroseconds, o.fps) < frame) ++slot;
  session.sheetIndex = slot;
  if (CAP_FirstFrameAtOrAfter(slot * o.everyMicroseconds, o.fps) != frame) return;
  ++session.sheetIndex;
  if (CAP_SheetAdd(&session.sheet, picture, frame, CAP_FrameMilliseconds(frame, o.fps)) || session.sheetFull) return;
  session.sheetFull = true;
  std::fprintf(stderr, "capture: the contact sheet is full (%zu frames); later ones are left out\n",
               CAP_MAX_SHEET_FRAMES);
}

// Names the video's failure on standard error, once, as soon as it is known.
void ShowVideoError() {
  if (session.videoErrorShown || session.video.error.empty()) return;
  session.videoErrorShown = true;
  std::fprintf(stderr, "capture: %s\n", session.video.error.c_str());
}

// Writes one frame to every output (writer thread).
void WriteFrame(const Job& job) {
  if (session.failed) return;
  const CAP_Options& o = session.options;
  const CAP_Picture& picture = *job.picture;
  if (o.hash)
    std::printf("%llu %s %s\n", static_cast<unsigned long long>(job.frame),
                Seconds(CAP_FrameMilliseconds(job.frame, o.fps)).c_str(), CAP_PictureHash(picture).c_str());
  std::string error;
  if (!o.pngFolder.empty() && !CAP_WritePng(picture, PngName(job.frame), &error)) return Fail(error);
  if (session.videoWanted && !session.video.failed && !CAP_VideoFrame(&session.video, picture.pixels.data()))
    ShowVideoError();
  if (!o.contactSheet.empty()) AddToSheet(job.frame, picture);
  if (session.lookWanted && job.timeline) {
    if (session.lookFirst == kNoEnd) session.lookFirst = job.frame;
    LOOK_AddFrame(&session.look, picture.pixels.data(), picture.textGlow.empty() ? nullptr : picture.textGlow.data(),
                  picture.width);
  }
  if (o.hash && std::ferror(stdout)) return Fail(std::string("cannot write the hashes: ") + std::strerror(errno));
  ++session.written;
}

void WriterLoop() {
  Writer& w = session.writer;
  for (;;) {
    Job job;
    {
      std::unique_lock lock(w.mutex);
      w.changed.wait(lock, [&] { return w.closing || !w.jobs.empty(); });
      if (w.jobs.empty()) return;
      job = std::move(w.jobs.front());
      w.jobs.pop_front();
    }
    w.changed.notify_all();
    WriteFrame(job);
  }
}

// Hands frame k (the last presented screen) to the writer when it is in the span.
void Emit(uint64_t frame) {
  if (frame < session.firstFrame || frame >= session.endFrame || session.failed) return;
  Writer& w = session.writer;
  std::unique_lock lock(w.mutex);
  w.changed.wait(lock, [&] { return w.jobs.size() < w.depth; });
  w.jobs.push_back(Job{frame, session.picture, session.timelineSeen});
  lock.unlock();
  w.changed.notify_all();
}

// Lets the writer finish the frames queued and end.
void StopWriter() {
  Writer& w = session.writer;
  if (!w.thread.joinable()) return;
  {
    std::lock_guard lock(w.mutex);
    w.closing = true;
  }
  w.changed.notify_all();
  w.thread.join();
}

// ---- Sound ------------------------------------------------------------------

uint64_t SoundEnd() {
  return session.endFrame == kNoEnd ? kNoEnd
                                    : CAP_SampleAt(session.clock, session.endFrame * CAP_UNITS_PER_FRAME, session.rate);
}

// Keeps the samples of [first, first + count) that lie in the written span.
void WriteSound(uint64_t first, const uint8_t* samples, uint64_t count) {
  uint64_t begin = std::max(first, CAP_SampleAt(session.clock, session.firstFrame * CAP_UNITS_PER_FRAME, session.rate));
  uint64_t end = std::min(first + count, SoundEnd());
  if (begin >= end) return;
  size_t frameBytes = static_cast<size_t>(session.channels * session.bits / 8);
  if (!CAP_WavWrite(&session.wav, samples + (begin - first) * frameBytes, (end - begin) * frameBytes))
    Fail(session.wav.error);
}

// Mixes the sound up to `units` on the clock (silence while no music plays).
void PullSound(uint64_t units) {
  uint64_t target = CAP_SampleAt(session.clock, units, session.rate);
  size_t frameBytes = static_cast<size_t>(session.channels * session.bits / 8);
  while (session.samplesRendered < target) {
    uint64_t count = std::min(target - session.samplesRendered, kAudioStep);
    session.sound.resize(count * frameBytes);
    if (!AUDIO_Render(session.sound.data(), count))
      std::memset(session.sound.data(), session.bits == 8 ? 128 : 0, session.sound.size());
    if (!session.failed) WriteSound(session.samplesRendered, session.sound.data(), count);
    session.samplesRendered += count;
  }
}

// ---- Clock ------------------------------------------------------------------

// Moves the clock on: the frames whose time is passed are decided (they show
// the last screen) and the sound is mixed up to the new time.
void Advance(uint64_t units) {
  uint64_t to = session.clock.units + units;
  uint64_t first = 0, end = 0;
  CAP_FramesBetween(session.clock.units, to, &first, &end);
  for (uint64_t frame = first; frame < end; ++frame) Emit(frame);
  session.nextFrame = end;
  if (session.soundWanted) PullSound(to);
  session.clock.units = to;
}

uint32_t TickCount() { return CAP_TickCount(session.clock); }
uint64_t PerfCounter() { return CAP_PerfCounter(session.clock); }
uint64_t PerfFrequency() { return CAP_PerfFrequency(session.clock); }
uint64_t TimeStamp() { return CAP_TimeStamp(session.clock); }
void Sleep(uint32_t milliseconds) { Advance(CAP_UnitsOfMilliseconds(session.clock, milliseconds)); }

const SYS_Clock kFrameClock = {TickCount, PerfCounter, PerfFrequency, TimeStamp, Sleep};

// ---- Presentation -----------------------------------------------------------

void ShowProgress(bool last) {
  if (!session.progress && !session.progressLines) return;
  uint32_t now = SYS_RealClock().tickCount();
  if (!last && now - session.lastProgress < kProgressEveryMs) return;
  session.lastProgress = now;
  uint64_t done = std::min(session.nextFrame, session.endFrame);
  if (session.progressLines) {
    // For the capture that runs this one: the frames of the span decided so far.
    std::fprintf(stderr, "capture: progress %llu\n",
                 static_cast<unsigned long long>(done > session.firstFrame ? done - session.firstFrame : 0));
    std::fflush(stderr);
    return;
  }
  double elapsed = (now - session.realStart) / 1000.0;
  double rate = elapsed > 0 ? done / elapsed : 0.0;
  // The total: the span's end, else the frames the timeline has left.
  uint64_t total = last ? done : session.endFrame;
  GUIO_State state = GUIO_GetState();
  if (total == kNoEnd && state.running && state.timelineEnd > state.now)
    total = done + (uint64_t(state.timelineEnd - state.now) * session.clock.fps + 999) / 1000;
  const char* end = last ? "\n" : "";
  if (total == kNoEnd) {
    std::fprintf(stderr, "\rcapture: frame %llu, %.1f frames/s (starting)   %s", static_cast<unsigned long long>(done),
                 rate, end);
  } else {
    double left = rate > 0 ? (total - done) / rate : 0.0;
    std::fprintf(stderr, "\rcapture: frame %llu of %llu (%3.0f%%), %.1f frames/s, %d:%02d left   %s",
                 static_cast<unsigned long long>(done), static_cast<unsigned long long>(total),
                 total ? 100.0 * done / total : 100.0, rate, static_cast<int>(left) / 60, static_cast<int>(left) % 60, end);
  }
  std::fflush(stderr);
}

// Memory for the next screen: a picture no queued job holds, else a new one.
Picture FreePicture() {
  for (Picture& picture : session.pool)
    if (picture.use_count() == 1) return picture;
  auto picture = std::make_shared<CAP_Picture>();
  picture->width = session.options.width;
  picture->height = session.options.height;
  picture->pixels.resize(size_t{picture->width} * picture->height);
  session.pool.push_back(picture);
  return picture;
}

// True while the scroll text runs on the timeline (one of its layer entries is due).
bool ScrollShown() {
  GUIO_State state = GUIO_GetState();
  if (!state.running || !state.layers) return false;
  ListIterator it;
  LIST_Begin(&it, state.layers);
  for (uint32_t i = 0; i < state.layers->count; ++i, LIST_Next(&it)) {
    const auto* entry = static_cast<const GUIO_Entry*>(LIST_SortedRecord(LIST_CurrentData(&it)));
    if (entry->callback == SCROLL_Scene1 && entry->start + entry->delay <= state.now && state.now < entry->end)
      return true;
  }
  return false;
}

// The glow that drew the scroll's letters over this screen, for the look meter.
void CopyTextGlow(CAP_Picture* picture) {
  picture->textGlow.clear();
  const uint8_t* glow = SCROLL_Glow();
  size_t count = size_t{picture->width} * picture->height;
  if (!session.lookWanted || !glow || static_cast<size_t>(SCROLL_GlowSize()) < count || !ScrollShown()) return;
  picture->textGlow.assign(glow, glow + count);
}

// Takes the screen as the frame that is shown from now on.
void CopyScreen(const uint8_t* pixels, uint32_t width, uint32_t height, int32_t pitch, uint32_t bpp) {
  if (bpp != 32 || width != session.options.width || height != session.options.height) {
    Fail("the screen is " + std::to_string(width) + "x" + std::to_string(height) + " at " + std::to_string(bpp) +
         " bits, not the frame asked for");
    return;
  }
  session.picture.reset();
  Picture picture = FreePicture();
  for (uint32_t y = 0; y < height; ++y)
    std::memcpy(picture->pixels.data() + size_t{y} * width, pixels + static_cast<int64_t>(y) * pitch, size_t{width} * 4);
  CopyTextGlow(picture.get());
  session.picture = picture;
}

// The entries' times of the screen being presented, as rows of the frame that first shows it.
void WriteProfile() {
  if (!session.profile) return;
  std::vector<PROFILE_EntryFigure> figures = PROFILE_EntriesNextFrame();
  uint64_t frame = 0, end = 0;
  CAP_FramesBetween(session.clock.units, session.clock.units + CAP_UNITS_PER_FRAME, &frame, &end);
  if (frame < session.firstFrame || frame >= session.endFrame || session.failed) return;
  for (const PROFILE_EntryFigure& f : figures)
    std::fprintf(session.profile, "%llu,%s,%.1f\n", static_cast<unsigned long long>(frame), f.entry.c_str(),
                 f.microseconds);
  if (std::ferror(session.profile)) Fail("cannot write the profile " + session.options.profile + ": " + std::strerror(errno));
}

void Present(const uint8_t* pixels, uint32_t width, uint32_t height, int32_t pitch, uint32_t bpp) {
  if (!session.timelineSeen && GUIO_GetState().running) {
    session.timelineSeen = true;
    session.timelineStartUnits = session.clock.units;
  }
  WriteProfile();
  if (session.framesWanted) CopyScreen(pixels, width, height, pitch, bpp);
  Advance(CAP_UNITS_PER_FRAME);
  ShowProgress(false);
  if (interrupted) Fail("interrupted");
  if (session.endFrame != kNoEnd && session.clock.units >= session.endFrame * CAP_UNITS_PER_FRAME) GBL_Quit = true;
}

// ---- Set-up and the end -------------------------------------------------------

void MessageBoxToStandardError(const char* text, const char* caption) {
  std::fprintf(stderr, "capture: %s: %s\n", caption, text);
}

void OnInterrupt(int) { interrupted = true; }

// The settings of a capture: the built-in defaults (no tavolen.cfg, so that a
// user's file changes no frame), full screen at the frame size in 32 bits,
// sound on (mixed offline) with the setup dialog's start flags (stereo), no
// overlays, no dialog, priority left alone.
void Configure(const CAP_Options& options) {
  CFG_LoadDefaults();
  TConfig& cfg = GBL_Config;
  cfg.Menu = 0;
  cfg.Save = 0;
  cfg.Logs = 0;
  cfg.FullScreen = 1;
  cfg.FixedScreen = 0;
  cfg.FixedScaled = 0;
  cfg.DefaultWidth = static_cast<int32_t>(options.width);
  cfg.DefaultHeight = static_cast<int32_t>(options.height);
  cfg.DefaultBpp = 32;
  cfg.Sound = 1;
  cfg.SoundFlags = SETUP_START_SOUND_FLAGS;
  cfg.Profile = 0;
  cfg.Fps = 0;
  cfg.Priority = -1;
  cfg.Threads = static_cast<int32_t>(options.threads);
  if (!options.production.empty()) {
    std::snprintf(cfg.TDFFile, sizeof(cfg.TDFFile), "%s.tdf", options.production.c_str());
    std::snprintf(cfg.Music, sizeof(cfg.Music), "%s.it", options.production.c_str());
  }
}

bool OpenOutputs(const CAP_Options& options) {
  Session& s = session;
  s.options = options;
  s.clock = CAP_Clock{options.fps, 0};
  s.picture = FreePicture();  // black until the first screen
  uint64_t frameBytes = uint64_t{options.width} * options.height * 4;
  s.writer.depth = static_cast<size_t>(std::clamp<uint64_t>(kQueuedBytes / frameBytes, 2, 8));
  s.writer.thread = std::thread(WriterLoop);
  s.firstFrame = CAP_FirstFrameAtOrAfter(options.fromMicroseconds, options.fps);
  s.endFrame = options.hasTo ? CAP_FirstFrameAtOrAfter(options.toMicroseconds, options.fps) : kNoEnd;
  s.rate = static_cast<uint32_t>(GBL_Config.SoundQuality);
  s.channels = (GBL_Config.SoundFlags & AUDIO_DEVICE_MONO) ? 1 : 2;
  s.bits = (GBL_Config.SoundFlags & AUDIO_DEVICE_8BITS) ? 8 : 16;
  s.videoWanted = !options.video.empty();
  s.lookWanted = !options.look.empty();
  s.framesWanted = options.hash || s.videoWanted || !options.pngFolder.empty() || !options.contactSheet.empty() ||
                   s.lookWanted;
  if (s.lookWanted) LOOK_Begin(&s.look, options.fps, options.width, options.height);
  s.soundPath = !options.wav.empty()                   ? options.wav
                : s.videoWanted && !options.mute ? CAP_VideoSoundName(options.video)
                                                 : "";
  s.soundWanted = !s.soundPath.empty();
  if (s.soundWanted && !CAP_WavOpen(&s.wav, s.soundPath, s.rate, s.channels, s.bits)) {
    std::fprintf(stderr, "capture: %s\n", s.wav.error.c_str());
    return false;
  }
  if (!options.contactSheet.empty()) CAP_SheetBegin(&s.sheet, options.width, options.height);
  if (!options.profile.empty()) {
    s.profile = std::fopen(options.profile.c_str(), "w");
    if (!s.profile) {
      std::fprintf(stderr, "capture: cannot write the profile %s: %s\n", options.profile.c_str(), std::strerror(errno));
      return false;
    }
    std::fputs("frame,entry,microseconds\n", s.profile);
    PROFILE_EntriesListen(true);
  }
  if (s.videoWanted && !CAP_VideoStart(&s.video, options.video, options.width, options.height, options.fps, options.preset,
                                         options.crf))
    ShowVideoError();
  s.progressLines = CAP_IsSegment();
  s.progress = !s.progressLines && SYS_StandardErrorIsTerminal();
  s.realStart = s.lastProgress = SYS_RealClock().tickCount();
  return true;
}

void InstallHooks(bool on) {
  SYS_SetClock(on ? &kFrameClock : nullptr);
  DD_SetPresentHook(on ? Present : nullptr);
  SYS_SetMessageBoxHook(on ? MessageBoxToStandardError : nullptr);
  // A reader of the hashes that goes away is a write error, not the end of us.
  std::signal(SIGPIPE, on ? SIG_IGN : SIG_DFL);
}

// The sound of the last frames, after the music stopped, is silence.
void FinishSound(uint64_t endFrame) {
  if (!session.soundWanted) return;
  uint64_t end = CAP_SampleAt(session.clock, endFrame * CAP_UNITS_PER_FRAME, session.rate);
  size_t frameBytes = static_cast<size_t>(session.channels * session.bits / 8);
  while (!session.failed && session.samplesRendered < end) {
    uint64_t count = std::min(end - session.samplesRendered, kAudioStep);
    session.sound.assign(count * frameBytes, session.bits == 8 ? 128 : 0);
    WriteSound(session.samplesRendered, session.sound.data(), count);
    session.samplesRendered += count;
  }
  if (CAP_WavClose(&session.wav)) return;
  // A WAV file whose writing failed (a full disk) is cut short: it goes. Only
  // a regular file: a device named as the output (/dev/full) stays.
  Fail(session.wav.error);
  std::error_code ignored;
  if (std::filesystem::is_regular_file(std::filesystem::symlink_status(session.soundPath, ignored)))
    std::filesystem::remove(session.soundPath, ignored);
}

// The look meter's report of the timeline's frames that were written.
void WriteLookReport() {
  Session& s = session;
  uint64_t first = s.lookFirst == kNoEnd ? 0 : s.lookFirst;
  LOOK_Report report = LOOK_Summarize(s.look, 0, s.look.frames.size());
  report.firstFrame += first;
  report.endFrame += first;
  for (LOOK_Span* span : {&report.longestWashedOut, &report.longestFlat, &report.longestFrozen}) {
    span->first += first;
    span->end += first;
  }
  report.worstFlashFrame += first;
  report.minTextFrame += first;
  report.clockStart = double(s.timelineStartUnits) / (double(CAP_UNITS_PER_FRAME) * s.options.fps);
  std::string text = LOOK_FormatReport(report, LOOK_Limits{}) + LOOK_FormatSeconds(s.look, report, first);
  std::FILE* file = std::fopen(s.options.look.c_str(), "w");
  if (!file || std::fputs(text.c_str(), file) < 0 || std::fclose(file) != 0) {
    if (file) std::fclose(file);
    Fail("cannot write the look report " + s.options.look + ": " + std::strerror(errno));
  }
}

// Frames are written in order from the span's first: after a failure (a full
// disk) the last one written is not the last one computed.
void Summary() {
  const CAP_Options& o = session.options;
  uint64_t endFrame = session.firstFrame + session.written;
  std::string span = session.written == 0 ? std::string("no frames written")
                                          : std::to_string(session.written) + " frames written (" +
                                                std::to_string(session.firstFrame) + "-" + std::to_string(endFrame - 1) +
                                                ", " + Seconds(CAP_FrameMilliseconds(session.firstFrame, o.fps)) + "-" +
                                                Seconds(CAP_FrameMilliseconds(endFrame - 1, o.fps)) + " s)";
  std::string timeline = session.timelineSeen ? "the timeline started at " +
                                                    Seconds(session.timelineStartUnits / o.fps) + " s"
                                              : "the timeline did not start";
  std::fprintf(stderr, "capture: %s at %u fps, %ux%u; %s\n", span.c_str(), o.fps, o.width, o.height,
               timeline.c_str());
}

// Ends every output; false when one failed.
bool FinishOutputs() {
  Session& s = session;
  uint64_t endFrame = std::min(s.endFrame, s.nextFrame);
  StopWriter();
  ShowProgress(true);
  FinishSound(endFrame);
  std::fflush(stdout);
  std::string error;
  if (s.failure.empty() && !s.options.contactSheet.empty() && !CAP_SheetWrite(s.sheet, s.options.contactSheet, &error))
    Fail(error);
  if (s.written == 0 && s.failure.empty()) Fail("no frame lies in the span asked for: the production ends at " +
                                                Seconds(CAP_FrameMilliseconds(s.nextFrame, s.options.fps)) + " s");
  if (s.profile) {
    PROFILE_EntriesListen(false);
    if (std::fclose(s.profile) != 0 && s.failure.empty()) Fail("cannot write the profile " + s.options.profile);
    s.profile = nullptr;
  }
  bool videoOk = true;
  if (s.videoWanted) {
    if (s.failure.empty() && !s.video.failed) videoOk = CAP_VideoFinish(&s.video, s.options.mute ? "" : s.soundPath);
    else CAP_VideoAbandon(&s.video);
    if (s.video.failed) videoOk = false;
    ShowVideoError();
    std::error_code ignored;
    if (s.options.wav.empty()) std::filesystem::remove(CAP_VideoSoundName(s.options.video), ignored);
  }
  if (s.failure.empty() && s.lookWanted) WriteLookReport();
  Summary();
  if (!s.failure.empty()) std::fprintf(stderr, "capture: %s\n", s.failure.c_str());
  return s.failure.empty() && videoOk;
}

}  // namespace

bool CAP_Interrupted() { return interrupted; }

bool CAP_IsSegment() {
  const char* parent = std::getenv(CAP_SEGMENT_VARIABLE);
  return parent && parent[0];
}

void CAP_FramesBetween(uint64_t fromUnits, uint64_t toUnits, uint64_t* first, uint64_t* end) {
  *first = (fromUnits + CAP_UNITS_PER_FRAME - 1) / CAP_UNITS_PER_FRAME;
  *end = std::max(*first, (toUnits + CAP_UNITS_PER_FRAME - 1) / CAP_UNITS_PER_FRAME);
}

// Without SA_RESTART: a system call waiting when the signal comes (a write
// into a full pipe, ffmpeg's end) returns at once instead of going on waiting.
void CAP_CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int CAP_Run(const CAP_Options& options) {
  EXIT_SetProgramName("capture");
  CAP_CatchInterrupts();
  if (interrupted) {
    std::fputs("capture: interrupted\n", stderr);
    return 1;
  }
  if (CAP_IsSegment()) {
    // A segment ends with the capture that started it, whatever ended that.
    SYS_EndWithParent();
    if (std::to_string(SYS_ParentProcessId()) != std::getenv(CAP_SEGMENT_VARIABLE)) {
      std::fputs("capture: interrupted (the segmented capture that started this one has gone)\n", stderr);
      return 1;
    }
  }
  SHELL_DetectProcessor();
  Configure(options);
  if (!OpenOutputs(options)) return 1;
  InstallHooks(true);
  AUDIO_SetOffline(true);
  bool ready = VIDEO_Init() && SHELL_PrepareRun(false);
  if (ready) {
    DEMO_Main(0, nullptr);
  } else {
    Fail("the display could not be set up");
  }
  InstallHooks(false);
  bool written = FinishOutputs();
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  if (ready) LOG_Close();
  if (EXIT_Status() != 0) return EXIT_Status();
  return written ? 0 : 1;
}
