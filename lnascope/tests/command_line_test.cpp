// procComLine and updateArgs without a display: what the options set, what is
// left in argv, the phone names as stored, and the frame store.  The exits of
// the command line are checked on the real program (program_test.cpp).
#include "command_line.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "start_up_release.h"
#include "support/files.h"
#include "support/process.h"
#include "support/text.h"
#include "viewer.h"

namespace {

// A mutable argument vector as main receives it: argv[0] is the program.
class Args {
 public:
  // Every word is in words_ before any pointer into it is taken, since growing the vector could
  // move the strings. argv_ ends with a null as main's argv does, and argc counts the program's
  // name.
  explicit Args(const std::vector<std::string> &args) : words_{"lnascope"} {
    words_.insert(words_.end(), args.begin(), args.end());
    for (auto &w : words_) argv_.push_back(&w[0]);
    argv_.push_back(nullptr);
    argc = static_cast<int>(words_.size());
  }
  char **argv() { return argv_.data(); }
  // Reads through argv_ up to argc, so it sees what the code under test moved: {lnascope, a, b, c}
  // after removing entry 1, with argc 3, gives {b, c}.
  std::vector<std::string> left() const { return std::vector<std::string>(argv_.begin() + 1, argv_.begin() + argc); }
  int argc;

 private:
  std::vector<std::string> words_;
  std::vector<char *> argv_;
};

// Distinct names p0, p1 and so on, so that the stored rows can be checked in order.
std::vector<std::string> numberedNames(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; i++) names.push_back("p" + std::to_string(i));
  return names;
}

std::string listOf(const std::vector<std::string> &names) {
  std::string text;
  for (auto &n : names) text += n + "\n";
  return text;
}

// procComLine keeps its allocations to the end of the program; each test
// releases them so that the next one starts clean.
class CommandLine : public ::testing::Test {
 protected:
  void TearDown() override { releaseStartUp(numPhones); }
  // Copies the first numPhones stored names into strings for comparison.
  std::vector<std::string> storedNames() { return std::vector<std::string>(phones, phones + numPhones); }
};

TEST(UpdateArgs, RemovesOneEntryAndLeavesTheOldPointerInTheFreedSlot) {
  Args args({"a", "b", "c"});
  char *c = args.argv()[3];
  // Entry 1 goes, b and c move down a slot and argc drops to 3. Slot 3 is not cleared and still
  // points at c.
  updateArgs(&args.argc, args.argv(), 1);
  EXPECT_EQ(args.argc, 3);
  EXPECT_EQ(args.left(), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(args.argv()[3], c);
  updateArgs(&args.argc, args.argv(), 2);  // the last one: nothing moves
  EXPECT_EQ(args.argc, 2);
  EXPECT_EQ(args.left(), (std::vector<std::string>{"b"}));
  EXPECT_EQ(args.argv()[2], c);
}

// The state procComLine should leave for one argument list, and the words it should leave in argv.
struct ParseCase {
  std::vector<std::string> args;
  int numPhones;
  const char *lnaFile;
  int logDomain, drawSeg, colour, warn;
  std::vector<std::string> left;
};

TEST_F(CommandLine, OptionsSetTheStateAndLeaveOnlyUnknownWords) {
  // Four hundred names is more than any numPhones below, so every case but the one asking for 400
  // also gets the count warning.
  const std::vector<std::string> names = numberedNames(400);
  TempFile list(listOf(names));
  // The first case gives the defaults: 54 phones, tmp.lna and every flag 0.
  const ParseCase cases[] = {
      {{}, 54, "tmp.lna", 0, 0, 0, 0, {}},
      {{"-num_phones", "61", "-lna_file", "a.lna", "-colour"}, 61, "a.lna", 0, 0, 1, 0, {}},
      {{"-log_lna", "-draw_seg", "-colour", "-warn"}, 54, "tmp.lna", 1, 1, 1, 1, {}},
      // the leftmost of a repeated option wins, even over a value that would be refused
      {{"-num_phones", "40", "-num_phones", "61"}, 40, "tmp.lna", 0, 0, 0, 0, {}},
      {{"-num_phones", "40", "-num_phones", "abc"}, 40, "tmp.lna", 0, 0, 0, 0, {}},
      {{"-lna_file", "a", "-lna_file", "b"}, 54, "a", 0, 0, 0, 0, {}},
      // right to left: the flag after -lna_file is gone before its value is taken
      {{"-lna_file", "-colour", "x.lna"}, 54, "x.lna", 0, 0, 1, 0, {}},
      {{"-num_phones", "1"}, 1, "tmp.lna", 0, 0, 0, 0, {}},
      {{"-num_phones", "400"}, 400, "tmp.lna", 0, 0, 0, 0, {}},
      {{"-num_phones", "+7"}, 7, "tmp.lna", 0, 0, 0, 0, {}},
      // what is left for main to refuse
      {{"-colour", "extra"}, 54, "tmp.lna", 0, 0, 1, 0, {"extra"}},
      {{"extra", "-warn", "more"}, 54, "tmp.lna", 0, 0, 0, 1, {"extra", "more"}},
      {{"-lna_file", "f", "stray"}, 54, "f", 0, 0, 0, 0, {"stray"}},
      {{"-Colour", "-h2", "-num_phones=5", "--warn"},
       54,
       "tmp.lna",
       0,
       0,
       0,
       0,
       {"-Colour", "-h2", "-num_phones=5", "--warn"}},
  };
  for (const ParseCase &c : cases) {
    // Each case starts with the phone list, which procComLine takes out of argv, so it never shows
    // in left.
    std::vector<std::string> words{"-ortho_file", list.path()};
    words.insert(words.end(), c.args.begin(), c.args.end());
    Args args(words);
    std::string err = captureStderr([&] { procComLine(&args.argc, args.argv()); });
    std::string shown = ::testing::PrintToString(c.args);
    // the list holds 400 names: more than any other count, which is said
    std::string more = list.path() + ": 400 phone names, more than -num_phones " + std::to_string(c.numPhones) +
                       "; -num_phones 400 fits\n";
    EXPECT_EQ(err, c.numPhones == 400 ? "" : more) << shown;
    EXPECT_EQ(numPhones, c.numPhones) << shown;
    EXPECT_STREQ(lnaFile, c.lnaFile) << shown;
    EXPECT_EQ(logDomain, c.logDomain) << shown;
    EXPECT_EQ(drawSeg, c.drawSeg) << shown;
    EXPECT_EQ(colour, c.colour) << shown;
    EXPECT_EQ(warn, c.warn) << shown;
    EXPECT_EQ(args.left(), c.left) << shown;
    // In every case the stored rows are the list's first numPhones names, in order.
    EXPECT_EQ(storedNames(), std::vector<std::string>(names.begin(), names.begin() + c.numPhones)) << shown;
    // Released after each case, since all the cases share one test.
    TearDown();
  }
}

TEST_F(CommandLine, UtteranceWatchFrameMsAndSnapshotAreTakenLikeTheOtherOptions) {
  TempFile list(listOf(numberedNames(54)));
  // The defaults here are utterance 1, not watching, 10 ms frames and no snapshot path. A refused
  // second value leaves the first, as with the other options.
  const struct {
    std::vector<std::string> args;
    int utterance, watching, frameMs;
    const char *snapshot;
    std::vector<std::string> left;
  } cases[] = {
      {{}, 1, 0, 10, nullptr, {}},
      {{"-utterance", "3", "-watch"}, 3, 1, 10, nullptr, {}},
      {{"-watch", "-utterance", "2147483647", "-colour"}, 2147483647, 1, 10, nullptr, {}},
      {{"-utterance", "2", "-utterance", "abc"}, 2, 0, 10, nullptr, {}},
      {{"-utterance", "-watch", "4"}, 4, 1, 10, nullptr, {}},
      {{"-watch", "extra"}, 1, 1, 10, nullptr, {"extra"}},
      {{"-utterance", "last", "-watch"}, lastUtterance, 1, 10, nullptr, {}},
      {{"-frame_ms", "8", "-frame_ms", "x"}, 1, 0, 8, nullptr, {}},
      {{"-frame_ms", "1000", "-snapshot", "a.png", "-snapshot", "b.png"}, 1, 0, 1000, "a.png", {}},
      {{"-snapshot", "-watch", "p.png"}, 1, 1, 10, "p.png", {}},
  };
  for (const auto &c : cases) {
    std::vector<std::string> words{"-ortho_file", list.path()};
    words.insert(words.end(), c.args.begin(), c.args.end());
    Args args(words);
    // The list holds exactly the default 54 names, so no count warning is expected and stderr is
    // not captured.
    procComLine(&args.argc, args.argv());
    std::string shown = ::testing::PrintToString(c.args);
    EXPECT_EQ(utterance, c.utterance) << shown;
    EXPECT_EQ(watching, c.watching) << shown;
    EXPECT_EQ(frameMs, c.frameMs) << shown;
    // EXPECT_STREQ counts two nulls as equal, so the cases without -snapshot check that
    // snapshotPath stays null.
    EXPECT_STREQ(snapshotPath, c.snapshot) << shown;
    EXPECT_EQ(args.left(), c.left) << shown;
    TearDown();
  }
}

TEST_F(CommandLine, FileNamesPointAtTheArgumentsThemselves) {
  TempFile list(listOf(numberedNames(54)));
  Args args({"-lna_file", "a.lna", "-ortho_file", list.path()});
  // argv[2] is the word a.lna. lnaFile must be that very pointer, not a copy of its text, so it
  // lives only as long as argv.
  char *given = args.argv()[2];
  procComLine(&args.argc, args.argv());
  EXPECT_EQ(lnaFile, given);
}

TEST_F(CommandLine, DefaultsAreRestoredAtEveryCall) {
  TempFile list(listOf(numberedNames(61)));
  Args first({"-num_phones", "61", "-lna_file", "a.lna", "-log_lna", "-draw_seg", "-colour", "-warn", "-utterance", "2",
              "-watch", "-ortho_file", list.path()});
  // The first call sets every option away from its default before the state is released.
  procComLine(&first.argc, first.argv());
  TearDown();
  Args second({"-ortho_file", list.path()});
  procComLine(&second.argc, second.argv());
  // A second call with only the list must give back each default, not keep the first call's
  // values.
  EXPECT_EQ(numPhones, 54);
  EXPECT_STREQ(lnaFile, "tmp.lna");
  EXPECT_EQ(logDomain + drawSeg + colour + warn + watching, 0);
  EXPECT_EQ(utterance, 1);
}

struct ListCase {
  // Names the case in a failure message.
  const char *what;
  std::string content;
  int numPhones;
  std::vector<std::string> names;
  std::string warning;  // "LIST" stands for the list's path
};

TEST_F(CommandLine, PhoneNamesAreStoredOnePerRowAndNeverLeftUnset) {
  // Names of 255, 256 and 300 characters sit on both sides of the 255-character limit.
  const std::string n255(255, 'a'), n256(256, 'b'), n300(300, 'c');
  const ListCase cases[] = {
      {"any whitespace separates", "a  b\n\tc\r\nd\n", 4, {"a", "b", "c", "d"}, ""},
      {"names after the first numPhones are ignored, and counted",
       "a b c d e",
       2,
       {"a", "b"},
       "LIST: 5 phone names, more than -num_phones 2; -num_phones 5 fits\n"},
      {"more names than any count fits", listOf(numberedNames(401)), 400, numberedNames(400),
       "LIST: 401 phone names, more than -num_phones 400; no -num_phones from 1 to 400 fits\n"},
      {"a single phone", "sil\n", 1, {"sil"}, ""},
      {"255 characters are kept whole", n255 + " z\n", 2, {n255, "z"}, ""},
      {"a longer name is cut and stays one name",
       n300 + "\nz\n",
       2,
       {n300.substr(0, 255), "z"},
       "Warning: phone name 1 in LIST is longer than 255 characters; only its first 255 are kept\n"},
      {"one character too many, at the end of the list",
       "y " + n256,
       2,
       {"y", n256.substr(0, 255)},
       "Warning: phone name 2 in LIST is longer than 255 characters; only its first 255 are kept\n"},
      {"missing names are empty",
       "a b\n",
       4,
       {"a", "b", "", ""},
       "Warning: LIST holds 2 phone names, 4 wanted; the other rows stay unnamed\n"},
      {"an empty list",
       "",
       3,
       {"", "", ""},
       "Warning: LIST holds 0 phone names, 3 wanted; the other rows stay unnamed\n"},
      {"a cut name among too few",
       n300 + "\n",
       2,
       {n300.substr(0, 255), ""},
       "Warning: phone name 1 in LIST is longer than 255 characters; only its first 255 are kept\n"
       "Warning: LIST holds 1 phone names, 2 wanted; the other rows stay unnamed\n"},
  };
  for (const ListCase &c : cases) {
    TempFile list(c.content);
    std::string count = std::to_string(c.numPhones);
    Args args({"-num_phones", count, "-ortho_file", list.path()});
    // Only the count and the list are given, so stderr carries just the list's warnings.
    std::string err = captureStderr([&] { procComLine(&args.argc, args.argv()); });
    std::string warning = c.warning;
    // Puts the list's path in place of each LIST in the expected warning.
    for (size_t at; (at = warning.find("LIST")) != std::string::npos;) warning.replace(at, 4, list.path());
    EXPECT_EQ(err, warning) << c.what;
    EXPECT_EQ(storedNames(), c.names) << c.what;
    for (int i = 0; i < numPhones; i++) {
      // The stored length must match: a cut name ends after 255 characters, and a missing one is
      // an empty string that strlen can read.
      EXPECT_EQ(strlen(phones[i]), c.names[i].size()) << c.what;
    }
    TearDown();
  }
}

TEST_F(CommandLine, FrameStoreHoldsFiveThousandSeparateRows) {
  TempFile list(listOf(numberedNames(400)));
  for (int n : {1, 54, 400}) {
    Args args({"-num_phones", std::to_string(n), "-ortho_file", list.path()});
    procComLine(&args.argc, args.argv());
    // Each row gets its own value f % 251 over its n phones. Rows that shared or overlapped memory
    // would keep a later frame's value, and the check below would fail. Frame 251 is filled with
    // 0, like frame 0.
    for (int f = 0; f < maxFrames; f++) memset(lnaArray[f], f % 251, n);
    bool intact = true;
    for (int f = 0; f < maxFrames; f++)
      for (int p = 0; p < n; p++) intact = intact && lnaArray[f][p] == f % 251;
    EXPECT_TRUE(intact) << n << " phones";
    TearDown();
  }
}

#if !defined(__SANITIZE_ADDRESS__)
// Leaves about a megabyte of address space, less than the 2 MB frame store of
// 400 phones, then starts with an empty list (a file in memory, so that none
// is left behind).
void startWithLittleMemory() {
  // memfd_create makes an empty file that exists only in memory, and its /proc/self/fd path is
  // passed as the phone list.
  std::string emptyList = "/proc/self/fd/" + std::to_string(memfd_create("list", 0));
  FILE *statm = fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  // The first field of statm is the program's total size in pages. If it can't be read, the copy
  // exits with 99, which the test does not expect.
  if (statm == nullptr || fscanf(statm, "%lu", &pages) != 1) exit(99);
  fclose(statm);
  rlimit limit;
  getrlimit(RLIMIT_AS, &limit);
  // Only the soft limit changes; rlim_max stays as getrlimit gave it.
  limit.rlim_cur = pages * 4096 + (1 << 20);
  setrlimit(RLIMIT_AS, &limit);
  Args args({"-num_phones", "400", "-ortho_file", emptyList});
  procComLine(&args.argc, args.argv());
}

// Run as a death test in a freshly started copy of this program, whose heap
// holds no memory freed by earlier tests.  The sanitizer's allocator reserves
// far more address space than such a limit allows: plain build only.
TEST(CommandLineDeathTest, MemoryExhaustionIsReportedBeforeTheWindowExists) {
  // The threadsafe style runs the death test in a newly executed copy of the test program rather
  // than in a fork of this one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code must be 255, and stderr must be exactly the short-list warning followed by the
  // out-of-memory line, anchored at both ends, so nothing else may be written.
  EXPECT_EXIT(startWithLittleMemory(), ::testing::ExitedWithCode(255),
              "^Warning: /proc/self/fd/[0-9]+ holds 0 phone names, 400 wanted; the other rows stay unnamed\n"
              "Out of memory: cannot allocate the frame store\n$");
}
#endif

}  // namespace
