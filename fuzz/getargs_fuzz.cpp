// Fuzzes the option parser: the input becomes an argument vector that runs
// through Sgetargs on a table with every kind of option entry (two flags,
// "c", "s", "d", "f", formats with length modifiers, a long default text) and
// every kind of file group (required, with a default stream, named only),
// with the extra-files index and the command-line copy; on a table with an
// entry whose format is not recognised; and on a table without help names.
// Help listings, argument errors, format errors and failed opens end in the
// library's exit hook and come back here.
//
// Input: the first byte picks one of the three tables; the rest is split at
// NUL bytes into words, the first of them argv[0].
//
// Checked against a model of the parser written here from its contract: the
// help scan, the option scan (every entry compared with the word, a value
// entry taking the next word, which the later entries then see), the count
// checks, the file assignment and the copy, with every conversion done by
// sscanf on the same word with "%d", "%f" or "%c" (an int conversion whose
// number is out of the int range leaves the variable, as a failed one does).
// After each run:
//   - the way it ended: the number of entries returned, or the exit status
//     (0 for help; 1 for an argument or format error, the listing of the
//     table with the unrecognised format included; errno of the failed open);
//   - every variable: flags 0 or 1, numbers and letters as sscanf gives them
//     (floats bit for bit), texts pointing at the very word in argv, the
//     name variables at their group's word or at "-", every stream the
//     default or a stream open on the file its word names (same inode);
//   - the command name points just after the last "/" of argv[0];
//   - the extra-files index and the whole command-line copy: the command
//     name, every value entry with its value text (printed with its format by
//     snprintf; an unprintable one is empty; a text longer than 1023 bytes may
//     be cut there), the flags that are set, the group words, the extras.
// The step functions also see every raw word: sscanfptr against sscanf,
// sprintfptr and fprintfptr against snprintf of the same value.
//
// Opening files: every word that lands in a file group with a stream is
// opened (mode "r"), and a name that cannot be opened costs Sfopen three
// one-second retries.  So that no input can reach a file outside the
// harness's own directory, the words after argv[0] are rewritten before the
// call, every "/" made "_": a word that begins like an option or a number
// ("-", "+", ".", a digit or white space) keeps its text, so it can only name
// an entry of the working directory beginning with that character; every
// other word becomes a name inside a private temporary directory holding the
// files "a", "b" and "c".  The model sees the rewritten words.  While the
// parser runs, sleep returns at once on this thread, so that the three
// retries of a missing file cost nothing; elsewhere (libFuzzer's own threads)
// it sleeps as usual.
//
// The parser's records live until the process ends by design, so leak
// detection must be off (-detect_leaks=0 and ASAN_OPTIONS=detect_leaks=0), and
// they pile up: about 1 GB of heap per two million runs under ASan, which
// reaches libFuzzer's 2 GB limit after some eight minutes in one process.
// Long runs go in fork mode, whose jobs are restarted every few minutes:
//   ASAN_OPTIONS=detect_leaks=0 getargs_fuzz -fork=1 -ignore_ooms=1
//     -detect_leaks=0 -close_fd_mask=3 -max_total_time=600 CORPUS fuzz/corpus/getargs
// (one command)
// Diagnostics and listings go to standard output and error: -close_fd_mask=3
// keeps them quiet.

#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <wchar.h>

#include <initializer_list>
#include <string>

#include "exit_trap.h"
#include "slib.h"

namespace {

thread_local bool quickSleep = false;

constexpr size_t maxInput = 8192;
constexpr int maxWords = 64;
constexpr size_t sandboxSize = 64;
constexpr size_t valueBufferSize = 1024;

char sandbox[sandboxSize];
size_t sandboxLength = 0;
FILE *devNull = nullptr;

// The argument vector: words copied into one arena, no destructors, so that
// a longjmp out of the parser leaves nothing behind.
char arena[maxInput + maxWords * (sandboxSize + 2)];
char *words[maxWords + 1];

// The caller's variables, all in one record so that the model can keep a
// second one.
struct Variables {
  int verbose, quiet, number, longNumber;
  float scale, fixed;
  char letter, wideLetter;
  char *text, *longText, *inName, *outName, *label;
  FILE *in, *out, *more;
};

Variables vars;
char *commandLine;
int extraIndex;
char longDefault[1500];
const char *const sandboxFiles[] = {"a", "b", "c"};

void removeSandbox() {
  for (const char *name : sandboxFiles) {
    char path[sandboxSize + 4];
    snprintf(path, sizeof path, "%s/%s", sandbox, name);
    remove(path);
  }
  remove(sandbox);
}

void makeSandbox() {
  snprintf(sandbox, sizeof sandbox, "/tmp/getargs-fuzz-XXXXXX");
  if (mkdtemp(sandbox) == nullptr) {
    perror("mkdtemp");
    abort();
  }
  sandboxLength = strlen(sandbox);
  for (const char *name : sandboxFiles) {
    char path[sandboxSize + 4];
    snprintf(path, sizeof path, "%s/%s", sandbox, name);
    FILE *file = fopen(path, "w");
    if (file == nullptr) abort();
    fprintf(file, "%s\n", name);
    fclose(file);
  }
  atexit(removeSandbox);
  devNull = fopen("/dev/null", "w");
  memset(longDefault, 'd', sizeof longDefault - 1);
}

bool isSpace(uint8_t c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
bool isDigit(uint8_t c) {
  return c >= '0' && c <= '9';
}

// Words that may stay as they are: options, numbers and white space first.
bool keepsText(uint8_t first) {
  return first == '-' || first == '+' || first == '.' || isDigit(first) || isSpace(first);
}

// Appends bytes to the arena with every "/" made "_".
char *appendSafe(char *end, const uint8_t *bytes, size_t length) {
  for (size_t i = 0; i < length; i++) *end++ = bytes[i] == '/' ? '_' : static_cast<char>(bytes[i]);
  return end;
}

int splitWords(const uint8_t *data, size_t size) {
  int count = 0;
  char *end = arena;
  size_t start = 0;
  while (start <= size && count < maxWords) {
    const uint8_t *nul = static_cast<const uint8_t *>(memchr(data + start, 0, size - start));
    const size_t length = (nul != nullptr ? static_cast<size_t>(nul - data) : size) - start;
    words[count] = end;
    if (count == 0) {
      memcpy(end, data + start, length);
      end += length;
    } else if (length > 0 && keepsText(data[start])) {
      end = appendSafe(end, data + start, length);
    } else {
      memcpy(end, sandbox, sandboxLength);
      end += sandboxLength;
      *end++ = '/';
      end = appendSafe(end, data + start, length);
    }
    *end++ = '\0';
    count++;
    start += length + 1;
  }
  words[count] = nullptr;
  return count;
}

void resetVariables() {
  vars.verbose = 1;
  vars.quiet = 7;
  vars.number = 78;
  vars.longNumber = -5;
  vars.scale = 0.5f;
  vars.fixed = 1e30f;
  vars.letter = 'x';
  vars.wideLetter = static_cast<char>(0xe9);
  vars.text = nullptr;
  vars.longText = longDefault;
  vars.inName = vars.outName = vars.label = nullptr;
  vars.in = nullptr;
  vars.out = vars.more = stdin;
  commandLine = nullptr;
  extraIndex = -1;
}

// Every entry type and every kind of file group, with both optional outputs.
int fullTable(int argc) {
  Variables &v = vars;
  return Sgetargs(argc, words, "-h", "-help", nullptr,                      //
                  "-v", nullptr, &v.verbose, "verbose",                     //
                  "-n", "%d", &v.number, "a number",                        //
                  "-l", "%ld", &v.longNumber, "an int printed as long",     //
                  "-f", "%f", &v.scale, "a float",                          //
                  "-x", "%5.2f", &v.fixed, "a float with a width",          //
                  "-s", "%s", &v.text, "a text",                            //
                  "-d", "%-8s", &v.longText, "a long default text",         //
                  "-c", "%c", &v.letter, "a letter",                        //
                  "-w", "%lc", &v.wideLetter, "a letter printed wide",      //
                  "-q", nullptr, &v.quiet, "quiet",                         //
                  nullptr,                                                  //
                  "in", "r", &v.in, &v.inName, "required input",            //
                  "out", "r", &v.out, &v.outName, "input with a default",   //
                  "label", "r", nullptr, &v.label, "a name only",           //
                  "more", "r", &v.more, nullptr, "another with a default",  //
                  &commandLine, &extraIndex, nullptr, nullptr, nullptr);
}

// An entry whose format is not recognised; the file section closed at once.
int badFormatTable(int argc) {
  Variables &v = vars;
  return Sgetargs(argc, words, "-h", nullptr,                     //
                  "-n", "%d", &v.number, "a number",              //
                  "-g", "%g", &v.scale, "a general float",        //
                  "-v", nullptr, &v.verbose, "verbose",           //
                  nullptr,                                        //
                  "in", "r", &v.in, &v.inName, "required input",  //
                  nullptr);
}

// No help names; the command-line destination alone.
int noHelpTable(int argc) {
  Variables &v = vars;
  return Sgetargs(argc, words, nullptr,                       //
                  "-s", "%s", &v.text, "a text",              //
                  "-c", "%c", &v.letter, "a letter",          //
                  nullptr,                                    //
                  "label", "r", nullptr, &v.label, "a name",  //
                  &commandLine, nullptr);
}

/* ---------------------------------------------------------------------------
 * The model
 * ------------------------------------------------------------------------- */

[[noreturn]] void fail(const char *what) {
  fprintf(stderr, "getargs_fuzz: %s differs from the model\n", what);
  abort();
}

// Whether the decimal number at the start of word (after white space and a
// sign) lies in the int range; true when there is no number at all.
bool numberFitsInt(const char *word) {
  const char *p = word;
  while (isSpace(static_cast<uint8_t>(*p))) p++;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  while (*p == '0' && isDigit(static_cast<uint8_t>(p[1]))) p++;
  size_t n = 0;
  while (isDigit(static_cast<uint8_t>(p[n]))) n++;
  if (n != 10) return n < 10;
  return strncmp(p, negative ? "2147483648" : "2147483647", 10) <= 0;
}

int scanInt(const char *word, int *value) {
  if (!numberFitsInt(word)) return 0;
  return sscanf(word, "%d", value);
}
int scanFloat(const char *word, float *value) {
  return sscanf(word, "%f", value);
}
int scanChar(const char *word, char *value) {
  return sscanf(word, "%c", value);
}

// The text printf makes of the arguments; empty when it cannot make one.
std::string printed(const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list again;
  va_copy(again, arguments);
  const int length = vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  std::string text;
  if (length > 0) {
    text.resize(static_cast<size_t>(length) + 1);
    vsnprintf(&text[0], text.size(), format, again);
    text.resize(static_cast<size_t>(length));
  }
  va_end(again);
  return text;
}

enum Field { Verbose, Quiet, Number, LongNumber, Scale, Fixed, GeneralScale, Letter, WideLetter, Text, LongText };

struct Option {
  const char *name;
  Field field;
};

struct Group {
  FILE *Variables::*stream;  // null: named only
  char *Variables::*name;    // null: no name variable
};

struct Table {
  int helpCount;
  const char *helps[2];
  int optionCount;
  Option options[10];
  int groupCount;
  Group groups[4];
  bool copy, extras;
};

const Table tables[] = {
    {2,
     {"-h", "-help"},
     10,
     {{"-v", Verbose},
      {"-n", Number},
      {"-l", LongNumber},
      {"-f", Scale},
      {"-x", Fixed},
      {"-s", Text},
      {"-d", LongText},
      {"-c", Letter},
      {"-w", WideLetter},
      {"-q", Quiet}},
     4,
     {{&Variables::in, &Variables::inName},
      {&Variables::out, &Variables::outName},
      {nullptr, &Variables::label},
      {&Variables::more, nullptr}},
     true,
     true},
    {1,
     {"-h"},
     3,
     {{"-n", Number}, {"-g", GeneralScale}, {"-v", Verbose}},
     1,
     {{&Variables::in, &Variables::inName}},
     false,
     false},
    {0, {}, 2, {{"-s", Text}, {"-c", Letter}}, 1, {{nullptr, &Variables::label}}, true, false},
};

bool isFlag(Field field) {
  return field == Verbose || field == Quiet;
}

// The value text of an entry, as its format prints the variable.
std::string valueText(const Variables &v, Field field) {
  switch (field) {
    case Number:
      return printed("%d", v.number);
    case LongNumber:
      return printed("%ld", static_cast<long>(v.longNumber));
    case Scale:
      return printed("%f", static_cast<double>(v.scale));
    case Fixed:
      return printed("%5.2f", static_cast<double>(v.fixed));
    case Text:
      return v.text != nullptr ? printed("%s", v.text) : "(null)";
    case LongText:
      return v.longText != nullptr ? printed("%-8s", v.longText) : "(null)";
    case Letter:
      return printed("%c", static_cast<unsigned char>(v.letter));
    case WideLetter:
      return printed("%lc", static_cast<wint_t>(static_cast<unsigned char>(v.wideLetter)));
    default:
      abort();
  }
}

// What one run should leave behind.
struct Outcome {
  int status;  // -1: returned
  Variables vars;
  const char *opened[4];  // per group: the word its stream was opened on, or null
  int extraIndex;         // -1 when not stored
  std::string copy;       // with every value text whole
  std::string shortCopy;  // with value texts cut at 1023 bytes
  bool hasCopy;
};

// Converts word into the variable of a value entry.
void convert(Variables &v, Field field, char *word) {
  switch (field) {
    case Number:
      scanInt(word, &v.number);
      break;
    case LongNumber:
      scanInt(word, &v.longNumber);
      break;
    case Scale:
      scanFloat(word, &v.scale);
      break;
    case Fixed:
      scanFloat(word, &v.fixed);
      break;
    case Letter:
      scanChar(word, &v.letter);
      break;
    case WideLetter:
      scanChar(word, &v.wideLetter);
      break;
    case Text:
      v.text = word;
      break;
    case LongText:
      v.longText = word;
      break;
    default:
      abort();
  }
}

int *flagOf(Variables &v, Field field) {
  return field == Verbose ? &v.verbose : &v.quiet;
}

void buildCopy(const Table &t, int argc, int position, Outcome &o) {
  const char *base = strrchr(words[0], '/');
  o.copy = base != nullptr ? base + 1 : words[0];
  o.shortCopy = o.copy;
  for (int i = 0; i < t.optionCount; i++) {
    const Option &option = t.options[i];
    if (isFlag(option.field)) {
      if (*flagOf(o.vars, option.field) == 0) continue;
      o.copy += std::string(" ") + option.name;
      o.shortCopy += std::string(" ") + option.name;
      continue;
    }
    const std::string text = valueText(o.vars, option.field);
    o.copy += std::string(" ") + option.name + " " + text;
    o.shortCopy += std::string(" ") + option.name + " " + text.substr(0, valueBufferSize - 1);
  }
  for (int g = 0; g < t.groupCount; g++) {
    const int at = position - t.groupCount + g;
    const std::string used = at < argc ? words[at] : "-";
    o.copy += " " + used;
    o.shortCopy += " " + used;
  }
  for (int i = position; i < argc; i++) {
    o.copy += std::string(" ") + words[i];
    o.shortCopy += std::string(" ") + words[i];
  }
}

// Whether fopen(word, "r") works; the errno of the failure otherwise.
int openError(const char *word) {
  FILE *stream = fopen(word, "r");
  if (stream == nullptr) return errno;
  fclose(stream);
  return 0;
}

int runModel(const Table &t, int argc, Outcome &o) {
  o.vars = vars;
  for (const char *&word : o.opened) word = nullptr;
  o.extraIndex = -1;
  o.hasCopy = false;
  Variables &v = o.vars;
  for (int i = 0; i < t.optionCount; i++)
    if (isFlag(t.options[i].field)) *flagOf(v, t.options[i].field) = 0;

  // Help anywhere; the listing of an entry with an unrecognised format
  // ends in the format error.
  for (int i = 1; i < argc; i++)
    for (int h = 0; h < t.helpCount; h++)
      if (strcmp(words[i], t.helps[h]) == 0) return &t == &tables[1] ? 1 : 0;

  int position = 1;
  bool matched = true;
  while (position < argc && matched) {
    matched = false;
    for (int i = 0; i < t.optionCount; i++) {
      const Option &option = t.options[i];
      if (strcmp(option.name, words[position]) != 0) continue;
      matched = true;
      if (isFlag(option.field)) {
        *flagOf(v, option.field) = 1;
        continue;
      }
      if (++position == argc) return 1;            // truncated arg list
      if (option.field == GeneralScale) return 1;  // format not recognised
      convert(v, option.field, words[position]);
    }
    position++;
  }
  if (!matched) position--;

  int required = 0;
  for (int g = 0; g < t.groupCount; g++)
    if (t.groups[g].stream != nullptr && vars.*(t.groups[g].stream) == nullptr) required++;
  const int given = argc - position;
  if (given > t.groupCount && !t.extras) return 1;
  if (given < required) return 1;

  for (int g = 0; g < t.groupCount; g++, position++) {
    const Group &group = t.groups[g];
    char *used = nullptr;
    if (position < argc) {
      used = words[position];
      if (strcmp(used, "-") == 0) {
        if (group.stream == nullptr) return 1;  // no default file
      } else if (group.stream != nullptr) {
        const int error = openError(used);
        if (error != 0) return error;
        o.opened[g] = used;
      }
    } else {
      if (group.stream == nullptr) return 1;  // file argument not specified
      used = const_cast<char *>("-");
    }
    if (group.name != nullptr) v.*(group.name) = used;
  }
  if (t.extras) o.extraIndex = position;
  if (t.copy) {
    o.hasCopy = true;
    buildCopy(t, argc, position, o);
  }
  return -1;
}

bool sameBits(float a, float b) {
  return memcmp(&a, &b, sizeof a) == 0;
}

// A name variable holds the very word of argv, or a text "-" when its group
// had no word.
bool sameName(const char *actual, const char *expected) {
  if (actual == expected) return true;
  return actual != nullptr && expected != nullptr && strcmp(expected, "-") == 0 && strcmp(actual, "-") == 0 &&
         (expected < arena || expected >= arena + sizeof arena);
}

bool openOn(FILE *stream, const char *word) {
  struct stat opened, named;
  if (stream == nullptr || stream == stdin) return false;
  if (fstat(fileno(stream), &opened) != 0 || stat(word, &named) != 0) return false;
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

void compare(const Table &t, int status, int result, const Outcome &o) {
  if (status != o.status) fail("the way the run ended");
  if (status == -1 && result != t.optionCount) fail("the number of entries");
  const Variables &a = vars, &e = o.vars;
  if (a.verbose != e.verbose || a.quiet != e.quiet) fail("a flag");
  if (a.number != e.number) fail("-n");
  if (a.longNumber != e.longNumber) fail("-l");
  if (!sameBits(a.scale, e.scale)) fail("-f");
  if (!sameBits(a.fixed, e.fixed)) fail("-x");
  if (a.letter != e.letter) fail("-c");
  if (a.wideLetter != e.wideLetter) fail("-w");
  if (a.text != e.text) fail("-s");
  if (a.longText != e.longText) fail("-d");
  if (!sameName(a.inName, e.inName) || !sameName(a.outName, e.outName) || !sameName(a.label, e.label))
    fail("a name variable");
  // Each stream variable: open on its group's word, or as it was.
  for (FILE *Variables::*stream : {&Variables::in, &Variables::out, &Variables::more}) {
    const char *opened = nullptr;
    for (int g = 0; g < t.groupCount; g++)
      if (t.groups[g].stream == stream) opened = o.opened[g];
    if (opened != nullptr ? !openOn(a.*stream, opened) : a.*stream != e.*stream) fail("a stream");
  }
  const char *base = strrchr(words[0], '/');
  if (SlibCommandName != (base != nullptr ? base + 1 : words[0])) fail("the command name");
  if (extraIndex != o.extraIndex) fail("the extra-files index");
  if (!o.hasCopy) {
    if (commandLine != nullptr) fail("the absence of a command-line copy");
  } else if (commandLine == nullptr || (commandLine != o.copy && commandLine != o.shortCopy)) {
    fail("the command-line copy");
  }
}

/* ---------------------------------------------------------------------------
 * The step functions on raw words
 * ------------------------------------------------------------------------- */

char printBuffer[valueBufferSize];

// sprintfptr writes what snprintf writes into a buffer of 1024 bytes and
// returns its length.
template <typename Value>
void checkPrint(const char *format, char type, const void *dest, Value value) {
  const std::string expected = printed(format, value).substr(0, valueBufferSize - 1);
  const int length = sprintfptr(printBuffer, format, type, dest);
  if (length != static_cast<int>(expected.size()) || memcmp(printBuffer, expected.data(), expected.size() + 1) != 0)
    fail("a value text of sprintfptr");
}

void checkSteps(char *word) {
  int n = 12345, modelN = n;
  float f = 0.25f, modelF = f;
  char c = '?', modelC = c;
  char *s = nullptr;
  if (sscanfptr(word, "%d", 'd', &n) != scanInt(word, &modelN) || n != modelN) fail("sscanfptr \"%d\"");
  if (sscanfptr(word, "%f", 'f', &f) != scanFloat(word, &modelF) || !sameBits(f, modelF)) fail("sscanfptr \"%f\"");
  if (sscanfptr(word, "%c", 'c', &c) != scanChar(word, &modelC) || c != modelC) fail("sscanfptr \"%c\"");
  sscanfptr(word, "%s", 's', &s);
  if (s != word) fail("sscanfptr \"%s\"");

  checkPrint("%d", 'd', &n, n);
  checkPrint("%lld", 'd', &n, static_cast<long long>(n));
  checkPrint("%f", 'f', &f, static_cast<double>(f));
  checkPrint("%Lg", 'f', &f, static_cast<long double>(f));
  checkPrint("%c", 'c', &c, static_cast<int>(static_cast<unsigned char>(c)));
  checkPrint("%s", 's', &s, s);
  if (devNull != nullptr) {
    const std::string wide = printed("%lc", static_cast<wint_t>(static_cast<unsigned char>(c)));
    if (fprintfptr(devNull, "%lc", 'c', &c) != static_cast<int>(wide.size())) fail("fprintfptr \"%lc\"");
  }
}

}  // namespace

// Sfopen's retries sleep through this; see the top of the file.
extern "C" unsigned int sleep(unsigned int seconds) {
  if (quickSleep) return 0;
  struct timespec wanted = {static_cast<time_t>(seconds), 0}, left = {0, 0};
  if (nanosleep(&wanted, &left) == 0) return 0;
  return static_cast<unsigned int>(left.tv_sec + (left.tv_nsec > 0 ? 1 : 0));
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  makeSandbox();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  if (size > maxInput) size = maxInput;
  const uint8_t table = data[0] % 3;

  // The raw words through the step functions.
  static char raw[maxInput + 1];
  memcpy(raw, data + 1, size - 1);
  raw[size - 1] = '\0';
  for (size_t i = 0; i < size - 1; i += strlen(raw + i) + 1) checkSteps(raw + i);

  const int argc = splitWords(data + 1, size - 1);
  resetVariables();
  Outcome expected;
  expected.status = runModel(tables[table], argc, expected);

  static int result;
  result = -1;
  quickSleep = true;
  const int status = fuzz::runTrapped([argc, table] {
    switch (table) {
      case 0:
        result = fullTable(argc);
        break;
      case 1:
        result = badFormatTable(argc);
        break;
      default:
        result = noHelpTable(argc);
        break;
    }
  });
  quickSleep = false;
  compare(tables[table], status, result, expected);

  // The streams the parser opened belong to the caller, also when a later
  // group ended the run.
  if (vars.in != nullptr) fclose(vars.in);
  if (vars.out != stdin) fclose(vars.out);
  if (vars.more != stdin) fclose(vars.more);
  if (commandLine != nullptr) Sfree(commandLine);
  SlibCommandName = nullptr;
  return 0;
}
