// The option parser: every command line runs Sgetargs in a child process,
// which then prints what the caller's variables hold, so that results, argument
// errors (exact two lines, status 1) and help requests (status 0) are all
// compared byte for byte.
#include <gtest/gtest.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "slib.h"
#include "support/expect.h"
#include "support/files.h"

namespace {

using Words = std::vector<std::string>;
using Main = std::function<void(int, char **)>;

// Runs main in a child with the words as its argv (argv[argc] is null).
ChildResult runWords(const Words &words, const Main &main) {
  return runInChild([&] {
    std::vector<std::string> storage(words);
    std::vector<char *> argv;
    for (std::string &word : storage) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    main(static_cast<int>(words.size()), argv.data());
  });
}

std::string joined(const Words &words) {
  std::string text;
  for (const std::string &word : words) text += "[" + word + "]";
  return text;
}

struct Case {
  Words words;
  std::string out;
  std::string err;
  int status;
};

void expectCase(const Case &c, const ChildResult &r) {
  EXPECT_EQ(visible(r.out), visible(c.out)) << joined(c.words);
  EXPECT_EQ(visible(r.err), visible(c.err)) << joined(c.words);
  EXPECT_EQ(r.status, c.status) << joined(c.words);
}

void runCases(const std::vector<Case> &cases, const Main &main) {
  for (const Case &c : cases) expectCase(c, runWords(c.words, main));
}

// The two lines of an argument error.
std::string argumentError(const std::string &name, const std::string &line) {
  return name + ": " + line + "\n" + name + ": use \"-h\" for more information\n";
}

const char formatError[] = "\nSgetargs: format not recognised: %g\nSgetargs: please write me!\n";

/* ---------------------------------------------------------------------------
 * The display program's table: two help names and one "%d" entry
 * ------------------------------------------------------------------------- */

void widthMain(int argc, char **argv) {
  int width = 78;
  const int result = Sgetargs(argc, argv, "-h", "-help", nullptr, "-width", "%d", &width,
                              "number of characters across the screen", nullptr, nullptr);
  printf("result=%d width=%d name=%s\n", result, width, SlibCommandName);
}

const char widthListing[] =
    "syntax: hypdisplay {options}\n"
    "    -h, -help  this message\n"
    "    -width 78  number of characters across the screen\n";

std::string widthResult(int width) {
  return "result=1 width=" + std::to_string(width) + " name=hypdisplay\n";
}

TEST(Sgetargs, WidthOption) {
  const std::string tooMany = "too many file arguments starting at: ";
  runCases(
      {
          {{"hypdisplay"}, widthResult(78), "", 0},
          {{"/usr/local/bin/hypdisplay", "-width", "5"}, widthResult(5), "", 0},
          {{"hypdisplay", "-width", "5", "-width", "7"}, widthResult(7), "", 0},
          // Failed conversions leave the default without a message.
          {{"hypdisplay", "-width", "abc"}, widthResult(78), "", 0},
          {{"hypdisplay", "-width", ""}, widthResult(78), "", 0},
          {{"hypdisplay", "-width", "99999999999"}, widthResult(78), "", 0},
          {{"hypdisplay", "-width", "12abc"}, widthResult(12), "", 0},
          {{"hypdisplay", "-width", " -3"}, widthResult(-3), "", 0},
          {{"hypdisplay", "-width"}, "", argumentError("hypdisplay", "truncated arg list"), 1},
          // Names match whole words exactly.
          {{"hypdisplay", "-x"}, "", argumentError("hypdisplay", tooMany + "-x"), 1},
          {{"hypdisplay", "-Width", "3"}, "", argumentError("hypdisplay", tooMany + "-Width"), 1},
          {{"hypdisplay", "-widt", "3"}, "", argumentError("hypdisplay", tooMany + "-widt"), 1},
          {{"hypdisplay", "-width=3"}, "", argumentError("hypdisplay", tooMany + "-width=3"), 1},
          {{"hypdisplay", "-"}, "", argumentError("hypdisplay", tooMany + "-"), 1},
          // The first word that is no option ends option processing.
          {{"hypdisplay", "file", "-width", "5"}, "", argumentError("hypdisplay", tooMany + "file"), 1},
          // A help name anywhere wins, before any conversion or argument error.
          {{"hypdisplay", "-width", "-help"}, widthListing, "", 0},
          {{"hypdisplay", "-width", "5", "-h"}, widthListing, "", 0},
          {{"hypdisplay", "file", "-x", "-help"}, widthListing, "", 0},
      },
      widthMain);
}

/* ---------------------------------------------------------------------------
 * A table with every entry type
 * ------------------------------------------------------------------------- */

void everyTypeMain(int argc, char **argv) {
  int verbose = 1, quiet = 0, n = 10;
  float scale = 0.5f;
  char *out = nullptr;
  char letter = 'x';
  const int result = Sgetargs(argc, argv, "-h", "-help", nullptr,         //
                              "-v", nullptr, &verbose, "verbose output",  //
                              "-n", "%d", &n, "number of items",          //
                              "-scale", "%f", &scale, "scale factor",     //
                              "-o", "%s", &out, "output file name",       //
                              "-c", "%c", &letter, "a letter",            //
                              "-q", nullptr, &quiet, "quiet",             //
                              nullptr, nullptr);
  printf("result=%d v=%d n=%d scale=%g o=%s c=%c q=%d\n", result, verbose, n, scale, out != nullptr ? out : "NULL",
         letter, quiet);
}

std::string everyType(const std::string &v, const std::string &n, const std::string &scale, const std::string &o,
                      const std::string &c, const std::string &q) {
  return "result=6 v=" + v + " n=" + n + " scale=" + scale + " o=" + o + " c=" + c + " q=" + q + "\n";
}

const char everyTypeListing[] =
    "syntax: prog {options}\n"
    "    -h, -help       this message\n"
    "    -v              verbose output\n"
    "    -n     10       number of items\n"
    "    -scale 0.500000 scale factor\n"
    "    -o     (null)   output file name\n"
    "    -c     x        a letter\n"
    "    -q              quiet\n";

TEST(Sgetargs, EveryEntryType) {
  const std::string defaults = everyType("0", "10", "0.5", "NULL", "x", "0");
  runCases(
      {
          // A flag preset to 1 reads 0 unless it occurs.
          {{"prog"}, defaults, "", 0},
          {{"prog", "-v", "-q"}, everyType("1", "10", "0.5", "NULL", "x", "1"), "", 0},
          {{"prog", "-v", "-v"}, everyType("1", "10", "0.5", "NULL", "x", "0"), "", 0},
          {{"prog", "-n", "-7", "-scale", "2.25", "-o", "out.txt", "-c", "hello"},
           everyType("0", "-7", "2.25", "out.txt", "h", "0"),
           "",
           0},
          // "%f": leading white space skipped, trailing characters ignored.
          {{"prog", "-scale", " 1e3xyz"}, everyType("0", "10", "1000", "NULL", "x", "0"), "", 0},
          {{"prog", "-scale", "abc"}, defaults, "", 0},
          {{"prog", "-scale", "1e99"}, everyType("0", "10", "inf", "NULL", "x", "0"), "", 0},
          // "%d" outside the int range is not converted; its limits are.
          {{"prog", "-n", "2147483648"}, defaults, "", 0},
          {{"prog", "-n", "-2147483648"}, everyType("0", "-2147483648", "0.5", "NULL", "x", "0"), "", 0},
          // "%c" takes the first character, a blank too; an empty word none.
          {{"prog", "-c", " z"}, everyType("0", "10", "0.5", "NULL", " ", "0"), "", 0},
          {{"prog", "-c", ""}, defaults, "", 0},
          // A value equal to a later entry's name selects that entry too, and a
          // value entry selected so takes the following word.
          {{"prog", "-o", "-q"}, everyType("0", "10", "0.5", "-q", "x", "1"), "", 0},
          {{"prog", "-n", "-scale", "2.5"}, everyType("0", "10", "2.5", "NULL", "x", "0"), "", 0},
          {{"prog", "-o", "-c", "k"}, everyType("0", "10", "0.5", "-c", "k", "0"), "", 0},
          {{"prog", "-o", "-c"}, "", argumentError("prog", "truncated arg list"), 1},
          // An earlier entry is not selected by a value.
          {{"prog", "-n", "-v"}, defaults, "", 0},
          {{"prog", "-o", "-n", "7"}, "", argumentError("prog", "too many file arguments starting at: 7"), 1},
          {{"prog", "-v", "-n"}, "", argumentError("prog", "truncated arg list"), 1},
          {{"prog", "-v", "data"}, "", argumentError("prog", "too many file arguments starting at: data"), 1},
          // The listing shows the values held at the call, flags reset.
          {{"prog", "-n", "5", "-v", "-h"}, everyTypeListing, "", 0},
          {{"prog", "-o", "-help"}, everyTypeListing, "", 0},
      },
      everyTypeMain);
}

TEST(Sgetargs, LongValuesAreKeptWhole) {
  const std::string longWord(3000, 'w');
  expectCase({{"prog", "-o", longWord}, everyType("0", "10", "0.5", longWord, "x", "0"), "", 0},
             runWords({"prog", "-o", longWord}, everyTypeMain));
}

// An entry whose format ends in no known conversion letter is reported only
// when it is converted or printed.
void badFormatMain(int argc, char **argv) {
  int n = 1;
  float g = 0;
  Sgetargs(argc, argv, "-h", nullptr, "-n", "%d", &n, "a number", "-g", "%g", &g, "a general float", nullptr, nullptr);
  printf("n=%d\n", n);
}

void badFormatCopyMain(int argc, char **argv) {
  float g = 0;
  char *line = nullptr;
  Sgetargs(argc, argv, "-h", nullptr, "-g", "%g", &g, "a general float", nullptr, &line, nullptr);
  printf("%s\n", line);
}

TEST(Sgetargs, UnrecognisedFormat) {
  runCases(
      {
          {{"prog", "-n", "3"}, "n=3\n", "", 0},
          {{"prog", "-n", "3", "-g", "1"}, "", formatError, 1},
          // The listing builds every value text before its first line.
          {{"prog", "-h"}, "", formatError, 1},
      },
      badFormatMain);
  expectCase({{"prog"}, "", formatError, 1}, runWords({"prog"}, badFormatCopyMain));
}

// Without help names an argument error has no help to point to: its first
// line stands alone, and no word asks for the listing.
void noHelpMain(int argc, char **argv) {
  int n = 1;
  Sgetargs(argc, argv, nullptr, "-n", "%d", &n, "a number", nullptr, nullptr);
  printf("n=%d\n", n);
}

TEST(Sgetargs, EmptyHelpList) {
  runCases(
      {
          {{"prog", "-n", "4"}, "n=4\n", "", 0},
          {{"prog", "-n"}, "", "prog: truncated arg list\n", 1},
          {{"prog", "-h"}, "", "prog: too many file arguments starting at: -h\n", 1},
      },
      noHelpMain);
}

TEST(Sgetargs, NoArgumentVectorAtAll) {
  auto r = runInChild([] {
    char *argv[] = {nullptr};
    int n = 5;
    const int result = Sgetargs(0, argv, "-h", nullptr, "-n", "%d", &n, "a number", nullptr, nullptr);
    printf("result=%d n=%d name=[%s]\n", result, n, SlibCommandName);
  });
  EXPECT_EQ(r.out, "result=1 n=5 name=[]\n");
  EXPECT_EQ(r.status, 0);
}

// A second call parses its own table only.
TEST(Sgetargs, EachCallHasItsOwnTable) {
  auto r = runInChild([] {
    char name[] = "prog", help[] = "-h";
    char *argv[] = {name, help, nullptr};
    int n = 1, m = 2;
    Sgetargs(1, argv, "-help", nullptr, "-n", "%d", &n, "first table", nullptr, nullptr);
    Sgetargs(2, argv, "-h", nullptr, "-m", "%d", &m, "second table", nullptr, nullptr);
  });
  EXPECT_EQ(r.out,
            "syntax: prog {options}\n"
            "    -h   this message\n"
            "    -m 2 second table\n");
  EXPECT_EQ(r.status, 0);
}

extern "C" int __lsan_do_recoverable_leak_check(void) __attribute__((weak));

// The records live until the process ends: a leak checker must find them
// reachable, not lost, also after several calls.
TEST(Sgetargs, RecordsStayReachable) {
  static char name[] = "prog", word[] = "-n", value[] = "3";
  static char *argv[] = {name, word, value, nullptr};
  static int n = 0;
  for (int call = 0; call < 2; call++) {
    EXPECT_EQ(Sgetargs(3, argv, "-h", nullptr, "-n", "%d", &n, "number", nullptr, nullptr), 1);
  }
  SlibCommandName = nullptr;
  EXPECT_EQ(n, 3);
  if (__lsan_do_recoverable_leak_check != nullptr) {
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
  }
}

/* ---------------------------------------------------------------------------
 * File groups
 * ------------------------------------------------------------------------- */

// What a stream variable holds: no stream, a standard stream, or a file shown
// by its first line.
std::string describe(FILE *stream) {
  if (stream == nullptr) return "none";
  if (stream == stdin) return "stdin";
  if (stream == stdout) return "stdout";
  char line[256] = "";
  if (fgets(line, sizeof line, stream) == nullptr) return "empty";
  return std::string("file:") + line;
}

// A required group and an optional one whose default is standard input.
void twoGroupsMain(int argc, char **argv) {
  FILE *in = nullptr, *other = stdin;
  char *inName = const_cast<char *>("unset"), *otherName = const_cast<char *>("unset");
  int verbose = 0;
  Sgetargs(argc, argv, "-h", "-help", nullptr, "-v", nullptr, &verbose, "verbose", nullptr,  //
           "infile", "r", &in, &inName, "input file",                                        //
           "other", "r", &other, &otherName, "other input", nullptr);
  printf("in=%s(%s) other=%s(%s)\n", describe(in).c_str(), inName, describe(other).c_str(), otherName);
}

TEST(Sgetargs, RequiredAndDefaultGroups) {
  TempFile a("A"), b("B");
  const std::string pa = a.path(), pb = b.path();
  auto line = [](const std::string &in, const std::string &inName, const std::string &other,
                 const std::string &otherName) {
    return "in=" + in + "(" + inName + ") other=" + other + "(" + otherName + ")\n";
  };
  runCases(
      {
          {{"prog"}, "", argumentError("prog", "insufficient number of file argments"), 1},
          {{"prog", pa}, line("file:A", pa, "stdin", "-"), "", 0},
          {{"prog", pa, pb}, line("file:A", pa, "file:B", pb), "", 0},
          // "-" keeps the default, also when there is none.
          {{"prog", "-", pb}, line("none", "-", "file:B", pb), "", 0},
          {{"prog", pa, "-"}, line("file:A", pa, "stdin", "-"), "", 0},
          // Counts are checked before anything is opened: the missing file is
          // never tried.
          {{"prog", "/nonexistent/a", pb, pb},
           "",
           argumentError("prog", "too many file arguments starting at: /nonexistent/a"),
           1},
      },
      twoGroupsMain);
}

// A group with no stream is only named: it needs a word and cannot take "-".
void namedOnlyMain(int argc, char **argv) {
  FILE *in = nullptr;
  char *inName = nullptr, *label = const_cast<char *>("unset");
  Sgetargs(argc, argv, "-h", nullptr, nullptr,         //
           "infile", "r", &in, &inName, "input file",  //
           "label", "r", nullptr, &label, "a label", nullptr);
  printf("in=%s label=%s\n", describe(in).c_str(), label);
}

TEST(Sgetargs, NamedOnlyGroup) {
  TempFile a("A");
  const std::string pa = a.path();
  runCases(
      {
          {{"prog", pa, "/nonexistent/label"}, "in=file:A label=/nonexistent/label\n", "", 0},
          {{"prog", pa, "-"}, "", argumentError("prog", "no default file specified"), 1},
          {{"prog", pa}, "", argumentError("prog", "file argument not specified: label"), 1},
      },
      namedOnlyMain);
}

/* ---------------------------------------------------------------------------
 * Extra files and the command-line copy
 * ------------------------------------------------------------------------- */

// Three groups, only the first required, with both optional outputs.
void extraFilesMain(int argc, char **argv) {
  FILE *first = nullptr, *second = stdin, *third = stdin;
  char *firstName = nullptr, *secondName = nullptr, *thirdName = nullptr, *line = nullptr;
  int verbose = 0, extra = -1;
  Sgetargs(argc, argv, "-h", nullptr, "-v", nullptr, &verbose, "verbose", nullptr,  //
           "first", "r", &first, &firstName, "first file",                          //
           "second", "r", &second, &secondName, "second file",                      //
           "third", "r", &third, &thirdName, "third file",                          //
           &line, &extra, nullptr, nullptr, nullptr);
  printf("%s %s %s extra=%d [%s]", describe(first).c_str(), describe(second).c_str(), describe(third).c_str(), extra,
         line);
  for (int i = extra; i < argc; i++) printf(" %s", argv[i]);
  printf("\n");
}

TEST(Sgetargs, ExtraFilesIndex) {
  TempFile a("A"), c("C");
  const std::string pa = a.path(), pc = c.path();
  runCases(
      {
          // One word after the options: the index is past the end.
          {{"prog", "-v", pa}, "file:A stdin stdin extra=5 [prog -v " + pa + " - -]\n", "", 0},
          {{"prog", pa, "-", pc, "x1", "-x2"},
           "file:A stdin file:C extra=4 [prog " + pa + " - " + pc + " x1 -x2] x1 -x2\n",
           "",
           0},
          {{"prog"}, "", argumentError("prog", "insufficient number of file argments"), 1},
      },
      extraFilesMain);
}

// The copy lists every value entry, given or not, and only the flags set.
void copyMain(int argc, char **argv) {
  int n = 10, verbose = 0;
  char *out = nullptr, *data = nullptr, *line = nullptr;
  int extra = 0;
  Sgetargs(argc, argv, "-h", nullptr,                     //
           "-n", "%d", &n, "number",                      //
           "-v", nullptr, &verbose, "verbose",            //
           "-o", "%s", &out, "output",                    //
           nullptr,                                       //
           "data", "r", nullptr, &data, "data set name",  //
           &line, &extra, nullptr, nullptr, nullptr);
  printf("%s|%zu\n", line, strlen(line));
}

// The command-line destination alone: no extra files allowed.
void copyOnlyMain(int argc, char **argv) {
  float scale = 0.25f;
  char letter = 'q', *line = nullptr;
  Sgetargs(argc, argv, "-h", nullptr, "-scale", "%5.2f", &scale, "scale", "-c", "%c", &letter, "letter", nullptr, &line,
           nullptr);
  printf("%s\n", line);
}

TEST(Sgetargs, CommandLineCopy) {
  runCases(
      {
          {{"prog", "-v", "data", "x1", "x2"}, "prog -n 10 -v -o (null) data x1 x2|34\n", "", 0},
          {{"dir/prog", "-o", "o", "data"}, "prog -n 10 -o o data|20\n", "", 0},
          // A word after the first file argument is a file argument, never an
          // option.
          {{"prog", "data", "-v"}, "prog -n 10 -o (null) data -v|28\n", "", 0},
          {{"prog", "-n", "abc", "-"}, "", argumentError("prog", "no default file specified"), 1},
      },
      copyMain);
  // Its own formats; no room left for extra words.
  runCases(
      {
          {{"prog", "-c", "z"}, "prog -scale  0.25 -c z\n", "", 0},
          {{"prog", "x"}, "", argumentError("prog", "too many file arguments starting at: x"), 1},
      },
      copyOnlyMain);
}

TEST(Sgetargs, CommandLineCopyHoldsLongValuesWhole) {
  const std::string longWord(5000, 'v');
  const std::string copy = "prog -n 10 -o " + longWord + " data";
  expectCase({{}, copy + "|" + std::to_string(copy.size()) + "\n", "", 0},
             runWords({"prog", "-o", longWord, "data"}, copyMain));
}

/* ---------------------------------------------------------------------------
 * The step functions
 * ------------------------------------------------------------------------- */

TEST(checkHelp, ExactWordsOfTheList) {
  SgetargsHelp second = {"-help", nullptr};
  SgetargsHelp first = {"-h", &second};
  EXPECT_EQ(checkHelp("-h", &first), 1);
  EXPECT_EQ(checkHelp("-help", &first), 1);
  EXPECT_EQ(checkHelp("-hel", &first), 0);
  EXPECT_EQ(checkHelp("-H", &first), 0);
  EXPECT_EQ(checkHelp("-h", nullptr), 0);
}

TEST(sscanfptr, NumbersAndCharacters) {
  struct IntCase {
    const char *word;
    int result;
    int value;
  } ints[] = {
      {"12", 1, 12},
      {"12abc", 1, 12},
      {" \t-7", 1, -7},
      {"+5", 1, 5},
      {"abc", 0, 99},
      {"-", 0, 99},
      {"", EOF, 99},
      {"   ", EOF, 99},
      {"2147483647", 1, INT_MAX},
      {"-2147483648", 1, INT_MIN},
      {"2147483648", 0, 99},
      {"-2147483649", 0, 99},
      {"99999999999999999999999", 0, 99},
      {"0x10", 1, 0},
  };
  for (const IntCase &c : ints) {
    int value = 99;
    EXPECT_EQ(sscanfptr(c.word, "%d", 'd', &value), c.result) << c.word;
    EXPECT_EQ(value, c.value) << c.word;
  }
  struct FloatCase {
    const char *word;
    int result;
    float value;
  } floats[] = {
      {"0.5", 1, 0.5f}, {" 1e3x", 1, 1000.0f}, {"-.25", 1, -0.25f},   {"abc", 0, 9.0f},
      {"", EOF, 9.0f},  {"\n", EOF, 9.0f},     {"1e99", 1, INFINITY}, {"0x1p3", 1, 8.0f},
  };
  for (const FloatCase &c : floats) {
    float value = 9.0f;
    EXPECT_EQ(sscanfptr(c.word, "%f", 'f', &value), c.result) << c.word;
    EXPECT_EQ(value, c.value) << c.word;
  }
  char letter = 'q';
  EXPECT_EQ(sscanfptr("xyz", "%c", 'c', &letter), 1);
  EXPECT_EQ(letter, 'x');
  EXPECT_EQ(sscanfptr("", "%c", 'c', &letter), EOF);
  EXPECT_EQ(letter, 'x');
  // "s" keeps the word itself.
  const char *word = "text";
  char *text = nullptr;
  EXPECT_EQ(sscanfptr(word, "%s", 's', &text), 1);
  EXPECT_EQ(text, word);
}

TEST(sprintfptr, ValueTexts) {
  int n = -5;
  float f = 0.5f;
  char c = 'x', high = static_cast<char>(0xe9);
  const char *s = "word";
  const char *none = nullptr;
  struct Case {
    const char *format;
    char type;
    const void *dest;
    const char *text;
  } cases[] = {
      {"%d", 'd', &n, "-5"},          {"%04d", 'd', &n, "-005"},    {"%ld", 'd', &n, "-5"},
      {"%lld", 'd', &n, "-5"},        {"%hd", 'd', &n, "-5"},       {"%f", 'f', &f, "0.500000"},
      {"%5.2f", 'f', &f, " 0.50"},    {"%lf", 'f', &f, "0.500000"}, {"%Lf", 'f', &f, "0.500000"},
      {"%c", 'c', &c, "x"},           {"%c", 'c', &high, "\xe9"},   {"[%s]", 's', &s, "[word]"},
      {"[%s]", 's', &none, "(null)"},
  };
  for (const Case &k : cases) {
    char buffer[1024];
    EXPECT_EQ(sprintfptr(buffer, k.format, k.type, k.dest), static_cast<int>(strlen(k.text))) << k.format;
    EXPECT_STREQ(buffer, k.text) << k.format;
  }
}

TEST(sprintfptr, LongTextsAreCutToTheBuffer) {
  const std::string longText(2000, 'a');
  const char *s = longText.c_str();
  std::string buffer(1100, '#');
  EXPECT_EQ(sprintfptr(&buffer[0], "%s", 's', &s), 1023);
  EXPECT_EQ(buffer.substr(0, 1024), std::string(1023, 'a') + '\0');
  EXPECT_EQ(buffer.substr(1024), std::string(76, '#'));
}

TEST(fprintfptr, WritesTheWholeText) {
  const std::string longText(3000, 'b');
  const char *s = longText.c_str();
  int n = 78;
  FILE *stream = tmpfile();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(fprintfptr(stream, "%s", 's', &s), 3000);
  EXPECT_EQ(fprintfptr(stream, " %d", 'd', &n), 3);
  rewind(stream);
  std::string written(4000, '\0');
  written.resize(fread(&written[0], 1, written.size(), stream));
  EXPECT_EQ(written, longText + " 78");
  fclose(stream);
}

TEST(StepFunctions, UnrecognisedTypeIsTheFormatError) {
  static int n;
  // No command-name prefix, no hint, whatever SlibCommandName holds.
  const std::function<void()> bodies[] = {
      [] { sscanfptr("1", "%g", 'g', &n); },
      [] {
        char buffer[1024];
        sprintfptr(buffer, "%g", 'g', &n);
      },
      [] { fprintfptr(stdout, "%g", 'g', &n); },
  };
  for (const auto &body : bodies) {
    auto r = runInChild([&] {
      SlibCommandName = const_cast<char *>("prog");
      body();
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(visible(r.err), visible(formatError));
  }
}

TEST(SgetargsPanic, TwoLinesAndStatusOne) {
  struct Case {
    const char *name, *message, *detail, *help, *err;
  } cases[] = {
      {"prog", "bad", "word", "-h", "prog: bad: word\nprog: use \"-h\" for more information\n"},
      {"prog", "bad", nullptr, "-help", "prog: bad\nprog: use \"-help\" for more information\n"},
      // No help name: nothing to point to.
      {"prog", "bad", "word", nullptr, "prog: bad: word\n"},
      // No command name yet: the lines start with the message.
      {nullptr, "bad", "word", "-h", "bad: word\nuse \"-h\" for more information\n"},
  };
  for (const Case &c : cases) {
    auto r = runInChild([&] {
      SlibCommandName = const_cast<char *>(c.name);
      SgetargsPanic(c.message, c.detail, c.help);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(visible(r.err), visible(c.err));
  }
}

}  // namespace
