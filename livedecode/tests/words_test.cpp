// The word files beside the LNA files (-word_file, -word_all) on real
// recordings: one CTM utterance per LNA utterance, the stream's final words
// on the LNA utterance's frames, written before each picture and in step
// with -lna_all also after a stop signal, refused where an LNA file would
// be; and a run's first utterance recognised like the rest.
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <regex.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <sstream>
#include <thread>

#include "files.h"
#include "run_program.h"

namespace {

constexpr size_t kRecord = 41;

struct CtmWord {
  int file;
  double begin, duration;
  std::string word;
  double confidence;  // -1: none
};

struct CtmUtterance {
  int utterance = 0;
  std::string kind;  // "partial" or "final"
  double from = 0;
  std::vector<CtmWord> words;
};

// 1 when line matches the extended regular expression.
bool matches(const std::string &line, const char *pattern) {
  regex_t re;
  if (regcomp(&re, pattern, REG_EXTENDED | REG_NOSUB) != 0) return false;
  const bool found = regexec(&re, line.c_str(), 0, nullptr, 0) == 0;
  regfree(&re);
  return found;
}

// A word file's utterances; a failed expectation for any line that is not
// a comment line of the program's form or a word line of two-decimal times
// on channel A, with a three-decimal confidence after final words only.
std::vector<CtmUtterance> ctmUtterances(const std::string &ctm) {
  std::vector<CtmUtterance> utterances;
  EXPECT_TRUE(ctm.empty() || ctm.back() == '\n');
  for (const std::string &line : linesOf(ctm)) {
    if (line.compare(0, 3, ";; ") == 0) {
      EXPECT_TRUE(matches(line, "^;; utterance [1-9][0-9]* (partial|final) from [0-9]+\\.[0-9]{2}$")) << line;
      CtmUtterance u;
      char kind[16] = "";
      sscanf(line.c_str(), ";; utterance %d %15s from %lf", &u.utterance, kind, &u.from);
      u.kind = kind;
      utterances.push_back(u);
      continue;
    }
    EXPECT_FALSE(utterances.empty()) << "a word before the first comment line: " << line;
    if (utterances.empty()) continue;
    const bool final = utterances.back().kind == "final";
    EXPECT_TRUE(
        matches(line, final ? "^[1-9][0-9]* A [0-9]+\\.[0-9]{2} [0-9]+\\.[0-9]{2} [^ <>()[]+ (0\\.[0-9]{3}|1\\.000)$"
                            : "^[1-9][0-9]* A [0-9]+\\.[0-9]{2} [0-9]+\\.[0-9]{2} [^ <>()[]+$"))
        << line;
    CtmWord w = {0, 0, 0, "", -1};
    std::istringstream fields(line);
    std::string channel;
    fields >> w.file >> channel >> w.begin >> w.duration >> w.word;
    if (final) fields >> w.confidence;
    utterances.back().words.push_back(w);
  }
  return utterances;
}

// The words of each utterance's final line in the stream.
std::vector<std::string> finalLines(const std::string &out) {
  std::vector<std::string> words;
  for (const std::string &line : linesOf(out)) {
    if (line == "0") {
      words.emplace_back();
    } else if (!words.empty()) {
      const size_t blank = line.find(' ');
      words.back() = blank == std::string::npos ? "" : line.substr(blank + 1);
    }
  }
  return words;
}

std::string joined(const std::vector<CtmWord> &words) {
  std::string text;
  for (const CtmWord &w : words) text += (text.empty() ? "" : " ") + w.word;
  return text;
}

// The first utterance of a run is decoded a second time at its end, in a
// stream of its own: "ten of clubs" as a run's first words, as later in a
// run, and still one stream line per chunk (no line of the second pass).
TEST(LivedecodeWords, FirstUtteranceIsDecodedAgainInAStreamOfItsOwn) {
  ScratchFolder dir;
  const ChildResult run =
      runLivedecode({"-lna_all", dir.path("all.lna"), "-word_all", dir.path("all.ctm"), recording("cards/001.wav")});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(finalLines(run.out), std::vector<std::string>{"ten of clubs"}) << run.out;
  int lastFrames = 0;
  for (const std::string &line : linesOf(run.out)) {
    if (line.find_first_not_of("0123456789 ") != std::string::npos && line.compare(0, 6, "vantro") == 0) continue;
    const int frames = atoi(line.c_str());
    if (line == "0") continue;
    EXPECT_GT(frames, lastFrames) << "a line that is not a chunk's: " << line;
    lastFrames = frames;
  }
  const std::vector<CtmUtterance> words = ctmUtterances(readFile(dir.path("all.ctm")));
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(joined(words[0].words), "ten of clubs");
}

// Three utterances: goforward.raw first (decoded twice, cold_start.h), then a
// long reading, then goforward.raw again (by then the mean has settled: one
// pass).  -word_all holds one final CTM utterance per LNA utterance,
// numbered as in -lna_all, with the stream's final words; -word_file holds
// the last one as the one utterance of its file.  The words lie on the LNA
// utterance's frames, and the same recording's words come out at the same
// place in it whether decoded once or twice, first in the run or later.
TEST(LivedecodeWords, WordFilesHoldTheStreamsWordsOnTheLnaFrames) {
  ScratchFolder dir;
  const std::string reading = "librivox/sense_and_sensibility_01_austen_64kb-0870.wav";
  const ChildResult run = runLivedecode({"-lna_file", dir.path("last.lna"), "-lna_all", dir.path("all.lna"),
                                         "-word_file", dir.path("last.ctm"), "-word_all", dir.path("all.ctm"),
                                         recording("goforward.raw"), recording(reading), recording("goforward.raw")});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> stream = finalLines(run.out);
  const std::vector<int> lna = lnaUtterances(readFile(dir.path("all.lna")));
  const std::vector<CtmUtterance> all = ctmUtterances(readFile(dir.path("all.ctm")));
  ASSERT_GE(stream.size(), 3u);
  ASSERT_EQ(lna.size(), stream.size());
  ASSERT_EQ(all.size(), stream.size());
  double lastFrom = -1;
  for (size_t u = 0; u < all.size(); u++) {
    SCOPED_TRACE("utterance " + std::to_string(u + 1));
    EXPECT_EQ(all[u].utterance, static_cast<int>(u + 1));
    EXPECT_EQ(all[u].kind, "final");
    EXPECT_GT(all[u].from, lastFrom);
    lastFrom = all[u].from;
    EXPECT_EQ(joined(all[u].words), stream[u]);
    double lastEnd = 0;
    for (const CtmWord &w : all[u].words) {
      EXPECT_EQ(w.file, static_cast<int>(u + 1));
      EXPECT_GE(w.begin, lastEnd - 1e-9) << w.word;
      EXPECT_GT(w.duration, 0) << w.word;
      lastEnd = w.begin + w.duration;
      EXPECT_LE(lastEnd, lna[u] * 0.01 + 1e-9) << w.word << " lies past the LNA utterance";
      EXPECT_GE(w.confidence, 0);
      EXPECT_LE(w.confidence, 1);
    }
  }
  // The replaced file: the last utterance, as the first of its file.
  std::vector<CtmUtterance> last = ctmUtterances(readFile(dir.path("last.ctm")));
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].utterance, all.back().utterance);
  EXPECT_EQ(last[0].from, all.back().from);
  EXPECT_EQ(joined(last[0].words), joined(all.back().words));
  for (const CtmWord &w : last[0].words) EXPECT_EQ(w.file, 1);

  // goforward.raw, first and last: the same words at the same places in the
  // recording (the inputs are one stream: the last one begins where the
  // first two end), to a frame; and where a forced alignment of its words
  // puts them, to two frames.
  ASSERT_EQ(joined(all.front().words), "go forward ten meters");
  ASSERT_EQ(joined(all.back().words), "go forward ten meters");
  const double lastStart = static_cast<double>(readFile(recording("goforward.raw")).size() / 2 +
                                               wavSamples(readFile(recording(reading))).size() / 2) /
                           16000;
  const struct {
    double begin, end;
  } aligned[] = {{0.46, 0.64}, {0.64, 1.17}, {1.17, 1.53}, {1.53, 2.12}};  // bench/livedecode/word_align_bench
  for (size_t i = 0; i < 4; i++) {
    const CtmWord &a = all.front().words[i], &b = all.back().words[i];
    SCOPED_TRACE(a.word);
    EXPECT_NEAR(all.front().from + a.begin, all.back().from + b.begin - lastStart, 0.0101);
    EXPECT_NEAR(a.duration, b.duration, 0.0101);
    EXPECT_NEAR(all.front().from + a.begin, aligned[i].begin, 0.0201);
    EXPECT_NEAR(all.front().from + a.begin + a.duration, aligned[i].end, 0.0201);
  }
  EXPECT_EQ(folderNames(dir.path("")), (std::set<std::string>{"all.ctm", "all.lna", "last.ctm", "last.lna"}));
}

// The word file is replaced just before each picture of the LNA file: a
// viewer that rereads both when the picture changes finds words at least as
// new.  Seen through the folder's renames, each picture's rename comes after
// one of the word file; partial words come while the utterance is spoken,
// final words at its end.
TEST(LivedecodeWords, WordFileIsReplacedBeforeEachPicture) {
  ScratchFolder dir;
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir.path("").c_str(), IN_MOVED_TO), 0);
  std::atomic<bool> done{false};
  std::vector<std::string> renamed;
  std::vector<std::string> wordsSeen;  // the word file's text, read at each of its renames
  std::thread viewer([&] {
    alignas(struct inotify_event) char buffer[4096];
    for (;;) {
      struct pollfd p = {watch, POLLIN, 0};
      const bool last = done;
      poll(&p, 1, 20);
      const ssize_t n = read(watch, buffer, sizeof buffer);
      for (ssize_t at = 0; at < n;) {
        const struct inotify_event *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
        renamed.push_back(event->len > 0 ? event->name : "");
        if (renamed.back() == "now.ctm") wordsSeen.push_back(readFile(dir.path("now.ctm")));
        at += static_cast<ssize_t>(sizeof *event + event->len);
      }
      if (last && n <= 0) break;
    }
  });
  const ChildResult run = runLivedecode({"-lna_every", "100", "-lna_file", dir.path("now.lna"), "-word_file",
                                         dir.path("now.ctm"), recording("goforward.raw"), recording("cards/005.wav")});
  done = true;
  viewer.join();
  close(watch);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_GE(renamed.size(), 8u);
  int pictures = 0;
  for (size_t i = 0; i < renamed.size(); i++) {
    if (renamed[i] != "now.lna") continue;
    pictures++;
    ASSERT_GE(i, 1u);
    EXPECT_EQ(renamed[i - 1], "now.ctm") << "picture " << pictures << " without its words before it";
  }
  EXPECT_EQ(static_cast<size_t>(pictures) * 2, renamed.size());
  // Read as they came (a later one may have replaced one before it was
  // read): partial words while the utterance is spoken, each version one
  // whole utterance, the utterances in order.
  int partial = 0, lastUtterance = 0;
  for (const std::string &text : wordsSeen) {
    const std::vector<CtmUtterance> version = ctmUtterances(text);
    ASSERT_EQ(version.size(), 1u) << text;
    EXPECT_GE(version[0].utterance, lastUtterance);
    lastUtterance = version[0].utterance;
    partial += version[0].kind == "partial" && !version[0].words.empty();
  }
  EXPECT_GE(partial, 2);
  const std::vector<CtmUtterance> last = ctmUtterances(readFile(dir.path("now.ctm")));
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].kind, "final");
  EXPECT_EQ(last[0].utterance, 2);
  EXPECT_EQ(joined(last[0].words), finalLines(run.out).back());
}

// A stop signal in mid-utterance, one or two: -word_all and -lna_all still
// hold the same utterances (the one cut short included), and no temporary
// file is left.
TEST(LivedecodeWords, StopSignalLeavesTheWordsInStepWithTheLna) {
  for (bool twice : {false, true}) {
    SCOPED_TRACE(twice ? "two signals" : "one signal");
    ScratchFolder dir;
    RunOptions options;
    options.signalWhen = " go";
    options.signalNumber = SIGTERM;
    options.signalTwice = twice;
    const ChildResult run =
        runLivedecode({"-pace", "-lna_file", dir.path("last.lna"), "-lna_all", dir.path("all.lna"), "-word_file",
                       dir.path("last.ctm"), "-word_all", dir.path("all.ctm"), recording("goforward.raw")},
                      options);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<int> lna = lnaUtterances(readFile(dir.path("all.lna")));
    const std::vector<CtmUtterance> words = ctmUtterances(readFile(dir.path("all.ctm")));
    ASSERT_EQ(lna.size(), 1u);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].utterance, 1);
    // On a busy machine the phone decoder may not have come to a picture
    // of the replaced file before the program gave it up; if it did, the
    // words came first.
    std::set<std::string> names = folderNames(dir.path(""));
    EXPECT_TRUE(names.count("last.lna") == 0 || names.count("last.ctm") == 1);
    names.erase("last.lna");
    names.erase("last.ctm");
    EXPECT_EQ(names, (std::set<std::string>{"all.ctm", "all.lna"}));
  }
}

// A word file name given by mistake destroys nothing and leaves nothing:
// refused with a message, status 1, no output, the file as it was.
TEST(LivedecodeWords, RefusesWordFilesThatAreNotOnes) {
  ScratchFolder dir;
  const std::string wav = dir.path("talk.wav");
  writeFile(wav, readFile(recording("cards/001.wav")));
  writeFile(dir.path("notes.txt"), "remember the milk\n");
  writeFile(dir.path("old.ctm"), ";; utterance 1 final from 0.00\n");
  const std::string lna = dir.path("x.lna"), all = dir.path("all.lna");
  struct Case {
    const char *what;
    std::vector<std::string> args;
    std::string expected;
  };
  const Case cases[] = {
      {"no LNA file", {"-word_file", dir.path("w.ctm")}, "-word_file " + dir.path("w.ctm") + ": needs -lna_file"},
      {"no appended LNA file", {"-lna_file", lna, "-word_all", dir.path("w.ctm")}, "needs -lna_all"},
      {"the input", {"-lna_file", lna, "-word_file", wav}, "is an audio input of this run, not a word file"},
      {"a recording", {"-lna_all", all, "-word_all", recording("cards/002.wav")}, "holds WAV audio, not words"},
      {"a folder", {"-lna_all", all, "-word_all", dir.path("")}, "is a folder, not a word file"},
      {"a device", {"-lna_file", lna, "-word_file", "/dev/null"}, "is not a regular file"},
      {"a text of another kind", {"-lna_file", lna, "-word_file", dir.path("notes.txt")}, "is not a word file"},
      {"the LNA file", {"-lna_file", lna, "-word_file", lna}, "the same file"},
      {"the other LNA file", {"-lna_file", lna, "-lna_all", all, "-word_file", all}, "the same file"},
      {"the other word file",
       {"-lna_file", lna, "-lna_all", all, "-word_file", dir.path("old.ctm"), "-word_all", dir.path("old.ctm")},
       "the same file"},
  };
  const std::set<std::string> before = folderNames(dir.path(""));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.args;
    args.push_back(wav);
    const ChildResult run = runLivedecode(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.find("livedecode: -"), 0u) << run.err;
    EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
    EXPECT_EQ(folderNames(dir.path("")), before);
  }
  EXPECT_EQ(readFile(dir.path("notes.txt")), "remember the milk\n");
  EXPECT_EQ(readFile(wav), readFile(recording("cards/001.wav")));
  // A word file of an earlier run is replaced.
  const ChildResult again = runLivedecode({"-lna_file", lna, "-word_file", dir.path("old.ctm"), wav});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(ctmUtterances(readFile(dir.path("old.ctm"))).at(0).kind, "final");
}

}  // namespace
