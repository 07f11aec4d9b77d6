// The guio tool end to end: dump and check with the production's names.
#include "tests/support/temp_dir.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the guio program as a separate process on small script files and judges it by exit status,
// standard output and standard error. The dump tests pin the exact listing, in which the script's
// seconds have become whole milliseconds. The error test feeds broken scripts to both commands and
// looks for the message and its place. One worked example serves both the exact dump and the
// accepting check, so a change to it must be carried into the expected listing.
const char kWorkedExample[] =
    "Version 2.0;\n"
    "// scroll with a fade-in, fading the music out at the end\n"
    "GUIO_AppendBaseSequence(dunorSCROLL_Scene1,20.0,0,0);\n"
    "GUIO_InsertLayerSequence(dunorFadeDeNegro,1,0,2.0,0,0);\n"
    "GUIO_InsertAction(GetVolumen,19.0);\n"
    "GUIO_InsertLayerSequence(VolumenDown,2,19.0,1.0,0,0);\n"
    "GUIO_End();\n";

TEST(GuioTool, DumpsTheWorkedExample) {
  TempDir dir;
  WriteWholeFile("dunor3.tgf", kWorkedExample);
  ProgramRun result = RunProgram("guio", "dump dunor3.tgf");
  ASSERT_EQ(result.exitCode, 0) << result.stdErr;
  // The layer at 19.0 lasting 1.0 becomes 19000 to 20000. Both layers are listed before the
  // action, although the script puts the action between them. The bare GUIO_End() gives offset 0.
  EXPECT_EQ(result.stdOut,
            "base 0 20000 20000 20000 0 dunorSCROLL_Scene1\n"
            "layer 1 0 2000 2000 2000 0 dunorFadeDeNegro\n"
            "layer 2 19000 20000 1000 1000 0 VolumenDown\n"
            "action 19000 GetVolumen\n"
            "end 20000\n"
            "offset 0\n");
}

TEST(GuioTool, NamesKeepTheirRegisteredSpelling) {
  TempDir dir;
  WriteWholeFile("s.tgf",
                 "Version 2.0;\nGUIO_AppendSequence(dunorfinal_cubs,1,2,0.5);\n"
                 "GUIO_InsertLayer(nothing,-1,0,1,0,0);\nGUIO_InsertAction(dunorPHYSICS_PosSetR,0.7);\n"
                 "GUIO_End(30);\n");
  ProgramRun result = RunProgram("guio", "dump s.tgf");
  ASSERT_EQ(result.exitCode, 0) << result.stdErr;
  // The script writes dunorfinal_cubs and nothing, yet the dump prints the registered capitals.
  // Layer -1 shows as 4294967295, its unsigned 32-bit form. The action at 0.7 is expected at 699,
  // as when a value just under 700 is cut to a whole number. GUIO_End(30) sets only the offset;
  // the end stays at the base's 2000.
  EXPECT_EQ(result.stdOut,
            "base 0 2000 1000 2000 500 dunorFINAL_Cubs\n"
            "layer 4294967295 0 1000 1000 1000 0 NOTHING\n"
            "action 699 dunorPHYSICS_PosSetR\n"
            "end 2000\n"
            "offset 30000\n");
}

// Every error names the script, the line and the column where it stands; a
// misspelt statement and a name nobody registered are errors, not skipped.
TEST(GuioTool, ErrorsExitWithStatusOneAndNameTheirPlace) {
  TempDir dir;
  const std::pair<const char*, const char*> cases[] = {
      {"Version 2.0;\nGUIO_InsertAction(GetVolumen,19.0 );\nGUIO_End();\n", "Expecting \";\" at (bad.tgf:2:36)"},
      {"Version 2.0;\nGUIO_InsertAction(GetVolumen;19.0);\nGUIO_End();\n", "Expecting \",\" at ; (bad.tgf:2:29)"},
      {"Version 2.0;\nGUIO_End", "GUIOv2.0 Parse File (bad.tgf:2:"},
      {"Version 2.1;\n", "GUIOv2.0 Unsuported version File (bad.tgf:1:9)"},
      {"Version 2.0;\nGUIO_AppendSequence(dunorFINAL_Cubs,1,2,0.5);\n  GUIO_InsertLayerSequense(NOTHING,1,0,1,0,0);\n"
       "GUIO_End(0);\n",
       "Unknown statement GUIO_InsertLayerSequense (GUIO_AppendBaseSequence, GUIO_InsertLayerSequence, "
       "GUIO_InsertAction or GUIO_End) (bad.tgf:3:3)"},
      {"Version 2.0;\nGUIO_AppendSequence(dunorFINAL_Cubs,1,2,0.5);\nGUIO_InsertLayer(mystery,1,0,1,0,0);\n"
       "GUIO_End(0);\n",
       "No public function named \"mystery\" (the registered ones are listed with guio dump) (bad.tgf:3:18)"},
  };
  // Lines and columns count from 1: the misspelt statement is indented by two spaces, so it is
  // reported at column 3, and mystery follows the 17 characters of "GUIO_InsertLayer(", so at 18.
  for (const auto& [text, message] : cases) {
    WriteWholeFile("bad.tgf", text);
    for (const char* command : {"dump", "check"}) {
      ProgramRun result = RunProgram("guio", std::string(command) + " bad.tgf");
      EXPECT_EQ(result.exitCode, 1) << text;
      // A substring search leaves room for further text around the message, and lets the
      // unfinished GUIO_End case leave its column open.
      EXPECT_NE(result.stdErr.find(std::string("guio: ") + message), std::string::npos) << result.stdErr;
      // Two of the scripts have a valid statement before the bad one, so this also shows that dump
      // prints no partial listing.
      EXPECT_EQ(result.stdOut, "") << text;
    }
  }
  ProgramRun missing = RunProgram("guio", "dump missing.tgf");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.stdErr.find("guio: Opening File missing.tgf (missing.tgf: No such file or directory)"),
            std::string::npos)
      << missing.stdErr;
  // The same run must report the failed open and the failed load; separate searches leave their
  // order and the text between them free.
  EXPECT_NE(missing.stdErr.find("Can't load GUIO File missing.tgf"), std::string::npos);
}

TEST(GuioTool, CheckAcceptsAValidScript) {
  TempDir dir;
  WriteWholeFile("ok.tgf", kWorkedExample);
  ProgramRun result = RunProgram("guio", "check ok.tgf");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.stdOut, "ok.tgf: valid GUIO 2.0 script\n");
}

}  // namespace
