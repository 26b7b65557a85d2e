// Fuzzes the option parser: the input becomes an argument vector that runs
// through Sgetargs on a table with every kind of option entry (a flag, "c",
// "s", "d", "f", formats with length modifiers, a long default text) and every
// kind of file group (required, with a default stream, named only), with the
// extra-files index and the command-line copy.  Help listings, argument
// errors, format errors and failed opens end in the library's exit hook and
// come back here.  The step functions also see every word directly.
//
// Input: the first byte picks one of three tables; the rest is split at NUL
// bytes into words, the first of them argv[0].
//
// Opening files: every word that lands in a file group is opened (mode "r"),
// and a name that cannot be opened costs Sfopen three one-second retries.  So
// that no input can reach a file outside the harness's own directory, the
// words after argv[0] are rewritten before the call: a word beginning with
// "-" (option and help names, "-", negative numbers) keeps its text with every
// "/" made "_", so it can only name an entry of the working directory whose
// name begins with "-"; every other word becomes a name inside a private
// temporary directory holding the files "a", "b" and "c" (again with "/" made
// "_").  Words still reach every step of the parser, and the conversions see
// the raw words through the direct calls of the step functions.  While the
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

#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "exit_trap.h"
#include "slib.h"

namespace {

thread_local bool quickSleep = false;

constexpr size_t maxInput = 8192;
constexpr int maxWords = 64;
constexpr size_t sandboxSize = 64;

char sandbox[sandboxSize];
size_t sandboxLength = 0;
FILE *devNull = nullptr;

// The argument vector: words copied into one arena, no destructors, so that
// a longjmp out of the parser leaves nothing behind.
char arena[maxInput + maxWords * (sandboxSize + 2)];
char *words[maxWords + 1];

// The caller's variables, reset before every run.
int verbose, quiet, number, longNumber, extraIndex;
float scale, fixed;
char letter, wideLetter;
char *text, *longText, *label, *inName, *outName, *moreName, *commandLine;
FILE *in, *out, *more;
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
    } else if (length > 0 && data[start] == '-') {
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
  verbose = 1;
  quiet = 0;
  number = 78;
  longNumber = -5;
  extraIndex = -1;
  scale = 0.5f;
  fixed = 1e30f;
  letter = 'x';
  wideLetter = static_cast<char>(0xe9);
  text = nullptr;
  longText = longDefault;
  label = inName = outName = moreName = commandLine = nullptr;
  in = nullptr;
  out = more = stdin;
}

// Every entry type and every kind of file group, with both optional outputs.
int fullTable(int argc) {
  return Sgetargs(argc, words, "-h", "-help", nullptr,                    //
                  "-v", nullptr, &verbose, "verbose",                     //
                  "-n", "%d", &number, "a number",                        //
                  "-l", "%ld", &longNumber, "an int printed as long",     //
                  "-f", "%f", &scale, "a float",                          //
                  "-x", "%5.2f", &fixed, "a float with a width",          //
                  "-s", "%s", &text, "a text",                            //
                  "-d", "%-8s", &longText, "a long default text",         //
                  "-c", "%c", &letter, "a letter",                        //
                  "-w", "%lc", &wideLetter, "a letter printed wide",      //
                  "-q", nullptr, &quiet, "quiet",                         //
                  nullptr,                                                //
                  "in", "r", &in, &inName, "required input",              //
                  "out", "r", &out, &outName, "input with a default",     //
                  "label", "r", nullptr, &label, "a name only",           //
                  "more", "r", &more, nullptr, "another with a default",  //
                  &commandLine, &extraIndex, nullptr, nullptr, nullptr);
}

// An entry whose format is not recognised; the file section closed at once.
int badFormatTable(int argc) {
  return Sgetargs(argc, words, "-h", nullptr,                 //
                  "-n", "%d", &number, "a number",            //
                  "-g", "%g", &scale, "a general float",      //
                  "-v", nullptr, &verbose, "verbose",         //
                  nullptr,                                    //
                  "in", "r", &in, &inName, "required input",  //
                  nullptr);
}

// No help names; the command-line destination alone.
int noHelpTable(int argc) {
  return Sgetargs(argc, words, nullptr,                     //
                  "-s", "%s", &text, "a text",              //
                  "-c", "%c", &letter, "a letter",          //
                  nullptr,                                  //
                  "label", "r", nullptr, &label, "a name",  //
                  &commandLine, nullptr);
}

void closeOpened(FILE *stream, FILE *fallback) {
  if (stream != nullptr && stream != fallback) fclose(stream);
}

// The conversions and value texts of the step functions on one raw word.
void convertWord(const char *word) {
  int n = 0;
  float f = 0;
  char c = 0;
  char *s = nullptr;
  char buffer[1024];
  sscanfptr(word, "%d", 'd', &n);
  sscanfptr(word, "%f", 'f', &f);
  sscanfptr(word, "%c", 'c', &c);
  sscanfptr(word, "%s", 's', &s);
  sprintfptr(buffer, "%d", 'd', &n);
  sprintfptr(buffer, "%lld", 'd', &n);
  sprintfptr(buffer, "%f", 'f', &f);
  sprintfptr(buffer, "%Lg", 'f', &f);
  sprintfptr(buffer, "%c", 'c', &c);
  sprintfptr(buffer, "%s", 's', &s);
  if (devNull != nullptr) fprintfptr(devNull, "%lc", 'c', &c);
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
  for (size_t i = 0; i < size - 1; i += strlen(raw + i) + 1) convertWord(raw + i);

  const int argc = splitWords(data + 1, size - 1);
  resetVariables();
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

  // The streams the parser opened belong to the caller, also when a later
  // group ended the run.
  closeOpened(in, nullptr);
  closeOpened(out, stdin);
  closeOpened(more, stdin);

  if (status == -1) {
    static const int optionCounts[] = {10, 3, 2};
    static const int groupCounts[] = {4, 1, 1};
    if (result != optionCounts[table]) __builtin_trap();
    if (table == 0 && (extraIndex < 1 || extraIndex > argc + groupCounts[table])) __builtin_trap();
    if (commandLine != nullptr) {
      // The copy starts with the command name and ends at its terminator.
      if (strncmp(commandLine, SlibCommandName, strlen(SlibCommandName)) != 0) __builtin_trap();
      Sfree(commandLine);
    } else if (table != 1) {
      __builtin_trap();
    }
  }
  SlibCommandName = nullptr;
  return 0;
}
