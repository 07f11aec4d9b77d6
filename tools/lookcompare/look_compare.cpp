// Section by section comparison of two captures.
#include "tools/lookcompare/look_compare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

// Reduces each frame to three brightness figures, cuts the video into timed sections, then
// averages the figures per section to judge whether two captures look alike. LOOKCMP_Compare joins
// frames to the spans from LOOKCMP_Sections by time alone, so the section times and fps must refer
// to the same video clock.
LOOKCMP_Frame LOOKCMP_Measure(const uint8_t* rgb, uint32_t width, uint32_t height) {
  LOOKCMP_Frame f;
  uint64_t pixels = uint64_t{width} * height;
  // An empty frame keeps zero for all figures, near-black share included, and the divisions below
  // never see a zero count.
  if (pixels == 0) return f;
  // Luma in 1/10000 of a level: 2126 R + 7152 G + 722 B.
  const uint64_t black = static_cast<uint64_t>(LOOKCMP_NEAR_BLACK * 255 * 10000);
  const uint64_t white = static_cast<uint64_t>(LOOKCMP_NEAR_WHITE * 255 * 10000);
  uint64_t sum = 0, blacks = 0, whites = 0;
  for (uint64_t i = 0; i < pixels; ++i) {
    const uint8_t* p = rgb + i * 3;
    uint64_t y = 2126u * p[0] + 7152u * p[1] + 722u * p[2];
    sum += y;
    // The limit is 159375, so a grey of 15 (150000) counts as near black and 16 (160000) does not.
    blacks += y < black;
    whites += y > white;
  }
  f.mean = static_cast<double>(sum) / (static_cast<double>(pixels) * 255.0 * 10000.0);
  f.nearBlack = static_cast<double>(blacks) / static_cast<double>(pixels);
  f.nearWhite = static_cast<double>(whites) / static_cast<double>(pixels);
  return f;
}

std::vector<LOOKCMP_Section> LOOKCMP_Sections(const std::string& dump, double timelineStart) {
  std::vector<LOOKCMP_Section> sections;
  if (timelineStart > 0) sections.push_back({"loading", 0.0, timelineStart});
  std::istringstream in(dump);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind, name;
    int64_t start = 0, end = 0, scale = 0, duration = 0, delay = 0;
    // Scale, duration and delay are read only to reach the name; short lines and other kinds are
    // skipped.
    if (!(words >> kind >> start >> end >> scale >> duration >> delay >> name) || kind != "base") continue;
    char at[32];
    std::snprintf(at, sizeof(at), "@%.2f", static_cast<double>(start) / 1000.0);
    // Dump times are milliseconds of the timeline: start 2500 with timelineStart 4 gives the
    // suffix "@2.50" but a section start of 6.5.
    sections.push_back({name + at, timelineStart + static_cast<double>(start) / 1000.0,
                        timelineStart + static_cast<double>(end) / 1000.0});
  }
  return sections;
}

std::vector<LOOKCMP_Row> LOOKCMP_Compare(const std::vector<LOOKCMP_Section>& sections,
                                         const std::vector<LOOKCMP_Frame>& reference,
                                         const std::vector<LOOKCMP_Frame>& candidate, double fps) {
  std::vector<LOOKCMP_Row> rows;
  size_t frames = std::min(reference.size(), candidate.size());
  for (const LOOKCMP_Section& section : sections) {
    LOOKCMP_Row row;
    row.section = section;
    for (size_t k = 0; k < frames; ++k) {
      double t = static_cast<double>(k) / fps;
      // The end is exclusive: at 25 fps a section [2, 4) takes frames 50 to 99.
      if (t < section.start || t >= section.end) continue;
      ++row.frames;
      for (auto [side, frame] : {std::pair{&row.reference, &reference[k]}, std::pair{&row.candidate, &candidate[k]}}) {
        side->mean += frame->mean;
        side->nearBlack += frame->nearBlack;
        side->nearWhite += frame->nearWhite;
      }
    }
    if (row.frames == 0) continue;
    for (LOOKCMP_Frame* side : {&row.reference, &row.candidate}) {
      side->mean /= row.frames;
      side->nearBlack /= row.frames;
      side->nearWhite /= row.frames;
    }
    bool dark = row.reference.mean < LOOKCMP_DARK && row.candidate.mean < LOOKCMP_DARK;
    // A black reference against a brighter candidate gives infinity, which fails the ratio limits;
    // two black sides give 1.
    row.ratio = row.reference.mean > 0 ? row.candidate.mean / row.reference.mean : (row.candidate.mean > 0 ? INFINITY : 1.0);
    row.blackPoints = 100.0 * (row.candidate.nearBlack - row.reference.nearBlack);
    // Darkness waives only the ratio test; the near-black shares must still agree.
    row.pass = (dark || (row.ratio >= LOOKCMP_MIN_RATIO && row.ratio <= LOOKCMP_MAX_RATIO)) &&
               std::fabs(row.blackPoints) <= LOOKCMP_MAX_BLACK_POINTS;
    rows.push_back(row);
  }
  return rows;
}
