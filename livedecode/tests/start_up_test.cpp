// livedecode's start and its files, on real recordings: closed standard
// descriptors, files it creates (none outside the LNA file's folder, none
// left behind however the run ends), a second program refused the -lna_all
// file that a first is writing, and the first utterance of a run recognised
// as well as later ones.
#include <dirent.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "files.h"
#include "run_program.h"

namespace {

size_t countLines(const std::string &text, const std::string &line) {
  size_t count = 0;
  for (const std::string &l : linesOf(text)) count += l == line;
  return count;
}

// Started with descriptors closed, the program must not hand their numbers
// to its files: the LNA file would get the decoder stream.
TEST(LivedecodeStartUp, ClosedStandardDescriptorsTakeNoFile) {
  for (const std::vector<int> &closed : {std::vector<int>{1}, std::vector<int>{0, 1, 2}}) {
    SCOPED_TRACE(closed.size());
    ScratchFolder dir;
    RunOptions options;
    options.closedDescriptors = closed;
    const ChildResult run = runLivedecode({"-lna_all", dir.path("all.lna"), recording("cards/004.wav")}, options);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string lna = readFile(dir.path("all.lna"));
    EXPECT_EQ(lna.find("vantro"), std::string::npos);
    EXPECT_EQ(lnaUtterances(lna).size(), 1u);
  }
}

// The phone decoder's dictionaries reach the library through files with no
// name; the only files created are in the LNA file's folder.  Traced, so
// that a file made and removed again counts too (it would stay behind if
// the program were killed then).
TEST(LivedecodeStartUp, CreatesNoFileOutsideTheLnaFolder) {
  if (system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace, allowed to trace";
  ScratchFolder dir;
  const std::string trace = dir.path("trace");
  RunOptions options;
  // LeakSanitizer (in a sanitizer build) cannot work under a tracer.
  const char *sanitizer = getenv("ASAN_OPTIONS");
  const std::string calls =
      "trace=open,openat,creat,mkdir,mkdirat,link,linkat,symlink,symlinkat,rename,renameat,renameat2";
  const std::string noLeakCheck =
      "ASAN_OPTIONS=" + std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
  options.wrapper = {"env", noLeakCheck, "strace", "-f", "-qq", "-o", trace, "-e", calls};
  const ChildResult run = runLivedecode(
      {"-lna_file", dir.path("now.lna"), "-lna_all", dir.path("all.lna"), recording("cards/004.wav")}, options);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(lnaUtterances(readFile(dir.path("now.lna"))).size(), 1u);
  int created = 0;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    const bool creates = line.find("O_CREAT") != std::string::npos || line.find("mkdir") != std::string::npos ||
                         line.find("link") != std::string::npos || line.find("rename") != std::string::npos;
    if (!creates) continue;
    created++;
    const size_t quote = line.find('"');
    ASSERT_NE(quote, std::string::npos) << line;
    EXPECT_EQ(line.compare(quote + 1, dir.path("").size(), dir.path("")), 0) << line;
  }
  EXPECT_GE(created, 2) << "the trace shows the LNA files made";
}

// A write error (here the file-size limit) ends the program with the
// system's error, and leaves no temporary file beside the LNA file: at most
// the last partial picture that fitted.
TEST(LivedecodeLnaFiles, WriteErrorLeavesNoTemporaryFile) {
  for (const char *every : {"0", "200"}) {
    SCOPED_TRACE(every);
    ScratchFolder dir;
    RunOptions options;
    options.fileSizeLimit = 2000;  // an utterance of goforward.raw is 10 kB
    const ChildResult run =
        runLivedecode({"-lna_every", every, "-lna_file", dir.path("now.lna"), recording("goforward.raw")}, options);
    EXPECT_EQ(run.status, EFBIG);
    EXPECT_NE(run.err.find("-lna_file " + dir.path("now.lna") + ": File too large"), std::string::npos) << run.err;
    const std::set<std::string> left = folderNames(dir.path(""));
    if (std::string(every) == "0") {
      EXPECT_EQ(left, std::set<std::string>{}) << "a file was left behind";
    } else {
      ASSERT_EQ(left, std::set<std::string>{"now.lna"}) << "a temporary file was left behind";
      const std::string partial = readFile(dir.path("now.lna"));
      EXPECT_TRUE(!partial.empty() && partial.size() % 41 == 0 && partial.size() <= 2000) << partial.size();
    }
  }
}

// The utterances of an LNA file whose records are whole, counted quietly
// (the file may be read while it is written).
size_t flaggedRecords(const std::string &lna) {
  size_t flagged = 0;
  for (size_t at = 0; at + 41 <= lna.size(); at += 41) flagged += (static_cast<unsigned char>(lna[at]) & 0x80) != 0;
  return flagged;
}

// Waits until done() holds, asking every 50 ms; false after a generous limit.
bool waitFor(const std::function<bool()> &done) {
  for (int i = 0; i < 20 * 600; i++) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// A second program given the -lna_all file that a first one is writing is
// refused and changes nothing; the first goes on and the file holds each of
// its utterances, whole.
TEST(LivedecodeLnaFiles, SecondAppenderIsRefused) {
  ScratchFolder dir;
  std::string audio, firstTwo;
  for (const char *name : {"cards/001.wav", "cards/003.wav", "cards/004.wav"}) {
    firstTwo = audio;
    audio += wavSamples(readFile(recording(name))) + std::string(2 * 16000, '\0');
  }
  const std::string all = dir.path("all.lna");
  std::atomic<bool> secondDone{false};
  ChildResult first;
  std::thread writer([&] {
    RunOptions options;
    options.input = audio;
    options.inputHeldAt = firstTwo.size();  // two utterances, until the second program has been refused
    options.inputReleased = [&] { return secondDone.load(); };
    first = runLivedecode({"-lna_all", all}, options);
  });
  ASSERT_TRUE(waitFor([&] { return flaggedRecords(readFile(all)) == 2; })) << "the first two utterances never came";
  const std::string before = readFile(all);
  const ChildResult second = runLivedecode({"-lna_all", all, recording("cards/002.wav")});
  secondDone = true;
  writer.join();
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, "livedecode: -lna_all " + all + ": another program is writing it; it is left as it is\n");
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(countLines(first.out, "0"), 3u);
  const std::string after = readFile(all);
  EXPECT_EQ(lnaUtterances(after).size(), 3u);
  EXPECT_EQ(after.compare(0, before.size(), before), 0) << "the first two utterances changed";
}

// However a run ends (a stop signal in an utterance or while the models
// load, the file size limit, an input cut short), it leaves no hidden file
// beside its LNA files, whose records are whole: a picture of the utterance
// in -lna_file, whole utterances in -lna_all.  A run stopped before its
// first sample leaves the files as they were, and makes none.
TEST(LivedecodeLnaFiles, NothingLeftBehind) {
  const std::string goForward = readFile(recording("goforward.raw"));
  std::string cards;
  for (const char *name : {"cards/001.wav", "cards/003.wav", "cards/004.wav"})
    cards += wavSamples(readFile(recording(name))) + std::string(2 * 16000, '\0');
  // A previous run's files: one utterance of two frames in each.
  const std::string previous = std::string(1, '\0') + std::string(40, '\x05') + '\x80' + std::string(40, '\x07');
  enum Ending { Stopped, StoppedLoading, TooLarge, CutShort };
  struct Case {
    const char *what;
    Ending ending;
    int signalNumber;
    bool twice;
    bool newAll;  // -lna_all names a file that is not there
  };
  const Case cases[] = {
      {"SIGINT in an utterance", Stopped, SIGINT, false, false},
      {"SIGTERM in an utterance", Stopped, SIGTERM, false, true},
      {"SIGHUP in an utterance", Stopped, SIGHUP, false, false},
      {"two SIGTERMs in an utterance", Stopped, SIGTERM, true, false},
      {"SIGTERM while the models load", StoppedLoading, SIGTERM, false, false},
      {"SIGINT twice while the models load, a new -lna_all", StoppedLoading, SIGINT, true, true},
      {"the file size limit", TooLarge, 0, false, false},
      {"a WAV file cut short in a word", CutShort, 0, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder dir;
    const std::string last = dir.path("last.lna"), all = dir.path(c.newAll ? "new.lna" : "all.lna");
    writeFile(last, previous);
    if (!c.newAll) writeFile(all, previous);
    std::set<std::string> expectedNames = {"last.lna", c.newAll ? "new.lna" : "all.lna"};
    std::vector<std::string> args = {"-lna_file", last, "-lna_all", all};
    RunOptions options;
    options.signalNumber = c.signalNumber;
    options.signalTwice = c.twice;
    if (c.ending == Stopped) {
      options.input = goForward.substr(0, 48000);
      options.inputHeldAt = options.input.size();
      options.inputReleased = [] { return false; };
      options.signalWhen = " go";
    } else if (c.ending == StoppedLoading) {
      // The language model is a pipe that nothing writes: the models never
      // finish loading, and the library's log says when they have begun.
      ASSERT_EQ(mkfifo(dir.path("lm").c_str(), 0600), 0);
      args.insert(args.end(), {"-verbose", "-lm", dir.path("lm")});
      options.input = goForward;
      options.signalWhen = "INFO:";
      options.signalWhenError = true;
      expectedNames = {"last.lna", "lm"};
      if (!c.newAll) expectedNames.insert("all.lna");
    } else if (c.ending == TooLarge) {
      options.input = cards;  // three utterances of 4 to 7 kB
      options.fileSizeLimit = 12000;
    } else {
      const std::string cut = wavFile(goForward).substr(0, 44 + 48000);
      writeFile(dir.path("cut.wav"), cut);
      args.push_back(dir.path("cut.wav"));
      expectedNames.insert("cut.wav");
    }
    const ChildResult run = runLivedecode(args, options);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.endedAfterSignal >= 0, c.signalNumber != 0);
    EXPECT_EQ(folderNames(dir.path("")), expectedNames) << "a file left behind, or one missing";
    if (c.ending == StoppedLoading) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out, "vantro version livedecode-" LIVEDECODE_VERSION "\n");
      EXPECT_EQ(readFile(last), previous);
      if (!c.newAll) {
        EXPECT_EQ(readFile(all), previous);
      }
      continue;
    }
    if (c.ending == TooLarge) {
      EXPECT_EQ(run.status, EFBIG);
      EXPECT_NE(run.err.find("livedecode: -lna_all " + all +
                             ": the utterance is left out, the file ends with the one before: File too large\n"),
                std::string::npos)
          << run.err;
      const size_t utterances = lnaUtterances(readFile(all)).size();
      EXPECT_TRUE(utterances >= 1 && utterances < 3) << utterances;
    } else {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(countLines(run.out, "0"), 1u);
      EXPECT_EQ(lnaUtterances(readFile(all)).size(), 1u);
    }
    const std::string picture = readFile(last);
    EXPECT_TRUE(!picture.empty() && picture.size() % 41 == 0) << picture.size();
  }
}

// Models that do not fit a limit on the memory: the run ends with the
// library's message and a failure, leaves the files of before as they were
// and makes none, word files included.
TEST(LivedecodeLnaFiles, AMemoryLimitLeavesNothingBehind) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under a limit on address space";
#else
  ScratchFolder dir;
  const std::string previous = std::string(1, '\x80') + std::string(40, '\x05');
  writeFile(dir.path("last.lna"), previous);
  RunOptions options;
  options.wrapper = {"/bin/sh", "-c", "ulimit -v 80000 && exec \"$0\" \"$@\""};
  const ChildResult run =
      runLivedecode({"-lna_file", dir.path("last.lna"), "-lna_all", dir.path("all.lna"), "-word_file",
                     dir.path("last.ctm"), "-word_all", dir.path("all.ctm"), recording("goforward.raw")},
                    options);
  EXPECT_NE(run.status, 0);
  EXPECT_FALSE(run.err.empty());
  EXPECT_EQ(folderNames(dir.path("")), std::set<std::string>{"last.lna"}) << run.err;
  EXPECT_EQ(readFile(dir.path("last.lna")), previous);
#endif
}

// The first utterance of a fresh process is decoded again once the mean
// has moved towards the input's own: a fresh process recognises this
// reading as a warm one does (from the model's means alone, replaced only
// when it ended, it heard "he might even have been made a real boy i'm self
// taught").  The final line keeps the frame count of the audio as heard.
TEST(LivedecodeStartUp, FirstUtteranceIsRecognisedLikeTheRest) {
  const ChildResult run = runLivedecode({recording("librivox/sense_and_sensibility_01_austen_64kb-0930.wav")});
  ASSERT_EQ(run.status, 0);
  const std::vector<std::string> lines = linesOf(run.out);
  ASSERT_GE(lines.size(), 3u);
  const std::string final = lines.back(), before = lines[lines.size() - 2];
  EXPECT_EQ(final.substr(final.find(' ') + 1), "he might even have been made amiable himself") << run.out;
  EXPECT_GE(atoi(final.c_str()), atoi(before.c_str()));
}

}  // namespace
