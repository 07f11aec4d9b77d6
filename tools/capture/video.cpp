// MP4 output through ffmpeg: encode while capturing, mux at the end.
#include "tools/capture/video.h"
#include "tools/capture/video_yuv.h"
#include "platform/process.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// Pipes converted frames into a running ffmpeg, which encodes them to a working file while the
// capture goes on. Finishing waits for that process, then either renames its file or runs ffmpeg
// again to add a sound track. The final name is only ever given by a rename as the last step, so a
// failed run leaves no partial video under it. The encoder handle is non-null only while a process
// is owned, and once the failed flag is set, further frames are refused.
constexpr const char* kProgram = "ffmpeg";
constexpr const char* kPresets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                    "medium",    "slow",      "slower",   "veryslow", "placebo"};

// Errors are ignored because either file may not exist. The sound file is not removed here.
void RemoveWorkingFiles(const CAP_Video& video) {
  std::error_code ignored;
  std::filesystem::remove(CAP_VideoStreamName(video.path), ignored);
  std::filesystem::remove(CAP_VideoPartName(video.path), ignored);
}

// Keeps the first reason, so a later failure caused by it does not hide it. Returns false so that
// callers can return its result directly.
bool Fail(CAP_Video* video, const std::string& what) {
  if (video->error.empty()) video->error = what + "; no video is written";
  video->failed = true;
  return false;
}

// ffmpeg's words for an exit status.
std::string Outcome(int status, const std::string& error) {
  return status < 0 ? error : "exit status " + std::to_string(status);
}

}  // namespace

bool CAP_IsPreset(const std::string& name) {
  return std::find(std::begin(kPresets), std::end(kPresets), name) != std::end(kPresets);
}

// The suffix follows the whole name, so out.mp4 gives out.mp4.part.mp4 in the same folder, where
// the final rename need not cross file systems.
std::string CAP_VideoPartName(const std::string& path) { return path + ".part.mp4"; }
std::string CAP_VideoStreamName(const std::string& path) { return path + ".part-video.mp4"; }
std::string CAP_VideoSoundName(const std::string& path) { return path + ".part-audio.wav"; }

bool CAP_VideoStart(CAP_Video* video, const std::string& path, uint32_t width, uint32_t height, uint32_t fps,
                    const std::string& preset, uint32_t crf) {
  video->path = path;
  video->width = width;
  video->height = height;
  // H.264 in 4:2:0 needs even sides: the conversion gives an odd one a black line more.
  const CAP_YuvLayout layout = CAP_YuvLayoutOf(width, height);
  // Sized once here and refilled for every frame.
  video->yuv.assign(layout.Bytes(), 0);
  const std::string size = std::to_string(layout.width) + "x" + std::to_string(layout.height);
  // Raw video carries no header, so the size, pixel format and rate given here must match the
  // bytes written by CAP_VideoFrame; the size is the layout's, not the caller's. The output format
  // is named explicitly, and -y replaces a leftover working file.
  const std::vector<std::string> arguments = {
      kProgram, "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", size, "-r",
      std::to_string(fps), "-i", "pipe:0", "-an", "-c:v", "libx264", "-preset", preset, "-crf", std::to_string(crf),
      "-pix_fmt", "yuv420p", "-f", "mp4", CAP_VideoStreamName(path)};
  std::string error;
  video->encoder = SYS_StartProcess(arguments, &error);
  if (!video->encoder) return Fail(video, error + " (the video needs the ffmpeg program)");
  return true;
}

bool CAP_VideoFrame(CAP_Video* video, const uint32_t* pixels) {
  if (video->failed || !video->encoder) return false;
  CAP_ToYuv420(video->yuv.data(), pixels, video->width, video->height, video->width);
  std::string error;
  if (SYS_ProcessWrite(video->encoder, video->yuv.data(), video->yuv.size(), &error)) return true;
  std::string status;
  // A failed write says little by itself, so the process is finished to get its exit status for
  // the message. Clearing the handle afterwards keeps CAP_VideoAbandon from using it again.
  int result = SYS_FinishProcess(video->encoder, &status);
  video->encoder = nullptr;
  RemoveWorkingFiles(*video);
  return Fail(video, "ffmpeg failed while encoding (" + error + ", " + Outcome(result, status) + ")");
}

bool CAP_VideoFinish(CAP_Video* video, const std::string& soundPath) {
  if (video->failed || !video->encoder) {
    // Cleans up first; Fail then keeps an earlier error if there was one.
    CAP_VideoAbandon(video);
    return Fail(video, "ffmpeg did not run");
  }
  std::string error;
  // The MP4 is complete only once ffmpeg has seen the end of its input and exited, so this comes
  // before any use of the file.
  int status = SYS_FinishProcess(video->encoder, &error);
  video->encoder = nullptr;
  if (status != 0) {
    RemoveWorkingFiles(*video);
    return Fail(video, "ffmpeg failed to encode the frames (" + Outcome(status, error) + ")");
  }
  std::error_code code;
  if (soundPath.empty()) {  // no sound: the encoder's file is the video
    std::filesystem::rename(CAP_VideoStreamName(video->path), video->path, code);
    // After a successful rename the stream file is already gone; this matters when the rename
    // failed.
    RemoveWorkingFiles(*video);
    if (code) return Fail(video, "cannot name the video " + video->path + ": " + code.message());
    return true;
  }
  // Takes the picture from the first input unchanged and encodes only the sound, as AAC. The
  // result goes to a second working file, since ffmpeg cannot write over the one it is reading.
  const std::vector<std::string> arguments = {
      kProgram, "-hide_banner", "-loglevel", "error", "-y", "-i", CAP_VideoStreamName(video->path), "-i", soundPath,
      "-map", "0:v", "-map", "1:a", "-c:v", "copy", "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-f",
      "mp4", CAP_VideoPartName(video->path)};
  status = SYS_RunProcess(arguments, &error);
  if (status != 0) {
    RemoveWorkingFiles(*video);
    return Fail(video, "ffmpeg failed to add the sound (" + Outcome(status, error) + ")");
  }
  std::filesystem::rename(CAP_VideoPartName(video->path), video->path, code);
  RemoveWorkingFiles(*video);
  if (code) return Fail(video, "cannot name the video " + video->path + ": " + code.message());
  return true;
}

// Can be called more than once and before a start: a null handle is not killed, and an empty path
// removes nothing. A video already renamed to its final name stays.
void CAP_VideoAbandon(CAP_Video* video) {
  if (video->encoder) SYS_KillProcess(video->encoder);
  video->encoder = nullptr;
  if (!video->path.empty()) RemoveWorkingFiles(*video);
  video->failed = true;
}
