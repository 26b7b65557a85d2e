// The display in a real terminal: hypdisplay runs inside a tmux pane wider
// than its -width, reading from a FIFO that the test feeds step by step.
// After each step the captured pane must show the expected lines with the
// cursor after the last word, while the program is still waiting for input:
// nothing may wait in a buffer.  Every tmux call uses a socket of its own
// (-L) and no configuration file (-f /dev/null).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "program.h"
#include "screen.h"
#include "support/files.h"
#include "support/text.h"
#include "support/tmux_pane.h"

namespace {

// The program's command in the pane: launcher, if given, runs it (such as
// setsid); its input is the FIFO.
std::string paneCommand(const std::vector<std::string> &args, const std::string &locale, const std::string &launcher,
                        const std::string &fifo) {
  std::string program = launcher + " env LC_ALL=" + shellQuoted(locale) + " " + shellQuoted(programPath());
  for (const std::string &arg : args) program += " " + shellQuoted(arg);
  return program + " < " + shellQuoted(fifo);
}

std::string makeFifo(const ScratchFolder &folder) {
  const std::string fifo = folder.path("input");
  if (mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
  return fifo;
}

// hypdisplay in a tmux pane, reading from a FIFO that the test feeds.
class Pane {
 public:
  Pane(const std::vector<std::string> &args, int columns, int rows, const std::string &locale = "C",
       const std::string &launcher = "")
      : fifo_(makeFifo(folder_)), terminal_(paneCommand(args, locale, launcher, fifo_), columns, rows) {
    // Opened for writing once the program's side has opened it for reading
    // (before that a non-blocking open fails), so that no byte is fed into a
    // FIFO without a reader; the program sees the end of input on close.
    for (int attempt = 0; attempt < 500 && fd_ < 0; attempt++) {
      fd_ = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd_ < 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (fd_ < 0) throw std::runtime_error("the program did not open its input");
    fcntl(fd_, F_SETFL, 0);
  }

  ~Pane() {
    if (fd_ >= 0) close(fd_);
  }

  void feed(const std::string &bytes) { ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }

  std::vector<std::string> capture() { return terminal_.capture(); }
  std::vector<std::string> waitFor(const std::vector<std::string> &expected) { return terminal_.waitFor(expected); }
  // Returns once the pane is columns wide (the program has been signalled
  // by then).
  // The same for the last lines of the pane only (the terminal may have
  // rewrapped those above them).
  std::vector<std::string> waitForLast(const std::vector<std::string> &expected) {
    std::vector<std::string> last;
    for (int attempt = 0; attempt < 250; attempt++) {
      const std::vector<std::string> shown = capture();
      last.assign(shown.size() > expected.size() ? shown.end() - static_cast<long>(expected.size()) : shown.begin(),
                  shown.end());
      if (last == expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return last;
  }
  void resize(int columns) { terminal_.resize(columns); }
  void keys(const std::string &names) { terminal_.keys(names); }
  std::pair<int, int> cursor() { return terminal_.cursor(); }

  // Ends the input and waits for the program to finish; returns its status.
  int finish() {
    close(fd_);
    fd_ = -1;
    return terminal_.wait();
  }

 private:
  ScratchFolder folder_;
  std::string fifo_;
  TmuxPane terminal_;
  int fd_ = -1;
};

struct Step {
  std::string input;
  std::vector<std::string> screen;
  int column, row;  // cursor, just after the last word
};

// Feeds each step's input and checks the screen and the cursor after it.
void playSteps(Pane &pane, const std::vector<Step> &steps) {
  for (const Step &step : steps) {
    SCOPED_TRACE(visible(step.input));
    pane.feed(step.input);
    EXPECT_EQ(pane.waitFor(step.screen), step.screen);
    EXPECT_EQ(pane.cursor(), std::make_pair(step.column, step.row));
  }
}

TEST(Terminal, EachUpdateShowsAtOnce) {
  const std::vector<Step> steps = {
      {"vantro version 1.0\n0\n3 ONE TWO THREE FOUR FIVE\n", {"1 ONE TWO THREE", "FOUR FIVE"}, 9, 1},
      {"5 ONE TOO A B\n", {"1 ONE TWO THREE", "FOUR FIVE", "1 ONE TOO A B"}, 13, 2},
      {"7 ONE TOO A B D\n", {"1 ONE TWO THREE", "FOUR FIVE", "1 ONE TOO A B D"}, 15, 2},
      {"8 ONE TOO\n", {"1 ONE TWO THREE", "FOUR FIVE", "1 ONE TOO"}, 9, 2},
      {"9 ONE TOO \x1b[2J\x1b[H\r\n", {"1 ONE TWO THREE", "FOUR FIVE", "1 ONE TOO ?[2J?[H"}, 17, 2},
      {"0\n4 YES\n", {"1 ONE TWO THREE", "FOUR FIVE", "1 ONE TOO ?[2J?[H", "2 YES"}, 5, 3},
      {"5 YES\n", {"1 ONE TWO THREE", "FOUR FIVE", "1 ONE TOO ?[2J?[H", "2 YES"}, 5, 3},
  };
  Pane pane({"-width", "20"}, 60, 20);
  playSteps(pane, steps);
  EXPECT_EQ(pane.finish(), 0);
  EXPECT_EQ(pane.capture(), steps.back().screen);
}

// A generated stream of many utterances, with growing, revised and shrinking
// hypotheses that wrap, shows in the terminal what the screen model makes of
// the program's bytes.
std::string generatedStream() {
  static const char *const kWords[] = {"THE",      "A",     "CAT",   "SAT",   "ON",    "MAT",      "WEATHER",
                                       "TOMORROW", "WILL",  "BE",    "SUNNY", "IN",    "HELSINKI", "AND",
                                       "RAIN",     "LATER", "NORTH", "OF",    "RIVER", "I"};
  unsigned seed = 12345;
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  std::string stream = "vantro version 2.1\n";
  for (int utterance = 0; utterance < 12; utterance++) {
    stream += "0\n";
    std::vector<std::string> words;
    for (int frame = 3; frame < 120; frame += 3) {
      const unsigned action = next(10);
      if (action < 5 || words.empty()) {
        words.push_back(kWords[next(20)]);
      } else if (action < 8) {
        words.back() = kWords[next(20)];
      } else if (action < 9 && words.size() > 2) {
        words.resize(words.size() - 1 - next(2));
      }
      stream += std::to_string(frame);
      for (const std::string &word : words) stream += " " + word;
      stream += "\n";
    }
  }
  return stream;
}

TEST(Terminal, GeneratedStreamMatchesTheScreenModel) {
  const std::string stream = generatedStream();
  const ChildResult bytes = runProgram({"-width", "50"}, stream);
  ASSERT_EQ(bytes.status, 0);
  const std::vector<std::string> expected = screenOf(bytes.out).lines();
  ASSERT_GT(expected.size(), 12u);
  Pane pane({"-width", "50"}, 80, 24);
  pane.feed(stream);
  ASSERT_EQ(pane.finish(), 0);
  EXPECT_EQ(pane.capture(), expected);
}

// Without -width the display takes the terminal's width less 2: on 40 and
// 120 columns the screen is what -width 38 and -width 118 write, and no line
// is wrapped by the terminal itself.
TEST(Terminal, WidthOfTheTerminal) {
  std::string stream = "vantro version 1\n0\n";
  std::string words;
  for (int i = 0; i < 60; i++) {
    words += " WORD" + std::to_string(i);
    stream += std::to_string(i) + words + "\n";
  }
  stream += "99" + words.substr(0, words.size() - 1) + "X\n";
  for (int columns : {40, 120}) {
    SCOPED_TRACE(std::to_string(columns) + " columns");
    const ChildResult bytes = runProgram({"-width", std::to_string(columns - 2)}, stream);
    ASSERT_EQ(bytes.status, 0);
    const std::vector<std::string> expected = screenOf(bytes.out).lines();
    Pane pane({}, columns, 40);
    pane.feed(stream);
    ASSERT_EQ(pane.finish(), 0);
    EXPECT_EQ(pane.capture(), expected);
  }
}

// A resize made while an utterance is shown applies from the next
// utterance start on, and the screen lines of the utterance shown keep their
// width; so also with -inplace.  So also for a program that no resize signal reaches: one in a
// session of its own, as a job in the background is outside the terminal's
// foreground group.
TEST(Terminal, ResizeAppliesFromTheNextUtterance) {
  for (const std::vector<std::string> &args : {std::vector<std::string>{}, {"-inplace"}})
    for (const std::string launcher : {"", "setsid"}) {
      SCOPED_TRACE((launcher.empty() ? "the terminal's foreground job" : launcher) + (args.empty() ? "" : " -inplace"));
      Pane pane(args, 40, 20, "C", launcher);
      pane.feed("vantro version 1\n0\n5 AAAA BBBB CCCC DDDD EEEE FFFF GGGG HHHH\n");
      const std::vector<std::string> before = {"1 AAAA BBBB CCCC DDDD EEEE FFFF GGGG", "HHHH"};
      EXPECT_EQ(pane.waitFor(before), before);
      pane.resize(80);
      pane.feed("6 AAAA BBBB CCCC DDDD EEEE FFFF GGGG HHHH IIII\n0\n7 AAAA BBBB CCCC DDDD EEEE FFFF GGGG HHHH IIII\n");
      const std::vector<std::string> after = {"1 AAAA BBBB CCCC DDDD EEEE FFFF GGGG", "HHHH IIII",
                                              "2 AAAA BBBB CCCC DDDD EEEE FFFF GGGG HHHH IIII"};
      EXPECT_EQ(pane.waitFor(after), after);
      EXPECT_EQ(pane.cursor(), std::make_pair(46, 2));
      EXPECT_EQ(pane.finish(), 0);
    }
}

// A word wider than the terminal is broken so that every screen line fits:
// the terminal wraps nothing, and a rewrite after the word, or of the word,
// leaves no stale text.
TEST(Terminal, WordWiderThanTheTerminalIsBroken) {
  std::string x, y;
  for (int i = 0; i < 70; i++) x += static_cast<char>('a' + i % 26);
  y = x.substr(0, 69) + "Y";
  Pane pane({}, 30, 20);
  const std::vector<Step> steps = {
      {"vantro version 1\n0\n5 A " + x + " B\n",
       {"1 A", x.substr(0, 27), x.substr(27, 27), x.substr(54) + " B"},
       18,
       3},
      {"6 A " + x + " C\n", {"1 A", x.substr(0, 27), x.substr(27, 27), x.substr(54) + " C"}, 18, 3},
      {"7 A " + y + " C\n",
       {"1 A", x.substr(0, 27), x.substr(27, 27), x.substr(54) + " C", "1 A", y.substr(0, 27), y.substr(27, 27),
        y.substr(54) + " C"},
       18,
       7},
  };
  playSteps(pane, steps);
  for (const std::string &line : pane.capture()) EXPECT_LT(line.size(), 30u) << line;
  EXPECT_EQ(pane.finish(), 0);
}

// The interrupt key ends the program only once its input has ended: the
// last words written after it are shown, the echo of the key is gone, and
// the status is that of the signal.
TEST(Terminal, InterruptKeyShowsTheLastWords) {
  Pane pane({}, 60, 20);
  const std::vector<Step> before = {{"vantro version 1\n0\n5 THE CAT\n", {"1 THE CAT"}, 9, 0}};
  playSteps(pane, before);
  pane.keys("C-c");
  const std::vector<std::string> interrupted = {"1 THE CAT"};
  EXPECT_EQ(pane.waitFor(interrupted), interrupted) << "no ^C left after the words";
  EXPECT_EQ(pane.cursor(), std::make_pair(9, 0));
  pane.feed("9 THE CAT SAT ON\n");
  EXPECT_EQ(pane.finish(), 128 + SIGINT);
  EXPECT_EQ(pane.capture(), std::vector<std::string>{"1 THE CAT SAT ON"});
}

// In a UTF-8 locale the terminal moves by characters: a rewrite after an
// accented or a wide word leaves no stale cells.
TEST(Terminal, Utf8WordsLeaveNoStaleCells) {
  Pane pane({}, 80, 20, "C.UTF-8");
  const std::vector<Step> steps = {
      {"vantro version 1\n0\n5 CAF\xc3\x89 TEA\n6 CAF\xc3\x89 T\n", {"1 CAF\xc3\x89 T"}, 8, 0},
      {"0\n5 \xe6\x97\xa5\xe6\x9c\xac GHI\n6 \xe6\x97\xa5\xe6\x9c\xac GH\n",
       {"1 CAF\xc3\x89 T", "2 \xe6\x97\xa5\xe6\x9c\xac GH"},
       9,
       1},
      {"7 e\xcc\x81\xe6\x97\xa5 \xc2\x9b"
       "31m\xff\n",
       {"1 CAF\xc3\x89 T", "2 e\xcc\x81\xe6\x97\xa5 ?31m?"},
       11,
       1},
  };
  playSteps(pane, steps);
  EXPECT_EQ(pane.finish(), 0);
}

// -inplace on recogniser output of real speech, at 40, 80 and 132 columns
// (the width is the terminal's less 2): at chosen moments (each change
// behind a wrap, up to five, and the middle of each utterance) the pane
// shows the finished utterances' blocks and the current hypothesis wrapped
// at the width, the cursor after its last word; at the end each utterance
// once, as its final hypothesis.
TEST(InPlace, RealSpeechEndsWithOneBlockPerUtterance) {
  const std::string stream = readFile(HYPDISPLAY_TEST_DATA "/speech-stream.txt");
  const std::vector<StreamState> states = readStream(stream);
  ASSERT_GT(states.size(), 1000u);
  const std::string header = stream.substr(0, stream.find('\n') + 1);
  for (int columns : {40, 80, 132}) {
    SCOPED_TRACE(std::to_string(columns) + " columns");
    const size_t width = static_cast<size_t>(columns - 2);
    // The screen after each line, and the moments to look at it.
    std::vector<std::vector<std::string>> screens;
    std::vector<size_t> moments;
    std::vector<std::string> done, block;
    size_t utteranceStart = 0, behind = 0;
    for (size_t i = 0; i < states.size(); i++) {
      std::vector<std::string> rows = blockRows(states[i].label, states[i].words, width);
      if (states[i].start) {
        if (i > 0) moments.push_back((utteranceStart + i) / 2);
        done.insert(done.end(), block.begin(), block.end());
        utteranceStart = i;
      } else if (block.size() > 1 && behind < 5) {
        size_t same = 0;
        while (same < block.size() && same < rows.size() && block[same] == rows[same]) same++;
        if (same + 1 < block.size()) moments.push_back(i), behind++;
      }
      block = rows;
      std::vector<std::string> screen = done;
      screen.insert(screen.end(), block.begin(), block.end());
      screens.push_back(screen);
    }
    moments.push_back((utteranceStart + states.size()) / 2);
    std::sort(moments.begin(), moments.end());

    Pane pane({"-inplace"}, columns, 100);
    pane.feed(header);
    size_t fed = 0;
    for (size_t moment : moments) {
      std::string lines;
      for (; fed <= moment; fed++) lines += states[fed].line + "\n";
      pane.feed(lines);
      const std::vector<std::string> &expected = screens[moment];
      EXPECT_EQ(pane.waitFor(expected), expected) << "after " << states[moment].line;
      EXPECT_EQ(pane.cursor(),
                std::make_pair(static_cast<int>(expected.back().size()), static_cast<int>(expected.size() - 1)));
    }
    std::string rest;
    for (; fed < states.size(); fed++) rest += states[fed].line + "\n";
    pane.feed(rest);
    EXPECT_EQ(pane.finish(), 0);
    EXPECT_EQ(pane.capture(), screens.back());
    if (columns == 40) {
      EXPECT_GT(behind, 0u) << "no change behind a wrap was looked at";
    }
  }
}

// A block of three screen lines shrinks to one and grows again; the next
// utterance begins on the line after it.  The first block then keeps its
// one line.
TEST(InPlace, BlockShrinksFromThreeLinesToOne) {
  const std::vector<Step> steps = {
      {"vantro version 1\n0\n5 AAAA BBBB CCCC DDDD EEEE FFFF GGGG HHHH\n",
       {"1 AAAA BBBB CCCC", "DDDD EEEE FFFF GGGG", "HHHH"},
       4,
       2},
      {"6 AAAA\n", {"1 AAAA"}, 6, 0},
      {"7 AAAA BXBB CCCC DDDD\n", {"1 AAAA BXBB CCCC", "DDDD"}, 4, 1},
      {"8 AAAA BBBB\n", {"1 AAAA BBBB"}, 11, 0},
      {"0\n9 YES\n", {"1 AAAA BBBB", "2 YES"}, 5, 1},
  };
  Pane pane({"-inplace", "-width", "20"}, 60, 20);
  playSteps(pane, steps);
  EXPECT_EQ(pane.finish(), 0);
}

// The terminal narrows in the middle of an utterance (and rewraps the
// block's long first line itself); the next change, behind the block's wrap,
// begins the block again below at the new width, and later changes keep to
// that block: no stale word is left in it, and it shows the last hypothesis.
TEST(InPlace, NarrowedTerminalStartsTheBlockAgainBelow) {
  Pane pane({"-inplace"}, 60, 30);
  const std::string words = " CCCC DDDD EEEE FFFF GGGG HHHH IIII JJJJ KKKK LLLL MMMM\n";
  pane.feed("vantro version 1\n0\n5 AAAA BBBB" + words);
  const std::vector<std::string> wide = {"1 AAAA BBBB CCCC DDDD EEEE FFFF GGGG HHHH IIII JJJJ KKKK", "LLLL MMMM"};
  EXPECT_EQ(pane.waitFor(wide), wide);
  pane.resize(25);
  for (const std::string changed : {"BXBB", "BYBB"}) {
    SCOPED_TRACE(changed);
    pane.feed("6 AAAA " + changed + words);
    const std::vector<std::string> narrow = {"1 AAAA " + changed + " CCCC DDDD", "EEEE FFFF GGGG HHHH",
                                             "IIII JJJJ KKKK LLLL", "MMMM"};
    EXPECT_EQ(pane.waitForLast(narrow), narrow);
    EXPECT_EQ(pane.cursor().first, 4);
  }
  EXPECT_EQ(pane.finish(), 0);
  const std::vector<std::string> screen = pane.capture();
  ASSERT_GE(screen.size(), 5u);
  EXPECT_EQ(screen[screen.size() - 5].find("BXBB"), std::string::npos) << "the first narrow block was rewritten";
}

// On a terminal without the controls, -inplace shows one line per
// utterance as without it, after one warning.
TEST(InPlace, DumbTerminalFallsBack) {
  const std::string stream = "vantro version 1\n0\n3 ONE TWO THREE FOUR FIVE\n5 ONE TOO A B\n0\n4 YES\n";
  const ChildResult plain = runProgram({"-width", "20"}, stream);
  ASSERT_EQ(plain.status, 0);
  std::vector<std::string> expected = {
      "hypdisplay: -inplace: the terminal \"dumb\" cannot move the cursor up (no cuu1 or cuu in terminfo); showing "
      "one line per utterance"};
  for (const std::string &line : screenOf(plain.out).lines()) expected.push_back(line);
  Pane pane({"-inplace", "-width", "20"}, 160, 20, "C", "env TERM=dumb");
  pane.feed(stream);
  EXPECT_EQ(pane.finish(), 0);
  EXPECT_EQ(pane.capture(), expected);
}

// The interrupt key's echo after a block of two lines is written over, and
// the last words that come after it are shown in the block.
TEST(InPlace, InterruptKeyShowsTheLastWords) {
  Pane pane({"-inplace", "-width", "20"}, 60, 20);
  const std::vector<Step> before = {
      {"vantro version 1\n0\n5 THE CAT SAT ON THE MAT\n", {"1 THE CAT SAT ON", "THE MAT"}, 7, 1}};
  playSteps(pane, before);
  pane.keys("C-c");
  EXPECT_EQ(pane.waitFor(before[0].screen), before[0].screen) << "no ^C left after the words";
  EXPECT_EQ(pane.cursor(), std::make_pair(7, 1));
  pane.feed("9 A CAT SAT ON THE MAT\n");
  EXPECT_EQ(pane.finish(), 128 + SIGINT);
  EXPECT_EQ(pane.capture(), (std::vector<std::string>{"1 A CAT SAT ON THE", "MAT"}));
}

}  // namespace
