// Segmented capture (`capture --segments N`): the span is cut into N
// consecutive parts, and N capture processes (this program again, each with
// the --from and --to of its part) draw them at once. Each computes the frames
// before its part without writing them, as --from does, so every frame is the
// one a single capture makes. The parts' videos (encoded without sound) are
// joined without re-encoding (ffmpeg's concat demuxer, stream copy), their
// soundtracks joined sample for sample and encoded once with the whole video,
// their hashes printed in frame order; PNG files go to the one folder.
// Progress and interrupts behave as in a single capture: an interrupt stops
// every part, and nothing half made is left under an output's name.
// Depends on: tools/capture (options, capture, video, wav_file), platform/process.h.
#pragma once
#include "tools/capture/options.h"

#include <cstdint>
#include <string>
#include <vector>

// Runs the segmented capture (options.segments > 1); the exit status as
// CAP_Run's.
int CAP_RunSegments(const CAP_Options& options);

// The parts of frames [first, end): bounds b_0 = first < b_1 < ... < b_n =
// end, with n = min(segments, end - first). A part's process draws every frame
// before its part too, so earlier parts are longer: with `drawShare` the cost
// of drawing a frame over the cost of drawing and writing one (0 to 1; 0 gives
// equal parts), every process has about the same work.
std::vector<uint64_t> CAP_SegmentBounds(uint64_t first, uint64_t end, uint32_t segments, double drawShare);

// Joins PCM WAV files as CAP_WavFile writes them (the same format each) into
// `path`, sample for sample; false with the reason in `error` (a file that is
// not such a WAV, a different format, a failed write).
bool CAP_JoinWavFiles(const std::vector<std::string>& parts, const std::string& path, std::string* error);
