// The composition. D minor for the opening, the theme and the break; a lift to
// E minor for the climax and the finale, which end in E minor. Every section is
// written bar by bar below; the helpers only place the notes. Each drop (bars
// 17, 53, 69) is prepared by an emptied last beat: no kick, no bass, the pad
// dipped, so that the crash, the kick and the new section land.
#include "tools/soundtrack/song.h"

#include "tools/soundtrack/score.h"
#include "tools/soundtrack/synth.h"

namespace {

// Channel panning (0 left, 64 right).
const int kPan[SONG_ChannelCount] = {32, 30, 42, 32, 10, 32, 54, 20, 30, 48, 32, 44, 24, 40};

// Effect commands (A = 1).
constexpr int kSetGlobalVolume = 'V' - 'A' + 1;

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

// The theme developed for the climax (written in D minor, played a tone up):
// the first and third phrases as before, the second answers an octave higher
// with new rhythms, the third ends on a held note over the half-time bar, and
// the fourth climbs to the top before the last beat falls silent.
const char kThemeDeveloped[] =
    "A4/3 D5/3 E5/2 F5/4 E5/2 D5/2 | D5/6 C5/2 D5/4 F5/4 | C5/3 F5/3 G5/2 A5/4 G5/2 F5/2 | E5/8 r/4 C5/2 D5/2 |"
    "A5/3 D6/3 C6/2 A5/2 F5/2 G5/4 | F5/6 D5/2 D6/4 C6/2 Bb5/2 | A5/2 C6/2 A5/2 F5/2 E5/4 F5/2 G5/2 | G5/12 r/4 |"
    "A4/3 D5/3 E5/2 F5/4 E5/2 D5/2 | D5/6 C5/2 D5/4 F5/2 G5/2 | A5/3 C6/3 A5/2 G5/4 F5/2 G5/2 | E5/16 |"
    "D6/3 Bb5/3 G5/2 D6/4 C6/2 Bb5/2 | D6/6 C6/2 Bb5/2 A5/2 F5/4 | A5/3 D6/3 E6/2 D6/4 A5/4 | C#6/8 E6/4 r/4 |";

// The second theme: long notes climbing over Gm Eb Bb F, Gm Eb C A.
const char kThemeB[] =
    "Bb5/8 A5/4 G5/4 | G5/8 F5/4 Eb5/4 | F5/6 D5/2 F5/4 A5/4 | C6/8 A5/4 F5/2 G5/2 |"
    "D6/8 C6/4 Bb5/4 | Bb5/6 G5/2 Eb5/4 G5/4 | C6/6 Bb5/2 A5/4 G5/4 | A5/4 E5/4 C#5/4 E5/4 |";
// Its second voice, a third under it on the chord's tones: the finale's own layer.
const char kThemeBHarmony[] =
    "G5/8 F5/4 D5/4 | Eb5/8 D5/4 Bb4/4 | D5/6 Bb4/2 D5/4 F5/4 | A5/8 F5/4 C5/2 Eb5/2 |"
    "Bb5/8 A5/4 G5/4 | G5/6 Eb5/2 Bb4/4 Eb5/4 | A5/6 G5/2 F5/4 E5/4 | E5/4 C#5/4 A4/4 C#5/4 |";
const std::vector<std::string> kThemeBChords = {"Gm", "Eb", "Bb", "F", "Gm", "Eb", "C", "A"};

// The hook: the acid line's riff on the chord's tones, syncopated 3+3+2+2+3+3.
const char kHookFigure[] = "0..3..1.0.2..4..";
const char kHookFigureB[] = "0..3..1.0.2..53.";

// Drum kit symbols: accents, normal hits, ghost notes and the roll's steps.
const std::vector<SCORE_Hit> kKickHits = {{'x', SYNTH_Kick, 60}, {'o', SYNTH_Kick, 44}};
const std::vector<SCORE_Hit> kSnareHits = {{'x', SYNTH_Snare, 54}, {'g', SYNTH_Snare, 16}, {'h', SYNTH_Snare, 21},
                                           {'a', SYNTH_Snare, 22}, {'b', SYNTH_Snare, 28},  {'c', SYNTH_Snare, 36},
                                           {'d', SYNTH_Snare, 44}, {'e', SYNTH_Snare, 52},  {'f', SYNTH_Snare, 60}};
const std::vector<SCORE_Hit> kHatHits = {{'x', SYNTH_ClosedHat, 36}, {'h', SYNTH_ClosedHat, 28},
                                         {'g', SYNTH_ClosedHat, 20}, {'o', SYNTH_OpenHat, 32},
                                         {'p', SYNTH_OpenHat, 24}};

// One drum bar: kick, snare and hats.
struct DrumBar {
  const char* kick;
  const char* snare;
  const char* hats;
};

// The groove's bars, varied over a four-bar cycle: the kick's pickups, the
// snare's ghost notes, the hats' accents.
const char* const kKicks[4] = {"x...x...x...x...", "x...x...x...x.o.", "x...x..ox...x...", "x..ox...x.o.x..."};
const char* const kSnares[4] = {"....x..g....x...", "....x......gx..g", "..g.x..g....x.g.", "....x..g..g.x..h"};
const char* const kClosedHats[2] = {"g.x.g.x.g.x.g.xh", "g.x.ghx.g.x.g.xg"};
const char* const kOpenHats[2] = {"g.o.g.o.g.o.g.o.", "g.o.g.ogg.o.g.p."};

const std::vector<SONG_Section> kSections = {
    {"Opening", 1, 8},  {"Rise", 9, 8},     {"Theme", 17, 16}, {"Second theme", 33, 8}, {"Break", 41, 8},
    {"Build", 49, 4},   {"Climax", 53, 16}, {"Finale", 69, 8}, {"Outro", 77, 12}};

void Crash(Score& s, int bar, int volume) { s.Note(SONG_Fx, Score::Row(bar, 0), 60, SYNTH_Crash, volume); }

// Writes one drum bar over what was there.
void Drums(Score& s, int bar, const DrumBar& d) {
  s.Clear(SONG_Kick, Score::Row(bar, 0), SCORE_RowsPerBar);
  s.Clear(SONG_Snare, Score::Row(bar, 0), SCORE_RowsPerBar);
  s.Clear(SONG_Hats, Score::Row(bar, 0), SCORE_RowsPerBar);
  s.Drums(SONG_Kick, bar, 1, d.kick, kKickHits);
  s.Drums(SONG_Snare, bar, 1, d.snare, kSnareHits);
  s.Drums(SONG_Hats, bar, 1, d.hats, kHatHits);
}

// The last beat before a drop, emptied: no kick, hats, bass, pluck or acid, the
// pad down to a breath; the snare's pickup (written by the caller) alone.
void EmptyLastBeat(Score& s, int bar) {
  int beat = Score::Row(bar, 12);
  for (int ch : {SONG_Kick, SONG_Hats, SONG_Bass, SONG_Arp, SONG_Hook}) s.Clear(ch, beat, 4);
  s.Off(SONG_Bass, beat);
  for (int v = 0; v < 3; ++v) s.Volume(SONG_Pad + v, beat, 6);
}

// Bars 1-8: the pad alone, a bell answering, a slow pluck from bar 5.
void Opening(Score& s) {
  s.Effect(SONG_Fx, Score::Row(1, 0), kSetGlobalVolume, 128);  // full level, also when the song loops
  s.Chords(1, {"Dm9", "Dm9", "Bbmaj7", "Bbmaj7", "Gm9", "Gm9", "A7sus4", "A7"});
  s.Pad(SONG_Pad, 3, 1, 8, SYNTH_Pad, 26);
  s.Melody(SONG_Bell, 1, "A5/12 E5/4 | F5/16 | D5/12 C5/4 | A4/16 | Bb4/8 D5/8 | F5/16 | E5/8 D5/8 | C#5/16 |",
           SYNTH_Bell, 24);
  s.Arp(SONG_Arp, 5, 4, "0.1.2.3.4.3.2.1.", SYNTH_Pluck, 26, 57);
}

// Bars 9-16: the theme's chords arrive with the bass; the kick first on the half
// bar, then on every beat with the hats; a riser and a snare roll into the
// theme, and the last beat left empty.
void Rise(Score& s) {
  s.Chords(9, {"Dm", "Bb", "F", "C", "Dm", "Bb", "F", "C"});
  s.Pad(SONG_Pad, 3, 9, 8, SYNTH_Pad, 26);
  s.Bass(SONG_Bass, 9, 4, "R..R..R...R..R..", SYNTH_Bass, 50);
  s.Bass(SONG_Bass, 13, 3, "..R...R...R...RO", SYNTH_Bass, 52);
  s.Bass(SONG_Bass, 16, 1, "..R...R...F.....", SYNTH_Bass, 52);
  s.Drums(SONG_Kick, 9, 4, "x.......x.......", kKickHits);
  s.Drums(SONG_Kick, 13, 3, "x...x...x...x...", kKickHits);
  s.Drums(SONG_Kick, 16, 1, "x...x...x.......", kKickHits);
  s.Drums(SONG_Hats, 13, 4, "..h...x...h...x.", kHatHits);
  s.Drums(SONG_Snare, 16, 1, "a.a.b.b.c.c.ddef", kSnareHits);
  s.Arp(SONG_Arp, 9, 4, "0.2.1.3.0.2.1.3.", SYNTH_Pluck, 24, 57);
  s.Arp(SONG_Arp, 13, 4, "0213021302130213", SYNTH_Pluck, 26, 57);
  s.Note(SONG_Fx, Score::Row(15, 0), 60, SYNTH_Riser, 48);
  EmptyLastBeat(s, 16);
}

// The full groove under a theme: the varied drum bars, offbeat bass, a broken
// arpeggio. `cycle` shifts the four-bar cycle so that sections differ.
void Groove(Score& s, int firstBar, int bars, bool openHats, int cycle) {
  for (int i = 0; i < bars; ++i) {
    int k = (i + cycle) % 4;
    Drums(s, firstBar + i,
          {kKicks[k], kSnares[(k + i / 4) % 4], openHats ? kOpenHats[(i / 2) % 2] : kClosedHats[(i / 2) % 2]});
  }
  for (int i = 0; i < bars; ++i)
    s.Bass(SONG_Bass, firstBar + i, 1, i % 2 == 0 ? "..R.r.R...R.r.RO" : "..R.r.F...R.T.RA", SYNTH_Bass, 52);
  s.Arp(SONG_Arp, firstBar, bars, "0242124202421242", SYNTH_Pluck, 22, 57);
}

// Rolling bass: two figures taking turns bar by bar over what the groove wrote.
void RollingBass(Score& s, int firstBar, int bars, const char* even, const char* odd, int volume) {
  s.Clear(SONG_Bass, Score::Row(firstBar, 0), bars * SCORE_RowsPerBar);
  for (int i = 0; i < bars; ++i) s.Bass(SONG_Bass, firstBar + i, 1, i % 2 == 0 ? even : odd, SYNTH_Bass, volume);
}

// Bars 17-32: the theme; open hats in its second half; a fill closes each half.
void Theme(Score& s) {
  s.Chords(17, kThemeChords);
  Groove(s, 17, 8, false, 0);
  Groove(s, 25, 8, true, 1);
  Drums(s, 24, {"x...x...x...x...", "....x.......xbcd", "x.g.x.g.x.g....."});
  Drums(s, 32, {"x...x...x.....x.", "....x...c.d.x.de", "x.g.x.g.x......."});
  s.Pad(SONG_Pad, 3, 17, 16, SYNTH_Pad, 16);
  s.Melody(SONG_Lead, 17, kTheme, SYNTH_Lead, 48);
  s.Echo(SONG_Lead, SONG_Echo, 17, 16, 3, 45);
  Crash(s, 17, 64);
  Crash(s, 25, 44);
}

// The acid hook over `bars` bars, its filter moving from `from` to `to`.
void Hook(Score& s, int firstBar, int bars, int volume, int from, int to) {
  for (int i = 0; i < bars; ++i)
    s.Arp(SONG_Hook, firstBar + i, 1, i % 4 == 3 ? kHookFigureB : kHookFigure, SYNTH_Acid, volume, 45);
  s.Sweep(SONG_Hook, Score::Row(firstBar, 0), bars * SCORE_RowsPerBar, from, to);
}

// Bars 33-40: the second theme over rolling sixteenths; the acid hook under it,
// its filter opening over the first phrase and closing over the second.
void SecondTheme(Score& s) {
  s.Chords(33, kThemeBChords);
  Groove(s, 33, 8, true, 2);
  RollingBass(s, 33, 8, "R.RrF.RrR.RrT.RA", "R.RrR.RrL.LrO.RA", 50);
  s.Arp(SONG_Arp, 33, 8, "0123432101234321", SYNTH_Pluck, 20, 55);
  Drums(s, 40, {"x...x...x..x..x.", "....x...bcdebcde", "x.g.x.g........."});
  s.Pad(SONG_Pad, 3, 33, 8, SYNTH_Pad, 16);
  s.Melody(SONG_Lead, 33, kThemeB, SYNTH_Lead, 46);
  s.Echo(SONG_Lead, SONG_Echo, 33, 8, 3, 45);
  Hook(s, 33, 4, 30, 24, 84);
  Hook(s, 37, 4, 30, 84, 36);
  Crash(s, 33, 48);
}

// Bars 41-48: the drums and the bass stop; the pad in front, fragments of the
// theme's first motif echoing down through the chords; from bar 45 the acid
// line alone under them, its filter opening over the four bars.
void Break(Score& s) {
  s.Chords(41, {"Bbmaj7", "Bbmaj7", "Am7", "Am7", "Gm7", "Gm7", "A7sus4", "A7"});
  s.Pad(SONG_Pad, 3, 41, 8, SYNTH_Pad, 22);
  s.Melody(SONG_Lead, 41,
           "r/8 A4/3 D5/3 E5/2 | F5/16 | r/8 G4/3 C5/3 D5/2 | E5/16 | r/8 F4/3 Bb4/3 C5/2 | D5/16 |"
           "r/8 E5/3 A5/3 G5/2 | C#5/8 r/8 |",
           SYNTH_Lead, 34);
  s.Echo(SONG_Lead, SONG_Echo, 41, 8, 3, 60);
  s.Melody(SONG_Bell, 41, "r/16 | r/8 A5/8 | r/16 | r/8 G5/8 | r/16 | r/8 F5/8 | r/16 | r/8 E5/8 |", SYNTH_Bell, 18);
  Hook(s, 45, 4, 22, 8, 100);
}

// Bars 49-52: the kick returns, a snare roll and a riser climb through Gm Bb C
// to B7, the door to E minor; the roll doubles in bar 52 up to its last beat,
// which is left empty.
void Build(Score& s) {
  s.Chords(49, {"Gm", "Bb", "C", "B7"});
  s.Pad(SONG_Pad, 3, 49, 4, SYNTH_Pad, 24);
  s.Drums(SONG_Kick, 49, 4, "x...x...x...x...", kKickHits);
  s.Drums(SONG_Snare, 49, 1, "....a.......a...", kSnareHits);
  s.Drums(SONG_Snare, 50, 1, "..b...b...b...b.", kSnareHits);
  s.Drums(SONG_Snare, 51, 1, "c.c.c.c.c.c.c.c.", kSnareHits);
  s.Drums(SONG_Snare, 52, 1, "ccccddddeeee....", kSnareHits);
  s.Drums(SONG_Hats, 49, 4, "ghghghghghghghgh", kHatHits);
  s.Bass(SONG_Bass, 49, 2, "..R...R...R...R.", SYNTH_Bass, 50);
  s.Bass(SONG_Bass, 51, 1, "R.R.R.R.R.R.R.R.", SYNTH_Bass, 50);
  s.Bass(SONG_Bass, 52, 1, "RRRRRRRRRRRR....", SYNTH_Bass, 48);
  s.Arp(SONG_Arp, 49, 4, "0123456701234567", SYNTH_Pluck, 24, 55);
  s.Note(SONG_Fx, Score::Row(51, 0), 60, SYNTH_Riser, 56);
  EmptyLastBeat(s, 52);
}

// Bars 53-68: the theme developed in E minor, with the bell doubling the lead an
// octave up and a crash every four bars; bar 64 falls into half time.
void Climax(Score& s) {
  std::vector<std::string> chords = {"Em", "C", "G", "D",   "Em", "C", "G",      "D",
                                     "Em", "C", "G", "D/F#", "Am", "C", "B7sus4", "B"};
  s.Chords(53, chords);
  Groove(s, 53, 16, true, 3);
  Drums(s, 60, {"x...x...x.x.x...", "....x..g.ccd.dee", "g.o.g.o.g.o....."});
  Drums(s, 64, {"x.........x.....", "........x.......", "x...x...x...x..."});
  s.Clear(SONG_Bass, Score::Row(64, 0), SCORE_RowsPerBar);
  s.Bass(SONG_Bass, 64, 1, "R.........F.....", SYNTH_Bass, 52);
  Drums(s, 68, {"x...x...x.x.....", "....x...c.dd.abc", "g.o.g.o.g.o....."});
  s.Arp(SONG_Arp, 53, 16, "0242124202421242", SYNTH_Pluck, 24, 57);
  s.Pad(SONG_Pad, 3, 53, 16, SYNTH_Pad, 18);
  s.Melody(SONG_Lead, 53, kThemeDeveloped, SYNTH_Lead, 52, 2);
  s.Echo(SONG_Lead, SONG_Echo, 53, 16, 3, 45);
  s.Melody(SONG_Bell, 53, kThemeDeveloped, SYNTH_Bell, 16, 14);
  for (int bar = 53; bar < 69; bar += 4) Crash(s, bar, bar == 53 ? 64 : 40);
  EmptyLastBeat(s, 68);
}

// Bars 69-76: the second theme in E minor, the peak of the song: a second voice
// a third under the lead (heard only here) and the acid hook wide open.
void Finale(Score& s) {
  s.Chords(69, {"Am", "F", "C", "G", "Am", "F", "D", "B7"});
  Groove(s, 69, 8, true, 0);
  RollingBass(s, 69, 8, "R.RrF.RrR.RrT.RA", "R.RrO.RrL.LrF.RA", 54);
  s.Arp(SONG_Arp, 69, 8, "0123432101234321", SYNTH_Pluck, 24, 57);
  Drums(s, 76, {"x...x...x...x...", "....x...ddeeffff", "x.o.x.o.x.o....."});
  s.Pad(SONG_Pad, 3, 69, 8, SYNTH_Pad, 18);
  s.Melody(SONG_Lead, 69, kThemeB, SYNTH_Lead, 52, 2);
  s.Echo(SONG_Lead, SONG_Echo, 69, 8, 3, 45);
  s.Melody(SONG_Harmony, 69, kThemeBHarmony, SYNTH_Harmony, 40, 2);
  s.Melody(SONG_Bell, 69, kThemeB, SYNTH_Bell, 14, 14);
  Hook(s, 69, 8, 34, 48, 110);
  Crash(s, 69, 64);
  Crash(s, 73, 48);
}

// Bars 77-88: the groove thins out over E minor (the kick stops at bar 81); the
// theme's motif once more, the bell last; the module fades itself out over the
// final four bars (the production's script fades it too).
void Outro(Score& s) {
  s.Chords(77, {"Em9", "Em9", "Cmaj7", "Cmaj7", "Am9", "Am9", "B7sus4", "B7", "Em9", "Em9", "Em9", "Em9"});
  s.Pad(SONG_Pad, 3, 77, 12, SYNTH_Pad, 30);
  s.Drums(SONG_Kick, 77, 3, "x...x...x...x...", kKickHits);
  s.Drums(SONG_Kick, 80, 1, "x...x...x...x.o.", kKickHits);
  s.Drums(SONG_Hats, 77, 8, "..g...h...g...h.", kHatHits);
  s.Drums(SONG_Snare, 80, 1, "....x.......x.cd", kSnareHits);
  s.Bass(SONG_Bass, 77, 4, "..R...R...R...R.", SYNTH_Bass, 46);
  s.Bass(SONG_Bass, 81, 8, "R...............", SYNTH_BassHeld, 36);
  s.Arp(SONG_Arp, 77, 8, "0.2.4.2.1.3.5.3.", SYNTH_Pluck, 20, 52);
  s.Melody(SONG_Lead, 77, "B4/3 E5/3 F#5/2 G5/4 F#5/2 E5/2 | E5/16 | r/8 G5/3 B5/3 A5/2 | G5/16 | r/16 |", SYNTH_Lead,
           40);
  s.Echo(SONG_Lead, SONG_Echo, 77, 5, 3, 55);
  s.Melody(SONG_Bell, 81, "B5/16 | G5/16 | F#5/16 | r/8 F#5/8 | E5/16 | r/16 | r/16 | r/16 |", SYNTH_Bell, 22);
  Crash(s, 77, 52);
  // The fade: the global volume falls over 64 rows, faster towards the end.
  const int fadeRows = 4 * SCORE_RowsPerBar;
  for (int i = 0; i < fadeRows; ++i) {
    double left = 1.0 - static_cast<double>(i + 1) / fadeRows;
    s.Effect(SONG_Fx, Score::Row(SONG_Bars - 3, i), kSetGlobalVolume, static_cast<int>(128 * left * left + 0.5));
  }
}

}  // namespace

const std::vector<SONG_Section>& SONG_Sections() { return kSections; }

bool SONG_Build(ITW_Module* m, std::string* error) {
  Score s(SONG_ChannelCount, SONG_Bars);
  Opening(s);
  Rise(s);
  Theme(s);
  SecondTheme(s);
  Break(s);
  Build(s);
  Climax(s);
  Finale(s);
  Outro(s);
  // The bass steps aside for the kick (a sixteenth long) wherever both play.
  s.Duck(SONG_Bass, SONG_Kick, 13, 68, 50);
  if (!s.Error().empty()) {
    *error = s.Error();
    return false;
  }
  m->title = "Dunor 3";
  m->channels = SONG_ChannelCount;
  m->speed = 6;
  m->tempo = 125;
  m->globalVolume = 128;
  m->mixVolume = 64;
  m->channelPan.assign(kPan, kPan + SONG_ChannelCount);
  SYNTH_AddInstruments(m);
  s.ToPatterns(m);
  return true;
}
