// The composition. D minor for the opening, the theme and the break; a lift to
// E minor for the climax and the finale, which end in E minor. Every section is
// written bar by bar below; the helpers only place the notes.
#include "tools/soundtrack/song.h"

#include "tools/soundtrack/score.h"
#include "tools/soundtrack/synth.h"

namespace {

// Channels.
enum {
  kKick,
  kSnare,
  kHats,
  kBass,
  kPad,  // three voices: kPad, kPad + 1, kPad + 2
  kArp = kPad + 3,
  kLead,
  kEcho,
  kFx,
  kBell,
  kChannels
};
const int kPan[kChannels] = {32, 30, 42, 32, 12, 32, 52, 20, 30, 48, 32, 44};

// The main theme in D minor, four phrases of four bars (Dm Bb F C, three times,
// then Gm Bb A).
const char kTheme[] =
    "A4/3 D5/3 E5/2 F5/4 E5/2 D5/2 | D5/6 C5/2 D5/4 F5/4 | C5/3 F5/3 G5/2 A5/4 G5/2 F5/2 | E5/8 r/4 C5/2 D5/2 |"
    "F5/3 A5/3 G5/2 F5/4 E5/2 D5/2 | F5/6 D5/2 Bb4/4 D5/2 F5/2 | A5/3 C6/3 Bb5/2 A5/4 G5/2 F5/2 |"
    "G5/6 E5/2 C5/4 D5/2 E5/2 |"
    "A4/3 D5/3 E5/2 F5/4 E5/2 D5/2 | D5/6 C5/2 D5/4 F5/2 G5/2 | A5/3 C6/3 A5/2 G5/4 F5/2 G5/2 |"
    "E5/6 D5/2 C5/4 D5/4 |"
    "D5/3 G5/3 A5/2 Bb5/4 A5/2 G5/2 | F5/6 D5/2 F5/4 G5/4 | A5/6 G5/2 F5/4 E5/4 | C#5/8 D5/2 E5/2 A4/4 |";
const std::vector<std::string> kThemeChords = {"Dm", "Bb", "F", "C",   "Dm", "Bb", "F",     "C",
                                               "Dm", "Bb", "F", "C/E", "Gm", "Bb", "A7sus4", "A"};

// The second theme: long notes climbing over Gm Eb Bb F, Gm Eb C A.
const char kThemeB[] =
    "Bb5/8 A5/4 G5/4 | G5/8 F5/4 Eb5/4 | F5/6 D5/2 F5/4 A5/4 | C6/8 A5/4 F5/2 G5/2 |"
    "D6/8 C6/4 Bb5/4 | Bb5/6 G5/2 Eb5/4 G5/4 | C6/6 Bb5/2 A5/4 G5/4 | A5/4 E5/4 C#5/4 E5/4 |";
const std::vector<std::string> kThemeBChords = {"Gm", "Eb", "Bb", "F", "Gm", "Eb", "C", "A"};

// Drum kit symbols.
const std::vector<SCORE_Hit> kKickHits = {{'x', SYNTH_Kick, 54}, {'o', SYNTH_Kick, 40}};
const std::vector<SCORE_Hit> kSnareHits = {{'x', SYNTH_Snare, 54}, {'g', SYNTH_Snare, 22}, {'a', SYNTH_Snare, 24},
                                           {'b', SYNTH_Snare, 32},  {'c', SYNTH_Snare, 40}, {'d', SYNTH_Snare, 48},
                                           {'e', SYNTH_Snare, 58}};
const std::vector<SCORE_Hit> kHatHits = {
    {'x', SYNTH_ClosedHat, 38}, {'g', SYNTH_ClosedHat, 24}, {'o', SYNTH_OpenHat, 34}};

const std::vector<SONG_Section> kSections = {
    {"Opening", 1, 8},  {"Rise", 9, 8},     {"Theme", 17, 16}, {"Second theme", 33, 8}, {"Break", 41, 8},
    {"Build", 49, 4},   {"Climax", 53, 16}, {"Finale", 69, 8}, {"Outro", 77, 12}};

void Crash(Score& s, int bar, int volume) { s.Note(kFx, Score::Row(bar, 0), 60, SYNTH_Crash, volume); }

// Bars 1-8: the pad alone, a bell answering, a slow pluck from bar 5.
void Opening(Score& s) {
  s.Chords(1, {"Dm9", "Dm9", "Bbmaj7", "Bbmaj7", "Gm9", "Gm9", "A7sus4", "A7"});
  s.Pad(kPad, 3, 1, 8, SYNTH_Pad, 34);
  s.Melody(kBell, 1, "A5/12 E5/4 | F5/16 | D5/12 C5/4 | A4/16 | Bb4/8 D5/8 | F5/16 | E5/8 D5/8 | C#5/16 |",
           SYNTH_Bell, 24);
  s.Arp(kArp, 5, 4, "0.1.2.3.4.3.2.1.", SYNTH_Pluck, 26, 57);
}

// Bars 9-16: the theme's chords arrive with the bass; the kick first on the half
// bar, then on every beat with the hats; a riser and a snare roll into the theme.
void Rise(Score& s) {
  s.Chords(9, {"Dm", "Bb", "F", "C", "Dm", "Bb", "F", "C"});
  s.Pad(kPad, 3, 9, 8, SYNTH_Pad, 30);
  s.Bass(kBass, 9, 4, "R..R..R...R..R..", SYNTH_Bass, 50);
  s.Bass(kBass, 13, 4, "..R...R...R...RO", SYNTH_Bass, 52);
  s.Drums(kKick, 9, 4, "x.......x.......", kKickHits);
  s.Drums(kKick, 13, 3, "x...x...x...x...", kKickHits);
  s.Drums(kKick, 16, 1, "x...x...x...x.oo", kKickHits);
  s.Drums(kHats, 13, 4, "..x...x...x...x.", kHatHits);
  s.Drums(kSnare, 16, 1, "a.a.b.b.c.c.ddee", kSnareHits);
  s.Arp(kArp, 9, 4, "0.2.1.3.0.2.1.3.", SYNTH_Pluck, 24, 57);
  s.Arp(kArp, 13, 4, "0213021302130213", SYNTH_Pluck, 26, 57);
  s.Note(kFx, Score::Row(15, 0), 60, SYNTH_Riser, 40);
}

// The full groove under a theme: kick on the beats, snare on two and four, hats,
// offbeat bass, pad and a broken arpeggio.
void Groove(Score& s, int firstBar, int bars, bool openHats) {
  s.Drums(kKick, firstBar, bars, "x...x...x...x...", kKickHits);
  s.Drums(kSnare, firstBar, bars, "....x.......x..g", kSnareHits);
  s.Drums(kHats, firstBar, bars, openHats ? "g.o.g.o.g.o.g.o." : "g.x.g.x.g.x.g.x.", kHatHits);
  s.Bass(kBass, firstBar, bars, "..R.r.R...R.r.RO", SYNTH_Bass, 52);
  s.Arp(kArp, firstBar, bars, "0242124202421242", SYNTH_Pluck, 22, 57);
}

// Bars 17-32: the theme; open hats in its second half; a fill closes each half.
void Theme(Score& s) {
  s.Chords(17, kThemeChords);
  Groove(s, 17, 16, false);
  s.Drums(kHats, 25, 8, "g.o.g.o.g.o.g.o.", kHatHits);
  s.Drums(kSnare, 24, 1, "....x.......x.bc", kSnareHits);
  s.Drums(kSnare, 32, 1, "....x...c.d.x.de", kSnareHits);
  s.Pad(kPad, 3, 17, 16, SYNTH_Pad, 24);
  s.Melody(kLead, 17, kTheme, SYNTH_Lead, 46);
  s.Echo(kLead, kEcho, 17, 16, 3, 45);
  Crash(s, 17, 44);
  Crash(s, 25, 36);
}

// Bars 33-40: the second theme over rolling sixteenths.
void SecondTheme(Score& s) {
  s.Chords(33, kThemeBChords);
  Groove(s, 33, 8, true);
  s.Bass(kBass, 33, 8, "R.RrR.RrR.RrR.RO", SYNTH_Bass, 50);
  s.Arp(kArp, 33, 8, "0123432101234321", SYNTH_Pluck, 22, 55);
  s.Drums(kSnare, 40, 1, "....x.......xcde", kSnareHits);
  s.Pad(kPad, 3, 33, 8, SYNTH_Pad, 26);
  s.Melody(kLead, 33, kThemeB, SYNTH_Lead, 44);
  s.Echo(kLead, kEcho, 33, 8, 3, 45);
  Crash(s, 33, 40);
}

// Bars 41-48: drums out, the pad in front, fragments of the theme's first
// motif echoing down through the chords; soft hats return at bar 45.
void Break(Score& s) {
  s.Chords(41, {"Bbmaj7", "Bbmaj7", "Am7", "Am7", "Gm7", "Gm7", "A7sus4", "A7"});
  s.Pad(kPad, 3, 41, 8, SYNTH_Pad, 36);
  s.Bass(kBass, 41, 8, "R...............", SYNTH_BassHeld, 40);
  s.Arp(kArp, 41, 8, "0.2.4.2.1.3.5.3.", SYNTH_Pluck, 22, 55);
  s.Drums(kHats, 45, 4, "..g...g...g...g.", kHatHits);
  s.Melody(kLead, 41,
           "r/8 A4/3 D5/3 E5/2 | F5/16 | r/8 G4/3 C5/3 D5/2 | E5/16 | r/8 F4/3 Bb4/3 C5/2 | D5/16 |"
           "r/8 E5/3 A5/3 G5/2 | C#5/8 r/8 |",
           SYNTH_Lead, 38);
  s.Echo(kLead, kEcho, 41, 8, 3, 60);
  s.Melody(kBell, 41, "r/16 | r/8 A5/8 | r/16 | r/8 G5/8 | r/16 | r/8 F5/8 | r/16 | r/8 E5/8 |", SYNTH_Bell, 18);
}

// Bars 49-52: the kick returns, a snare roll and a riser climb through Gm Bb C
// to B7, the door to E minor.
void Build(Score& s) {
  s.Chords(49, {"Gm", "Bb", "C", "B7"});
  s.Pad(kPad, 3, 49, 4, SYNTH_Pad, 30);
  s.Drums(kKick, 49, 4, "x...x...x...x...", kKickHits);
  s.Drums(kSnare, 49, 1, "....a.......a...", kSnareHits);
  s.Drums(kSnare, 50, 1, "..b...b...b...b.", kSnareHits);
  s.Drums(kSnare, 51, 1, "c.c.c.c.c.c.c.c.", kSnareHits);
  s.Drums(kSnare, 52, 1, "ccccddddddddeeee", kSnareHits);
  s.Drums(kHats, 49, 4, "gggggggggggggggg", kHatHits);
  s.Bass(kBass, 49, 2, "..R...R...R...R.", SYNTH_Bass, 50);
  s.Bass(kBass, 51, 1, "R.R.R.R.R.R.R.R.", SYNTH_Bass, 50);
  s.Bass(kBass, 52, 1, "RRRRRRRRRRRRRRRR", SYNTH_Bass, 48);
  s.Arp(kArp, 49, 4, "0123456701234567", SYNTH_Pluck, 24, 55);
  s.Note(kFx, Score::Row(51, 0), 60, SYNTH_Riser, 48);
}

// Bars 53-68: the theme a tone higher, in E minor, with the bell doubling the
// lead an octave up and a crash every four bars.
void Climax(Score& s) {
  std::vector<std::string> chords = {"Em", "C", "G", "D",   "Em", "C", "G",      "D",
                                     "Em", "C", "G", "D/F#", "Am", "C", "B7sus4", "B"};
  s.Chords(53, chords);
  Groove(s, 53, 16, true);
  s.Drums(kSnare, 60, 1, "....x.......x.cd", kSnareHits);
  s.Drums(kSnare, 68, 1, "....x...c.d.x.de", kSnareHits);
  s.Arp(kArp, 53, 16, "0242124202421242", SYNTH_Pluck, 26, 57);
  s.Pad(kPad, 3, 53, 16, SYNTH_Pad, 32);
  s.Melody(kLead, 53, kTheme, SYNTH_Lead, 54, 2);
  s.Echo(kLead, kEcho, 53, 16, 3, 45);
  s.Melody(kBell, 53, kTheme, SYNTH_Bell, 16, 14);
  for (int bar = 53; bar < 69; bar += 4) Crash(s, bar, bar == 53 ? 48 : 38);
}

// Bars 69-76: the second theme in E minor, the peak of the song.
void Finale(Score& s) {
  s.Chords(69, {"Am", "F", "C", "G", "Am", "F", "D", "B7"});
  Groove(s, 69, 8, true);
  s.Bass(kBass, 69, 8, "R.RrR.RrR.RrR.RO", SYNTH_Bass, 52);
  s.Arp(kArp, 69, 8, "0123432101234321", SYNTH_Pluck, 24, 57);
  s.Drums(kSnare, 76, 1, "....x.......xcde", kSnareHits);
  s.Pad(kPad, 3, 69, 8, SYNTH_Pad, 30);
  s.Melody(kLead, 69, kThemeB, SYNTH_Lead, 50, 2);
  s.Echo(kLead, kEcho, 69, 8, 3, 45);
  s.Melody(kBell, 69, kThemeB, SYNTH_Bell, 14, 14);
  Crash(s, 69, 48);
  Crash(s, 73, 40);
}

// Bars 77-88: the groove thins out over E minor; the theme's motif once more, the
// bell last; the script fades the music over the final four bars.
void Outro(Score& s) {
  s.Chords(77, {"Em9", "Em9", "Cmaj7", "Cmaj7", "Am9", "Am9", "B7sus4", "B7", "Em9", "Em9", "Em9", "Em9"});
  s.Pad(kPad, 3, 77, 12, SYNTH_Pad, 34);
  s.Drums(kKick, 77, 4, "x...x...x...x...", kKickHits);
  s.Drums(kHats, 77, 8, "..g...g...g...g.", kHatHits);
  s.Bass(kBass, 77, 4, "..R...R...R...R.", SYNTH_Bass, 46);
  s.Bass(kBass, 81, 8, "R...............", SYNTH_BassHeld, 36);
  s.Arp(kArp, 77, 8, "0.2.4.2.1.3.5.3.", SYNTH_Pluck, 20, 52);
  s.Melody(kLead, 77, "B4/3 E5/3 F#5/2 G5/4 F#5/2 E5/2 | E5/16 | r/8 G5/3 B5/3 A5/2 | G5/16 | r/16 |", SYNTH_Lead,
           40);
  s.Echo(kLead, kEcho, 77, 5, 3, 55);
  s.Melody(kBell, 81, "B5/16 | G5/16 | F#5/16 | r/8 F#5/8 | E5/16 | r/16 | r/16 | r/16 |", SYNTH_Bell, 22);
  Crash(s, 77, 36);
}

}  // namespace

const std::vector<SONG_Section>& SONG_Sections() { return kSections; }

bool SONG_Build(ITW_Module* m, std::string* error) {
  Score s(kChannels, SONG_Bars);
  Opening(s);
  Rise(s);
  Theme(s);
  SecondTheme(s);
  Break(s);
  Build(s);
  Climax(s);
  Finale(s);
  Outro(s);
  if (!s.Error().empty()) {
    *error = s.Error();
    return false;
  }
  m->title = "Dunor 3";
  m->channels = kChannels;
  m->speed = 6;
  m->tempo = 125;
  m->globalVolume = 128;
  m->mixVolume = 58;
  m->channelPan.assign(kPan, kPan + kChannels);
  SYNTH_AddInstruments(m);
  s.ToPatterns(m);
  return true;
}
