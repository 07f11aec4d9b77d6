// The MP4 output through the `ffmpeg` program: the frames, converted here to
// YUV 4:2:0 (tools/capture/video_yuv.h), go raw through a pipe into an H.264
// encoder (x264 on every core, at the preset and CRF asked for) writing
// FILE.part-video.mp4; at the end the
// video and the soundtrack (a WAV) are put together with AAC sound into
// FILE.part.mp4, which then becomes FILE. Nothing named FILE exists before
// the whole video is complete; on any failure the working files are removed.
// Depends on: platform/process.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SYS_Process;

// The encoder's defaults: a preset fast enough for real-time HD on a few
// cores and a CRF that keeps the pictures close to lossless.
constexpr const char* CAP_DEFAULT_PRESET = "veryfast";
constexpr uint32_t CAP_DEFAULT_CRF = 18;
constexpr uint32_t CAP_MAX_CRF = 51;
// x264's presets, fastest first; false for any other name.
bool CAP_IsPreset(const std::string& name);

struct CAP_Video {
  std::string path;          // the finished video
  SYS_Process* encoder = nullptr;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> yuv;  // the frame being sent
  bool failed = false;
  std::string error;         // what went wrong, naming ffmpeg
};

// The working file names for `path`.
std::string CAP_VideoPartName(const std::string& path);       // FILE.part.mp4
std::string CAP_VideoStreamName(const std::string& path);     // FILE.part-video.mp4
std::string CAP_VideoSoundName(const std::string& path);      // FILE.part-audio.wav

// Starts the encoder for frames of width × height at `fps` with x264's
// `preset` and `crf`; false (with `error`) when ffmpeg cannot be started.
bool CAP_VideoStart(CAP_Video* video, const std::string& path, uint32_t width, uint32_t height, uint32_t fps,
                    const std::string& preset = CAP_DEFAULT_PRESET, uint32_t crf = CAP_DEFAULT_CRF);
// Sends one frame (width × height 32-bit pixels, bytes B, G, R, unused);
// false once ffmpeg has failed (the video is then given up).
bool CAP_VideoFrame(CAP_Video* video, const uint32_t* pixels);
// Ends the encoder and, when it succeeded, muxes the video with the WAV at
// `soundPath` into the finished file (an empty `soundPath`: the video alone). False (with `error`) when anything
// failed; the working files are removed either way (the WAV is left alone).
bool CAP_VideoFinish(CAP_Video* video, const std::string& soundPath);
// Gives the video up: stops ffmpeg and removes the working files.
void CAP_VideoAbandon(CAP_Video* video);
