// The display's exact bytes: each case runs the built program with its
// arguments and input and compares standard output, standard error and exit
// status byte for byte.  Cases that name a screen also replay the output into
// a terminal model and compare what it shows before the final newline, with
// the cursor just after the last word.
#include <errno.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <stdint.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "program.h"
#include "screen.h"

namespace {

const std::string kHeader = "vantro version 1.0\n";

// k stale characters erased: k blanks, then k backspaces.
std::string erase(int k) {
  return std::string(k, ' ') + std::string(k, '\b');
}

std::string usage() {
  return "syntax: hypdisplay {options}\n"
         "    -h, -help  this message\n"
         "    -width 78  number of characters across the screen\n"
         "    -inplace   keep each utterance's lines in place on the terminal\n";
}

std::string badHeader() {
  return "hypdisplay: failed to read vantro header\n";
}

struct Case {
  const char *name;
  std::vector<std::string> args;
  std::string input;
  std::string out;
  int status = 0;
  std::string err = "";
  // When not empty: the screen before the final newline, and the cursor
  // column on its last row.
  std::vector<std::string> screen = {};
  size_t cursorColumn = 0;
  const char *locale = "C";
};

void PrintTo(const Case &c, std::ostream *os) {
  *os << c.name;
}

// The words w1 ... w<count - 1> of a long hypothesis, each with a blank before it.
std::string manyWords(int count, int changed = -1) {
  std::string words;
  for (int i = 1; i < count; i++) words += (i == changed ? " x" : " w") + std::to_string(i);
  return words;
}

std::string tenUtterances() {
  std::string input = kHeader;
  for (int i = 0; i < 10; i++) input += "0\n";
  return input;
}

const Case kCases[] = {
    // The two worked examples and the wrap after a rewrite.
    {"WorkedExampleDefaultWidth",
     {},
     kHeader + "0\n5 THE\n9 THE CAT\n14 THE HAT\n20 THE HAT SAT\n26 A\n0\n4 YES\n",
     "1 THE CAT\r1 THE HAT SAT\r1 A" + erase(10) + "\n2 YES\n",
     0,
     "",
     {"1 A", "2 YES"},
     5},
    {"WorkedExampleWidth20",
     {"-width", "20"},
     kHeader + "0\n3 ONE TWO THREE FOUR FIVE\n5 ONE TOO A B\n6 ONE TOO A B E\n7 ONE TOO A B D\n",
     "1 ONE TWO THREE\nFOUR FIVE\n1 ONE TOO A B E\r1 ONE TOO A B D\n",
     0,
     "",
     {"1 ONE TWO THREE", "FOUR FIVE", "1 ONE TOO A B D"},
     15},
    {"RewriteThatWrapsErasesFirst",
     {"-width", "20"},
     kHeader + "0\n3 ONE TWO THREE\n7 ONE EXTRAORDINARILY\n",
     "1 ONE TWO THREE\r1 ONE" + erase(10) + "\nEXTRAORDINARILY\n",
     0,
     "",
     {"1 ONE", "EXTRAORDINARILY"},
     15},
    {"WordThatFillsTheWidthWraps",
     {"-width", "10"},
     kHeader + "0\n1 ABCDEF\n2 ABCDEF ABCDEFG\n",
     "1 ABCDEF\nABCDEFG\n",
     0,
     "",
     {"1 ABCDEF", "ABCDEFG"},
     7},

    // Updates that change nothing write nothing.
    {"UnchangedAndField0OnlyWriteNothing",
     {},
     kHeader + "0\n5 THE CAT\n5 THE CAT\n9 THE CAT\n9\tTHE  CAT \n",
     "1 THE CAT\n"},
    {"UtteranceStartLines", {}, kHeader + "0\n0 THE\n \t0 \t\n3 A\n", "1 THE\n2 A\n", 0, "", {"1 THE", "2 A"}, 3},
    {"LabelGrowsWithTheCount", {}, tenUtterances(), "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n"},
    {"ShorterHypothesisErases",
     {},
     kHeader + "0\n1 THE CAT SAT\n9 THE CAT\n",
     "1 THE CAT SAT\r1 THE CAT" + erase(4) + "\n",
     0,
     "",
     {"1 THE CAT"},
     9},
    {"EmptyUpdatesAfterStartWriteNothing", {}, kHeader + "0\n\n \t \n", "1\n"},
    {"UpdateAfterEmptyRewritesFromLabel", {}, kHeader + "0\n\n3 A\n", "1\r1 A\n"},
    {"EmptyUpdateClearsTheLine",
     {},
     kHeader + "0\n1 THE CAT\n\n2 DOG\n",
     "1 THE CAT\r1" + erase(8) + "\r1 DOG\n",
     0,
     "",
     {"1 DOG"},
     5},
    {"Width0OneWordPerLine", {"-width", "0"}, kHeader + "0\n1 A B\n", "1\nA\nB\n", 0, "", {"1", "A", "B"}, 1},
    {"Width1OneWordPerLine", {"-width", "1"}, kHeader + "0\n1 A B\n", "1\nA\nB\n"},
    {"NegativeWidthNeverWraps", {"-width", "-1"}, kHeader + "0\n1" + manyWords(60) + "\n", "1" + manyWords(60) + "\n"},
    {"EndOfInputAfterHeader", {}, kHeader, "\n"},
    {"LastLineWithoutNewline", {}, kHeader + "0\n5 THE", "1 THE\n"},

    // Choices of this program.
    {"UpdatesBeforeFirstUtteranceHaveAnEmptyLabel",
     {},
     kHeader + "5 THE\n9 THE CAT\n0\n4 YES\n",
     "\r THE CAT\n1 YES\n",
     0,
     "",
     {" THE CAT", "1 YES"},
     5},
    {"RewriteBeforeFirstUtterance", {}, kHeader + "5 A B\n6 A C\n", "\r A B\r A C\n"},
    {"EmptyUpdatesBeforeFirstUtterance", {}, kHeader + "5\n\n0\n", "1\n"},
    {"MoreFieldsThanTheTableHolds",
     {"-width", "-1"},
     kHeader + "0\n1" + manyWords(1500) + "\n2" + manyWords(1500, 1400) + "\n3" + manyWords(1501, 1400) + "\n",
     "1" + manyWords(1500) + "\r1" + manyWords(1500, 1400) + " w1500\n"},
    {"HypothesisEndsBeforeTheCurrentScreenLine",
     {"-width", "20"},
     kHeader + "0\n3 ONE TWO THREE FOUR FIVE\n4 ONE TWO THREE\n5 ONE TWO THREE SIX\n",
     "1 ONE TWO THREE\nFOUR FIVE\n1 ONE TWO THREE SIX\n",
     0,
     "",
     {"1 ONE TWO THREE", "FOUR FIVE", "1 ONE TWO THREE SIX"},
     19},
    {"HypothesisEndsBeforeTheCurrentScreenLineWidth0",
     {"-width", "0"},
     kHeader + "0\n1 A B\n2 A\n",
     "1\nA\nB\n1\nA\n",
     0,
     "",
     {"1", "A", "B", "1", "A"},
     1},
    {"LongVersionToken", {}, "vantro version " + std::string(40, 'x') + "\n0\n5 HI\n", "1 HI\n"},
    {"VersionTokenOf31", {}, "vantro version " + std::string(31, 'x') + "\n0\n", "1\n"},
    {"VersionTokenOf32", {}, "vantro version " + std::string(32, 'x') + "\n0\n", "1\n"},
    {"LongVersionTokenAtEndOfInput", {}, "vantro version " + std::string(100, 'x'), "\n"},

    // The header is matched as a scan with "vantro version %s\n" would.
    {"HeaderWhiteSpaceIsFlexible", {}, "vantro  version\t2.3\r\n\n  \t\n0\n", "1\n"},
    {"HeaderWithoutBlanks", {}, "vantroversion1.0\n0\n", "1\n"},
    {"HeaderTokenOnTheNextLine", {}, "vantro version\n1.0\n0\n", "1\n"},
    {"HeaderEatsLeadingBlanksOfTheNextLine", {}, "vantro version 1.0\n   0\n", "1\n"},
    {"HeaderEmptyInput", {}, "", "", 1, badHeader()},
    {"HeaderNoToken", {}, "vantro version\n", "", 1, badHeader()},
    {"HeaderNoTokenBlanks", {}, "vantro version   ", "", 1, badHeader()},
    {"HeaderLeadingBlank", {}, " vantro version 1\n0\n", "", 1, badHeader()},
    {"HeaderWrongCase", {}, "VANTRO version 1\n0\n", "", 1, badHeader()},
    {"HeaderWrongWord", {}, "vantro revision 1\n0\n", "", 1, badHeader()},
    {"HeaderMissing", {}, "0\n5 THE\n", "", 1, badHeader()},
    {"HeaderCut", {}, "vant", "", 1, badHeader()},

    // The command line.
    {"HelpShort", {"-h"}, "", usage()},
    {"HelpLong", {"-help"}, "", usage()},
    {"HelpShowsTheDefaultNotTheValue", {"-width", "5", "-h"}, "", usage()},
    {"UnknownOption",
     {"-x"},
     kHeader,
     "",
     1,
     "hypdisplay: too many file arguments starting at: -x\nhypdisplay: use \"-h\" for more information\n"},
    {"WidthWithoutValue",
     {"-width"},
     kHeader,
     "",
     1,
     "hypdisplay: truncated arg list\nhypdisplay: use \"-h\" for more information\n"},

    // Mended input: line endings and control bytes never reach the terminal.
    {"CrlfLineEndings",
     {},
     "vantro version 1.0\r\n0\r\n5 THE\r\n9 THE CAT\r\n14 THE HAT\r\n26 A \r\n\r\n0\r\n4 YES\r\n",
     "1 THE CAT\r1 THE HAT\r1 A" + erase(6) + "\r1" + erase(2) + "\n2 YES\n",
     0,
     "",
     {"1", "2 YES"},
     5},
    // "0", a blank and CRLF still start an utterance (the line after is
    // long enough to be looked at ahead together with it).
    {"UtteranceStartWithBlankBeforeCrlf",
     {},
     kHeader + "0\n5 THE\n0 \r\n4 YES IT IS THE SAME\r\n",
     "1 THE\n2 YES IT IS THE SAME\n",
     0,
     "",
     {"1 THE", "2 YES IT IS THE SAME"},
     20},
    // Two blanks on either side of the 16th byte after field 0, and a tab
    // there, are seen (the words are split in blocks of 16 bytes).
    {"SeparatorsAtTheSixteenthByte",
     {},
     kHeader + "0\n5 AAAAAAAAAAAAAAA  B\n6 AAAAAAAAAAAAAAA  C\n0\n7 AAAAAAAAAAAAAAAA\tB\n",
     "1 AAAAAAAAAAAAAAA B\r1 AAAAAAAAAAAAAAA C\n2 AAAAAAAAAAAAAAAA B\n"},
    {"ControlBytesShowAsQuestionMarks",
     {},
     kHeader + "0\n5 A\x1b[31mB\x07 C\x7f \x01\n6 A\rB\vC\n",
     "1 A?[31mB? C? ?\r1 A?B?C" + erase(8) + "\n",
     0,
     "",
     {"1 A?B?C"},
     7},
    {"WordsDifferingOnlyInControlBytesAreEqual", {}, kHeader + "0\n5 A\x01 B\n6 A\x02 B\n", "1 A? B\n"},
    {"TabsSeparateFields", {}, kHeader + "0\n5\tA\t\tB\t\n", "1 A B\n"},

    // Outside UTF-8, one byte is one column and the C1 controls (0x80 to
    // 0x9f), which 8-bit terminals obey, are shown as "?" too.
    {"C1ControlsShowAsQuestionMarks",
     {},
     "vantro version 1\n0\n5 hello \x9d"
     "2;X\x9c world\n",
     "1 hello ?2;X? world\n"},
    {"Latin1BytesPass", {}, kHeader + "0\n5 caf\xe9 \xa0\xff\n", "1 caf\xe9 \xa0\xff\n"},
    {"Utf8BytesAreColumnsOutsideUtf8",
     {},
     kHeader + "0\n5 CAF\xc3\x89\n6 CAT\n",
     "1 CAF\xc3?\r1 CAT" + erase(2) + "\n"},

    // In a UTF-8 locale lengths are columns: the erase, the wrap and the
    // cursor follow the characters, not their bytes.
    {"Utf8AccentedWordErasesByColumns",
     {},
     kHeader + "0\n5 CAF\xc3\x89\n6 CAT\n",
     "1 CAF\xc3\x89\r1 CAT" + erase(1) + "\n",
     0,
     "",
     {"1 CAT"},
     5,
     "C.UTF-8"},
    {"Utf8AccentedWordBeforeTheChange",
     {},
     kHeader + "0\n5 CAF\xc3\x89 TEA\n6 CAF\xc3\x89 T\n",
     "1 CAF\xc3\x89 TEA\r1 CAF\xc3\x89 T" + erase(2) + "\n",
     0,
     "",
     {"1 CAF\xc3\x89 T"},
     8,
     "C.UTF-8"},
    {"Utf8WideCharactersTakeTwoColumns",
     {},
     kHeader + "0\n0\n5 \xe6\x97\xa5\xe6\x9c\xac GHI\n6 \xe6\x97\xa5\xe6\x9c\xac GH\n",
     "1\n2 \xe6\x97\xa5\xe6\x9c\xac GHI\r2 \xe6\x97\xa5\xe6\x9c\xac GH" + erase(1) + "\n",
     0,
     "",
     {"1", "2 \xe6\x97\xa5\xe6\x9c\xac GH"},
     9,
     "C.UTF-8"},
    // 1 + 1 + 4 + 1 + 4 = 11 columns fit a width of 12 (their 15 bytes would not).
    {"Utf8WrapCountsColumns",
     {"-width", "12"},
     kHeader + "0\n5 \xe6\x97\xa5\xe6\x9c\xac \xe6\x97\xa5\xe6\x9c\xac\n6 \xe6\x97\xa5\xe6\x9c\xac "
               "\xe6\x97\xa5\xe6\x9c\xac A\n",
     "1 \xe6\x97\xa5\xe6\x9c\xac \xe6\x97\xa5\xe6\x9c\xac\nA\n",
     0,
     "",
     {"1 \xe6\x97\xa5\xe6\x9c\xac \xe6\x97\xa5\xe6\x9c\xac", "A"},
     1,
     "C.UTF-8"},
    {"Utf8CombiningMarkTakesNoColumn",
     {},
     kHeader + "0\n5 e\xcc\x81X\n6 Y\n",
     "1 e\xcc\x81X\r1 Y" + erase(1) + "\n",
     0,
     "",
     {"1 Y"},
     3,
     "C.UTF-8"},
    // A byte that begins no character (a stray continuation byte, a sequence
    // cut short, an overlong form, a surrogate) is one "?" and reading goes on
    // at the next byte; a character that is not printable (C0, DEL, C1) is
    // one "?".
    {"Utf8InvalidAndUnprintableShowAsQuestionMarks",
     {},
     kHeader + "0\n5 A\xffZ \xe6\x97 \xc0\xaf \xed\xa0\x80 \x1b\x7f\xc2\x9b"
               "2;X \xf4\x90\x80\x80\n6 A\xffZ\n",
     "1 A?Z ?? ?? ??? ???2;X ????\r1 A?Z" + erase(22) + "\n",
     0,
     "",
     {"1 A?Z"},
     5,
     "C.UTF-8"},
    // A bidirectional embedding, override or isolate would reorder the rest
    // of the screen line: each is one "?", and the erase counts it as one
    // column.
    {"Utf8BidiControlsShowAsQuestionMarks",
     {},
     kHeader + "0\n5 A\xe2\x80\xaa\xe2\x80\xae\xe2\x80\xac"
               "B \xe2\x81\xa6"
               "C\xe2\x81\xa9 "
               "\xe2\x81\xa7\xe2\x81\xa8\xe2\x80\xab\xe2\x80\xad\n6 A\n",
     "1 A???B ?C? ????\r1 A" + erase(13) + "\n",
     0,
     "",
     {"1 A"},
     3,
     "C.UTF-8"},
    {"Utf8C1ControlsOfTheIssue",
     {},
     "vantro version 1\n0\n5 hello \x9d"
     "2;X\x9c world\n",
     "1 hello ?2;X? world\n",
     0,
     "",
     {},
     0,
     "C.UTF-8"},
};

class Display : public ::testing::TestWithParam<Case> {};

TEST_P(Display, ExactBytes) {
  const Case &c = GetParam();
  const ChildResult r = runProgram(c.args, c.input, "", c.locale);
  EXPECT_EQ(r.status, c.status) << "signal " << r.signal;
  EXPECT_EQ(r.out, c.out) << "expected:\n" << dump(c.out) << "actual:\n" << dump(r.out);
  EXPECT_EQ(r.err, c.err) << "expected:\n" << dump(c.err) << "actual:\n" << dump(r.err);
  // Whatever the input, the only control bytes written are CR, LF and BS.
  const bool utf8 = std::string(c.locale) == "C.UTF-8";
  EXPECT_EQ(screenOf(r.out, utf8).badBytes, "") << dump(r.out);
  if (!c.screen.empty()) {
    ASSERT_FALSE(r.out.empty());
    ASSERT_EQ(r.out.back(), '\n');
    const Screen screen = screenOf(r.out.substr(0, r.out.size() - 1), utf8);
    EXPECT_EQ(screen.lines(), c.screen);
    EXPECT_EQ(screen.row, c.screen.size() - 1);
    EXPECT_EQ(screen.column, c.cursorColumn);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Display, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// A long hypothesis at the default width wraps over many screen lines and
// loses no word, also past the first 1024 fields; a change in its last word
// rewrites only the last screen line.
TEST(Display, LongHypothesisWrapsWithoutLosingWords) {
  const ChildResult r = runProgram({}, kHeader + "0\n1" + manyWords(2000) + "\n2" + manyWords(2000, 1999) + "\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string out = r.out.substr(0, r.out.size() - 1);
  const Screen screen = screenOf(out);
  std::string joined;
  for (const std::string &line : screen.lines()) {
    EXPECT_LT(line.size(), 78u) << line;
    joined += (joined.empty() ? "" : " ") + line;
  }
  EXPECT_EQ(joined, "1" + manyWords(2000, 1999));
  // The second update wrote one carriage return and the last screen line only.
  const size_t rewrite = out.rfind('\r');
  ASSERT_NE(rewrite, std::string::npos);
  EXPECT_EQ(out.find('\r'), rewrite);
  EXPECT_EQ(out.find('\n', rewrite), std::string::npos);
  EXPECT_EQ(screen.column, screen.lines().back().size());
}

// n letters a, b, c ... z, a, b ...: a word with no blank in it.
std::string letters(int n, int from = 0) {
  std::string word;
  for (int i = from; i < from + n; i++) word += static_cast<char>('a' + i % 26);
  return word;
}

// On a terminal, a word that the terminal cannot hold on one screen line is
// broken: its pieces keep every screen line shorter than the width (than
// the terminal for a width of 0 or 1), each on a line of its own, and the
// last begins the current screen line.  Where the terminal can hold a word,
// or words are appended on a width wider than the terminal, the bytes are
// those written to a pipe.
TEST(Display, WordsTooWideForTheTerminalAreBroken) {
  const std::string x = letters(70), y = letters(69) + "Y";
  const std::string wide = "\xe6\x97\xa5";  // two columns
  std::string wides;
  for (int i = 0; i < 20; i++) wides += wide;
  struct Case {
    const char *name;
    std::vector<std::string> args;
    int columns;
    std::string input, out;
    const char *locale = "C";
  } cases[] = {
      // 30 columns: width 28, pieces of 27.  A change after the broken word
      // rewrites its last piece; a change in it reprints the hypothesis.
      {"BrokenAtTheWidth",
       {},
       30,
       kHeader + "0\n5 A " + x + " B\n6 A " + x + " C\n7 A " + y + " C\n",
       "1 A\n" + x.substr(0, 27) + "\n" + x.substr(27, 27) + "\n" + x.substr(54) + " B\r" + x.substr(54) + " C\n1 A\n" +
           y.substr(0, 27) + "\n" + y.substr(27, 27) + "\n" + y.substr(54) + " C\n"},
      // A word the terminal holds stands whole past the width; rewritten as a
      // word it cannot hold, its first piece erases the rest of the old
      // screen line before the next piece moves down.
      {"BrokenWordRewritesAfterErasing",
       {"-width", "10"},
       30,
       kHeader + "0\n5 " + x.substr(0, 25) + "\n6 " + x.substr(0, 40) + "\n",
       "1\n" + x.substr(0, 25) + "\r" + x.substr(0, 9) + erase(16) + "\n" + x.substr(9, 9) + "\n" + x.substr(18, 9) +
           "\n" + x.substr(27, 9) + "\n" + x.substr(36, 4) + "\n"},
      {"Width0PiecesFitTheTerminal",
       {"-width", "0"},
       20,
       kHeader + "0\n5 A " + x.substr(0, 40) + "\n",
       "1\nA\n" + x.substr(0, 19) + "\n" + x.substr(19, 19) + "\n" + x.substr(38, 2) + "\n"},
      {"Utf8WideCharactersAreNotSplit",
       {},
       30,
       kHeader + "0\n5 " + wides + "\n",
       "1\n" + wides.substr(0, 13 * 3) + "\n" + wides.substr(13 * 3) + "\n",
       "C.UTF-8"},
      {"WordTheTerminalHoldsStandsWhole", {"-width", "10"}, 80, kHeader + "0\n5 A " + x.substr(0, 30) + "\n", ""},
      {"AppendedWordsAreNotBroken", {"-width", "100"}, 30, kHeader + "0\n5 A " + x + "\n", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const ChildResult r = runOnTerminal(c.args, c.input, c.columns, c.locale);
    const std::string expected = c.out.empty() ? runProgram(c.args, c.input, "", c.locale).out : c.out;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected) << "expected:\n" << dump(expected) << "actual:\n" << dump(r.out);
  }
}

// A failed write is an error, reported with the system's text.
TEST(Display, FailedWriteIsReported) {
  for (const std::string &input : {kHeader + "0\n5 THE\n", kHeader}) {
    const ChildResult r = runProgram({}, input, "/dev/full");
    EXPECT_EQ(r.status, ENOSPC);
    EXPECT_EQ(r.err, std::string("hypdisplay: write to standard output: ") + strerror(ENOSPC) + "\n");
  }
}

}  // namespace

namespace {

// A word as the terminal is to show it, and its columns there: with utf8,
// as the C library decodes and measures UTF-8; otherwise byte by byte.
std::string shownWord(const std::string &raw, bool utf8, int *columns) {
  std::string shown;
  *columns = 0;
  for (size_t i = 0; i < raw.size();) {
    const unsigned char c = static_cast<unsigned char>(raw[i]);
    if (!utf8) {
      shown += c < 0x20 || (c >= 0x7f && c < 0xa0) ? '?' : static_cast<char>(c);
      ++*columns, i++;
      continue;
    }
    wchar_t wc;
    mbstate_t state{};
    const size_t length = mbrtowc(&wc, raw.data() + i, raw.size() - i, &state);
    // The C library also takes the old forms past U+10FFFF; UTF-8 ends there.
    if (length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2) || wc > 0x10ffff) {
      shown += '?', ++*columns, i++;
    } else if (wcwidth(wc) < 0 || (wc >= 0x202a && wc <= 0x202e) || (wc >= 0x2066 && wc <= 0x2069)) {
      shown += '?', ++*columns, i += length;
    } else {
      shown += raw.substr(i, length), *columns += wcwidth(wc), i += length;
    }
  }
  return shown;
}

// The display's rules written plainly, word by word, as the reference for
// generated streams: the program splits and compares lines its own faster way.
std::string referenceOutput(const std::string &stream, int width, bool utf8) {
  if (utf8) setlocale(LC_CTYPE, "C.UTF-8");
  std::string out;
  size_t at = stream.find('\n') + 1;  // the generated header is one plain line
  std::vector<std::string> slots{""};
  std::vector<int> columns{0};
  int nShown = 0, count = 0, lineStart = 0, lineLength = 0, shownLength = 0;
  auto erase = [&](int from, int to) {
    if (from > to) out += std::string(from - to, ' ') + std::string(from - to, '\b');
  };
  while (at < stream.size()) {
    size_t end = stream.find('\n', at);
    if (end == std::string::npos) end = stream.size();
    std::string line = stream.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::vector<int> fieldColumns;
    std::string word;
    for (char c : line + " ") {
      if (c == ' ' || c == '\t') {
        if (!word.empty()) {
          int wordColumns = 0;
          fields.push_back(fields.empty() ? word : shownWord(word, utf8, &wordColumns));
          fieldColumns.push_back(fields.size() == 1 ? 0 : wordColumns);
        }
        word.clear();
      } else {
        word += c;
      }
    }
    const int n = static_cast<int>(fields.size());
    if (n == 1 && fields[0] == "0") {
      if (count != 0 || lineLength != 0) out += "\n";
      slots[0] = std::to_string(++count);
      columns[0] = static_cast<int>(slots[0].size());
      out += slots[0];
      nShown = 1, lineStart = 0, shownLength = 0, lineLength = columns[0];
      continue;
    }
    if (static_cast<int>(slots.size()) < n) slots.resize(n), columns.resize(n);
    int firstDiff = 1;
    while (firstDiff < n && firstDiff < nShown && fields[firstDiff] == slots[firstDiff]) firstDiff++;
    if (!(firstDiff >= n && n >= nShown)) {
      for (int i = firstDiff; i < n; i++) slots[i] = fields[i], columns[i] = fieldColumns[i];
      int writeFrom;
      if (firstDiff == nShown) {
        writeFrom = nShown;
      } else if (firstDiff >= lineStart && (lineStart == 0 || n > lineStart)) {
        out += "\r" + slots[lineStart];
        lineLength = columns[lineStart];
        writeFrom = lineStart + 1;
      } else {
        out += "\n" + slots[0];
        lineLength = columns[0];
        shownLength = 0, lineStart = 0, writeFrom = 1;
      }
      for (int i = writeFrom; i < n; i++) {
        const int length = columns[i];
        if (static_cast<uint32_t>(lineLength + 1 + length) < static_cast<uint32_t>(width)) {
          out += " " + slots[i];
          lineLength += 1 + length;
        } else {
          erase(shownLength, lineLength);
          out += "\n" + slots[i];
          shownLength = 0, lineStart = i, lineLength = length;
        }
      }
      nShown = n;
    }
    erase(shownLength, lineLength);
    shownLength = lineLength;
  }
  return out + "\n";
}

// A random stream: utterance starts, hypotheses that grow, are revised in
// their last words, shrink, repeat and empty; separators of one or several
// blanks and tabs, CRLF endings, control bytes and UTF-8 in words, updates
// before the first utterance start, words that share prefixes.
std::string randomStream(unsigned seed) {
  std::mt19937 random(seed);
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  static const char *const kWords[] = {"A", "AN", "AND", "THE", "THEN", "THERE", "CAT", "CATS", "SAT", "ON", "MAT",
                                       "HELSINKI", "W\xc3\x84RME", "X\x1b[2J", "TAB\x7f", "EXTRAORDINARILY", "0", "I",
                                       "IS", "WEATHER",
                                       // Wide, combining, cut short, not UTF-8, a C1 control.
                                       "\xe6\x97\xa5\xe6\x9c\xac", "e\xcc\x81", "Z\xe6\x97", "\xff?",
                                       "\xc2\x9b"
                                       "1m",
                                       // A right-to-left override.
                                       "\xe2\x80\xae"
                                       "ABC"};
  constexpr int kCount = sizeof kWords / sizeof kWords[0];
  std::string stream = "vantro version 1.0\n";
  std::vector<std::string> words;
  const int lines = 20 + pick(60);
  for (int i = 0; i < lines; i++) {
    const int action = pick(20);
    if (action == 0 || (i == 0 && pick(2) == 0)) {
      stream += pick(4) == 0 ? " \t0 \n" : "0\n";
      words.clear();
      continue;
    }
    if (action < 8) {
      words.push_back(kWords[pick(kCount)]);
    } else if (action < 13 && !words.empty()) {
      words[words.size() - 1 - pick(static_cast<int>(std::min<size_t>(words.size(), 3)))] = kWords[pick(kCount)];
    } else if (action < 15 && !words.empty()) {
      words.resize(pick(static_cast<int>(words.size())));
    } else if (action < 16) {
      words.clear();
    } else if (action < 17 && !words.empty()) {
      words.insert(words.begin() + pick(static_cast<int>(words.size())), kWords[pick(kCount)]);
    }
    std::string line = std::to_string(i);
    for (const std::string &word : words) line += (pick(8) == 0 ? " \t " : " ") + word;
    if (pick(10) == 0) line += " ";
    stream += line + (pick(10) == 0 ? "\r\n" : "\n");
  }
  return stream;
}

// A random stream of mostly single-spaced plain words (one blank apart, no
// blank before the first or after the last), as a recogniser writes them:
// hypotheses that grow, also inside their last word, are revised at any
// word, shrink, also inside a word, and repeat; frame numbers of 1 to 18
// digits; now and then a line that is not single-spaced (two blanks, a
// tab, a blank at the end, CRLF, a control byte, UTF-8), an empty update,
// or an utterance start with blanks or CRLF.  Long hypotheses cross many
// 16-byte blocks and wrap at every width.  big: a stream larger than the
// program's 64 KiB input buffer, so that lines straddle its refills.
std::string singleSpacedStream(unsigned seed, bool big) {
  std::mt19937 random(seed);
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  static const char *const kWords[] = {
      "A", "AN", "AND", "THE",     "THEN",     "THERE",           "CAT", "CATS", "SAT", "ON", "MAT",
      "I", "IS", "0",   "WEATHER", "HELSINKI", "EXTRAORDINARILY", "X",   "XY"};
  constexpr int kCount = sizeof kWords / sizeof kWords[0];
  std::string stream = "vantro version 1.0\n";
  std::vector<std::string> words;
  const int lines = big ? 4000 : 30 + pick(90);
  long long frame = 0;
  for (int i = 0; i < lines; i++) {
    const int action = pick(40);
    if (action == 0) {
      static const char *const kStarts[] = {"0\n", "0\n", " 0\n", "0 \r\n", "0\r\n"};
      stream += kStarts[pick(5)];
      words.clear();
      continue;
    }
    if (action < 14) {
      words.push_back(kWords[pick(kCount)]);
    } else if (action < 18 && !words.empty()) {
      words.back() += kWords[pick(kCount)];  // the last word grows
    } else if (action < 24 && !words.empty()) {
      words[words.size() - 1 - pick(static_cast<int>(std::min<size_t>(words.size(), 3)))] = kWords[pick(kCount)];
    } else if (action < 26 && !words.empty()) {
      words[pick(static_cast<int>(words.size()))] = kWords[pick(kCount)];
    } else if (action < 28 && !words.empty()) {
      words.resize(pick(static_cast<int>(words.size())));
    } else if (action < 30 && !words.empty() && words.back().size() > 1) {
      words.back().pop_back();  // the last word shrinks
    } else if (action < 31) {
      words.clear();
    }
    // 1 to 18 digits: the words begin anywhere in the first 16 bytes, or
    // after them.
    frame = frame >= 100000000000000 ? 1 : pick(8) == 0 ? frame * 1000 + pick(1000) : frame + 1 + pick(5);
    std::string line = std::to_string(frame);
    for (size_t w = 0; w < words.size(); w++) line += " " + words[w];
    switch (pick(60)) {
      case 0:
        line += " ";
        break;
      case 1:
        line += "\r";
        break;
      case 2:
        line += " \t";
        break;
      case 3: {  // two blanks before a word
        const size_t blank = line.find(' ', static_cast<size_t>(pick(static_cast<int>(line.size()))));
        if (blank != std::string::npos) line.insert(blank, " ");
        break;
      }
      case 4:
        if (!words.empty()) line.insert(line.size() - words.back().size() - 1, "\t");
        break;
      case 5:
        line += " \x01";
        break;
      case 6:
        line += " W\xc3\x84RME";
        break;
      default:
        break;
    }
    stream += line + "\n";
  }
  return stream;
}

// Runs the program on a generated stream, at a width and in a locale chosen
// by its seed, and checks its bytes against the reference's.
void expectReferenceOutput(const std::string &stream, unsigned seed) {
  const int widths[] = {78, 20, 12, 1, 0, -1};
  const int width = widths[seed % 6];
  const bool utf8 = seed / 6 % 2 == 1;
  const ChildResult r = runProgram({"-width", std::to_string(width)}, stream, "", utf8 ? "C.UTF-8" : "C");
  const std::string expected = referenceOutput(stream, width, utf8);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out, expected) << "seed " << seed << " width " << width << (utf8 ? " UTF-8" : "") << "\nstream:\n"
                             << dump(stream) << "expected:\n"
                             << dump(expected) << "actual:\n"
                             << dump(r.out);
}

// Generated streams at several widths, in a UTF-8 locale and outside one,
// give the reference's exact bytes.
TEST(Display, GeneratedStreamsMatchTheReference) {
  for (unsigned seed = 1; seed <= 300; seed++) {
    expectReferenceOutput(randomStream(seed), seed);
    if (HasFatalFailure()) return;
  }
}

// The same for single-spaced streams, which the program compares and
// splits its own faster way.
TEST(Display, SingleSpacedStreamsMatchTheReference) {
  for (unsigned seed = 1; seed <= 150; seed++) {
    expectReferenceOutput(singleSpacedStream(seed, seed % 50 == 0), seed);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
