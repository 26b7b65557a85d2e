// The pipeline that users run, in a real terminal: a recording paced at real
// time through livedecode into hypdisplay, inside a tmux pane.  When it ends
// the screen shows the utterance's final words.  And livedecode alone in a
// terminal, its audio forgotten.  The tmux server is our own
// (its own socket, no configuration file).
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "files.h"
#include "run_program.h"

namespace {

std::string quoted(const std::string &word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string shell(const std::string &command) {
  std::string out;
  if (FILE *pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
  }
  return out;
}

std::string withoutTrailingBlanks(std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

TEST(LivedecodePipeline, PacedRecordingEndsWithItsWordsOnTheScreen) {
  const std::string tmux = "tmux -f /dev/null -L " + quoted("livedecode-test-" + std::to_string(getpid()));
  const std::string pipeline = quoted(LIVEDECODE_PROGRAM) + " -pace " + quoted(recording("goforward.raw")) + " | " +
                               quoted(HYPDISPLAY_PROGRAM) + "; " + tmux + " wait-for -S done; sleep 600";
  shell(tmux + " new-session -d -x 80 -y 10 " + quoted(pipeline));
  shell("timeout 600 " + tmux + " wait-for done");  // a generous limit for a busy machine
  const std::string screen = shell(tmux + " capture-pane -p");
  shell(tmux + " kill-server");
  const std::vector<std::string> lines = linesOf(screen);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(withoutTrailingBlanks(lines[0]), "1 go forward ten meters") << screen;
}

// A forgotten file name leaves standard input on the terminal: refused at
// once instead of waiting for audio typed at the keyboard.
TEST(LivedecodePipeline, RefusesAudioFromTheTerminal) {
  TempDir dir;
  const std::string tmux = "tmux -f /dev/null -L " + quoted("livedecode-tty-" + std::to_string(getpid()));
  const std::string command = "timeout 300 " + quoted(LIVEDECODE_PROGRAM) + " -pace -lna_file " +
                              quoted(dir.file("last.lna")) + "; echo status $?; " + tmux +
                              " wait-for -S done; sleep 600";
  shell(tmux + " new-session -d -x 100 -y 10 " + quoted(command));
  shell("timeout 600 " + tmux + " wait-for done");  // a generous limit for a busy machine
  const std::string screen = shell(tmux + " capture-pane -p");
  shell(tmux + " kill-server");
  const std::vector<std::string> lines = linesOf(screen);
  ASSERT_GE(lines.size(), 2u) << screen;
  EXPECT_EQ(withoutTrailingBlanks(lines[0]), "livedecode: standard input is a terminal: give a file or pipe audio in")
      << screen;
  EXPECT_EQ(withoutTrailingBlanks(lines[1]), "status 1") << screen;
}

}  // namespace
