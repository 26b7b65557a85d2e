// The in-place display driven line by line in this process: the bytes of
// each update, and the screen they leave, read by the screen model with an
// xterm's cursor controls, against the layout of the current hypothesis.
#include "in_place_display.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "output.h"
#include "program.h"
#include "screen.h"

namespace {

const TerminalControls &xtermControls() {
  static TerminalControls controls;
  static const bool found = [] {
    const char *problem = nullptr;
    return terminalControls("xterm", STDOUT_FILENO, &controls, &problem);
  }();
  EXPECT_TRUE(found) << "no terminfo description of xterm";
  return controls;
}

// An in-place display of the given width on a terminal of columns and
// lines, and the screen it writes to.
class InPlace {
 public:
  InPlace(int width, int columns, int lines, bool utf8 = false) : screen_(utf8) {
    blockStart(&block_, &xtermControls(), width, columns, lines, {false, false}, utf8);
    screen_.cursorControls = true;
    screen_.height = static_cast<size_t>(lines);
  }
  ~InPlace() {
    blockEnd(&block_);
    pendingOutput.length = 0;
  }

  // Shows one input line; returns the bytes it wrote.
  std::string line(const std::string &text) {
    pendingOutput.length = 0;
    blockLine(&block_, text.data(), text.size());
    const std::string bytes(pendingOutput.bytes == nullptr ? ""
                                                           : std::string(pendingOutput.bytes, pendingOutput.length));
    pendingOutput.length = 0;
    screen_.feed(bytes);
    return bytes;
  }

  const Screen &screen() const { return screen_; }

 private:
  InPlaceDisplay block_;
  Screen screen_;
};

struct Update {
  std::string line;
  std::string bytes;
};

// Each update's exact bytes, at width 20 on a terminal of 60 columns.
TEST(InPlaceBytes, EachChangeMovesOnlyAsFarAsItMust) {
  const std::vector<Update> updates = {
      {"0", "1"},
      {"3 ONE TWO THREE FOUR FIVE", " ONE TWO THREE\nFOUR FIVE"},
      {"4 ONE TWO THREE FOUR FIVE", ""},  // shown alike: nothing
      // Behind the wrap: one line up, past "1 ONE" (moving right is the
      // shorter way), clear below, the rest.
      {"5 ONE TOO A B", "\x1b[A\r\x1b[5C\x1b[J TOO A B"},
      {"6 ONE TOO A B C", " C"},
      {"7 ONE TOO A D", "\r\x1b[11C\x1b[J D"},
      {"8 ONE TOO A D EEEEEE", "\nEEEEEE"},
      {"9 ONE TOO A DD FFFFFF GGGGGG", "\x1b[A\r\x1b[11C\x1b[J DD\nFFFFFF GGGGGG"},
      {"10 ONE TOO A DD FFFFFF GGGGGG HHHHHHHHHHHHH", "\nHHHHHHHHHHHHH"},
      // Two lines up at once: a block of three lines shrinks to one, then to
      // the label alone (written again: shorter than the move).
      {"11 ONE", "\x1b[2A\r\x1b[5C\x1b[J"},
      {"12", "\r1\x1b[J"},
      {"0", "\n2"},
      {"1 A B", " A B"},
      {"2 A C", "\r2 A\x1b[J C"},
      // A word wider than the width, in pieces of 19.
      {"3 A C AAAAAAAAAAAAAAAAAAAABBBBBBBBBBBBBBBBBBBBCC", "\nAAAAAAAAAAAAAAAAAAA\nABBBBBBBBBBBBBBBBBB\nBBCC"},
  };
  InPlace display(20, 60, 24);
  for (const Update &update : updates) {
    SCOPED_TRACE(update.line);
    const std::string bytes = display.line(update.line);
    EXPECT_EQ(bytes, update.bytes) << dump(bytes);
  }
  const std::vector<std::string> screen = {"1", "2 A C", "AAAAAAAAAAAAAAAAAAA", "ABBBBBBBBBBBBBBBBBB", "BBCC"};
  EXPECT_EQ(display.screen().lines(), screen);
}

// UTF-8 words count columns (a wide character two) and what must not reach
// the terminal shows as "?"; a word of wide characters wider than the width
// is broken between characters.  Width 10.
TEST(InPlaceBytes, Utf8WordsCountColumns) {
  const std::vector<Update> updates = {
      {"0", "1"},
      {"1 \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e CAF\xc3\x89 \x1b[2J",
       " \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\nCAF\xc3\x89 ?[2J"},
      {"2 \xe6\x97\xa5\xe6\x9c\xac CAF\xc3\x89 \x1b[2J", "\x1b[A\r1\x1b[J \xe6\x97\xa5\xe6\x9c\xac\nCAF\xc3\x89 ?[2J"},
      {"3 \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
       "\x1b[A\r1\x1b[J\n\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe6\x97\xa5\n\xe6\x9c\xac\xe8\xaa\x9e"},
  };
  InPlace display(10, 40, 24, true);
  for (const Update &update : updates) {
    SCOPED_TRACE(update.line);
    const std::string bytes = display.line(update.line);
    EXPECT_EQ(bytes, update.bytes) << dump(bytes);
  }
  const std::vector<std::string> screen = {"1", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe6\x97\xa5",
                                           "\xe6\x9c\xac\xe8\xaa\x9e"};
  EXPECT_EQ(display.screen().lines(), screen);
  EXPECT_EQ(display.screen().badBytes, "");
}

// Recogniser output of real speech, at the widths of terminals of 40, 80 and
// 132 columns: after every line the current block is the current
// hypothesis laid out at the width, the cursor after its last word; earlier
// blocks stay as they ended.
TEST(InPlaceScreen, RealSpeechKeepsOneBlockPerUtterance) {
  for (const char *name : {"speech-stream.txt", "cards-stream.txt"}) {
    const std::vector<StreamState> states = readStream(readFile(std::string(HYPDISPLAY_TEST_DATA "/") + name));
    ASSERT_GT(states.size(), 100u);
    for (int columns : {40, 80, 132}) {
      SCOPED_TRACE(std::string(name) + " at " + std::to_string(columns) + " columns");
      const size_t width = static_cast<size_t>(columns - 2);
      InPlace display(columns - 2, columns, 200);
      std::vector<std::string> done;  // the blocks of the utterances before
      std::vector<std::string> block;
      for (const StreamState &state : states) {
        display.line(state.line);
        if (state.start) done.insert(done.end(), block.begin(), block.end());
        block = blockRows(state.label, state.words, width);
        std::vector<std::string> expected = done;
        expected.insert(expected.end(), block.begin(), block.end());
        const Screen &screen = display.screen();
        ASSERT_EQ(screen.lines(), expected) << state.line;
        ASSERT_EQ(screen.row, expected.size() - 1) << state.line;
        ASSERT_EQ(screen.column, expected.back().size()) << state.line;
      }
    }
  }
}

// A block taller than the terminal: the lines that scrolled away cannot be
// reached.  A change there rewrites the screen from its top line as the new
// layout has it; when the new layout ends above that line, the block begins
// again there.
TEST(InPlaceScreen, ChangeAboveTheScreenRewritesWhatIsOnIt) {
  InPlace display(20, 20, 4);
  std::vector<std::string> words;
  for (int i = 10; i < 22; i++) words.push_back("WORD" + std::to_string(i));
  auto line = [](const std::string &frame, const std::vector<std::string> &w) {
    std::string text = frame;
    for (const std::string &word : w) text += " " + word;
    return text;
  };
  auto visible = [&display] {
    const std::vector<std::string> rows = display.screen().lines();
    return std::vector<std::string>(rows.size() > 4 ? rows.end() - 4 : rows.begin(), rows.end());
  };
  display.line("0");
  display.line(line("1", words));
  ASSERT_EQ(display.screen().lines(), blockRows("1", words, 20));  // six lines, two on top scrolled away
  words[0] = "X";
  display.line(line("2", words));
  const std::vector<std::string> now = blockRows("1", words, 20);
  ASSERT_EQ(now.size(), 6u);
  EXPECT_EQ(visible(), std::vector<std::string>(now.begin() + 2, now.end()));
  display.line("3 Y");
  display.line("4 Y Z");
  EXPECT_EQ(display.screen().lines().back(), "1 Y Z");
  EXPECT_EQ(display.screen().lines().size(), 3u);  // at the top line within reach
  EXPECT_EQ(display.screen().row, 2u);
}

// The program: on a terminal that can move its cursor up, the screen is
// that of the in-place display at the terminal's width less 2, whichever
// way round the options come; where the display cannot keep a block in
// place (a terminal without the controls, one not described, no terminal)
// it writes what it writes without -inplace, after one warning.
class TermVariable {
 public:
  explicit TermVariable(const char *value) {
    if (const char *old = getenv("TERM")) old_ = old, had_ = true;
    if (value != nullptr)
      setenv("TERM", value, 1);
    else
      unsetenv("TERM");
  }
  ~TermVariable() {
    if (had_)
      setenv("TERM", old_.c_str(), 1);
    else
      unsetenv("TERM");
  }

 private:
  std::string old_;
  bool had_ = false;
};

TEST(InPlaceProgram, TerminalWithControls) {
  const std::string stream = readFile(HYPDISPLAY_TEST_DATA "/speech-stream.txt");
  // Each utterance once, as its last hypothesis.
  std::vector<std::string> expected;
  const std::vector<StreamState> states = readStream(stream);
  for (size_t i = 0; i < states.size(); i++)
    if (i + 1 == states.size() || states[i + 1].start) {
      const std::vector<std::string> rows = blockRows(states[i].label, states[i].words, 38);
      expected.insert(expected.end(), rows.begin(), rows.end());
    }
  TermVariable term("xterm");
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"-inplace"}, {"-inplace", "-width", "38"}, {"-width", "38", "-inplace"}}) {
    SCOPED_TRACE(args.size());
    const ChildResult result = runOnTerminal(args, stream, 40);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    Screen screen;
    screen.cursorControls = true;
    screen.feed(result.out);
    EXPECT_EQ(screen.lines(), expected);
    EXPECT_EQ(screen.badBytes, "");
  }
}

TEST(InPlaceProgram, FallsBackWithOneWarning) {
  const std::string stream = readFile(HYPDISPLAY_TEST_DATA "/cards-stream.txt");
  const std::string warning = "hypdisplay: -inplace: ";
  struct Fallback {
    const char *term;  // null: not set
    bool terminal;
    std::string message;
  };
  const std::vector<Fallback> cases = {
      {"dumb", true, "the terminal \"dumb\" cannot move the cursor up (no cuu1 or cuu in terminfo)"},
      {"no-such-terminal", true, "the terminal \"no-such-terminal\" is not described in terminfo"},
      {nullptr, true, "the terminal \"\" is not named (TERM is not set)"},
      {"xterm", false, "standard output is not a terminal"},
  };
  for (const Fallback &fallback : cases) {
    SCOPED_TRACE(fallback.message);
    TermVariable term(fallback.term);
    const ChildResult plain =
        fallback.terminal ? runOnTerminal({"-width", "30"}, stream, 40) : runProgram({"-width", "30"}, stream);
    const ChildResult inplace = fallback.terminal ? runOnTerminal({"-inplace", "-width", "30"}, stream, 40)
                                                  : runProgram({"-inplace", "-width", "30"}, stream);
    EXPECT_EQ(inplace.status, 0);
    EXPECT_EQ(inplace.out, plain.out) << dump(inplace.out);
    EXPECT_EQ(inplace.err, warning + fallback.message + "; showing one line per utterance\n");
  }
}

}  // namespace
