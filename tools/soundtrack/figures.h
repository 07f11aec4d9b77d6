// The song's figures, measured on the rendered module as a tracker musician
// listens to it: loudness and peaks, the drops (400 ms loudness of the last
// beat before a downbeat and of the first beat on it), loudness per section,
// the kick's decay and beater click, kick against snare, the drum bars written
// (variety, velocities, ghost notes, fills), pad against lead, the module's own
// fade, the stereo width, and what develops (the climax against the theme, the
// bass's notes, the filter sweep, the finale's own layer). soundcheck prints
// them; the tests hold the song to its limits with them.
// Depends on: tools/soundtrack (analysis, song).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SONG_Drop {
  int bar;                    // the downbeat's bar
  double lastBeat, firstBeat;  // 400 ms loudness, LUFS
};

struct SONG_Figures {
  double seconds = 0, integrated = 0, truePeak = 0, samplePeak = 0;
  double width = 0;                       // side over middle, dB, whole song
  std::vector<double> sectionWidth;       // per SONG_Sections()
  std::vector<SONG_Drop> drops;           // bars 17, 53 and the finale's first
  std::vector<double> sectionLoudness;    // LUFS per SONG_Sections()
  double crashDb = 0;                     // the crash alone over its first 250 ms at bar 17, against the whole mix there
  double kickDecayMs = 0;                 // to 20 dB under its peak
  double kickClickDb = 0;                 // 1-4 kHz of the kick's first 20 ms, against the theme's mix level
  double kickLoudness = 0, snareLoudness = 0;  // each channel alone, LUFS
  int drumBarKinds = 0;                   // different groove bars of kick, snare and hats together
  int kickBarRepeats = 0, snareBarRepeats = 0;  // most times one kick (snare) bar is played
  int hatBarKinds = 0;
  int drumVolumes = 0;                    // different volumes of drum hits
  int ghostNotes = 0;                     // groove snare hits at 30 % or less of the loudest snare
  int fillKinds = 0, fills = 0;           // the drum bars closing each eight-bar phrase of the groove (24, 32, 40, 60, 68, 76)
  double bassDucked = 0;                  // share of the groove's kick rows on which the bass is turned down
  double padLoudness = 0, leadLoudness = 0;  // bars 17-76, each part alone, LUFS
  double fadeDb = 0;                      // the last half second against bars 83-84, dB
  double climaxChanged = 0;               // share of the climax's lead rows that are not the theme a tone up
  double bassBeyondRoot = 0;              // share of groove bass notes off the bar's first pitch class
  int filterRows = 0, filterValues = 0;   // rows with a filter command (Z), different cutoffs set
  double filterMoveDb = 0;                // the acid line's 1-4 kHz level in bar 48 against bar 45 (the break's sweep)
  int finaleOnlyChannels = 0;             // channels that play in the finale and nowhere else
};

// Renders `module` (mix and parts alone) and reads its patterns. False with a
// description in `error` when it cannot be read.
bool SONG_Measure(const std::vector<uint8_t>& module, SONG_Figures* figures, std::string* error);
