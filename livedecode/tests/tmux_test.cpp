// The pipeline that users run, in a real terminal: a recording paced at real
// time through livedecode into hypdisplay, inside a tmux pane.  When it ends
// the screen shows the utterance's final words.  And livedecode alone in a
// terminal, its audio forgotten.
#include <gtest/gtest.h>

#include <string>

#include "files.h"
#include "run_program.h"
#include "support/tmux_pane.h"

namespace {

TEST(LivedecodePipeline, PacedRecordingEndsWithItsWordsOnTheScreen) {
  const std::string pipeline = shellQuoted(LIVEDECODE_PROGRAM) + " -pace " + shellQuoted(recording("goforward.raw")) +
                               " | " + shellQuoted(HYPDISPLAY_PROGRAM);
  TmuxPane pane(pipeline, 80, 10);
  pane.wait(600);  // a generous limit for a busy machine
  const std::vector<std::string> lines = pane.capture();
  const std::string screen = ::testing::PrintToString(lines);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "1 go forward ten meters") << screen;
}

// A forgotten file name leaves standard input on the terminal: refused at
// once instead of waiting for audio typed at the keyboard.
TEST(LivedecodePipeline, RefusesAudioFromTheTerminal) {
  ScratchFolder dir;
  const std::string command = "timeout 300 " + shellQuoted(LIVEDECODE_PROGRAM) + " -pace -lna_file " +
                              shellQuoted(dir.path("last.lna")) + "; echo status $?";
  TmuxPane pane(command, 100, 10);
  pane.wait(600);  // a generous limit for a busy machine
  const std::vector<std::string> lines = pane.capture();
  const std::string screen = ::testing::PrintToString(lines);
  ASSERT_GE(lines.size(), 2u) << screen;
  EXPECT_EQ(lines[0], "livedecode: standard input is a terminal: give a file or pipe audio in") << screen;
  EXPECT_EQ(lines[1], "status 1") << screen;
}

}  // namespace
