// livedecode's start and its files, on real recordings: closed standard
// descriptors, files it creates (none outside the LNA file's folder, no
// temporary one left after a write error), two programs appending to one
// -lna_all file, and the first utterance of a run recognised as well as
// later ones.
#include <dirent.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "files.h"
#include "run_program.h"

namespace {

// The names in a folder, but . and ..
std::vector<std::string> namesIn(const std::string &folder) {
  std::vector<std::string> names;
  if (DIR *dir = opendir(folder.c_str())) {
    while (struct dirent *entry = readdir(dir))
      if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
    closedir(dir);
  }
  return names;
}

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
    const std::vector<std::string> left = namesIn(dir.path(""));
    if (std::string(every) == "0") {
      EXPECT_EQ(left, std::vector<std::string>{}) << "a file was left behind";
    } else {
      ASSERT_EQ(left, std::vector<std::string>{"now.lna"}) << "a temporary file was left behind";
      const std::string partial = readFile(dir.path("now.lna"));
      EXPECT_TRUE(!partial.empty() && partial.size() % 41 == 0 && partial.size() <= 2000) << partial.size();
    }
  }
}

// Two programs append to one -lna_all file at the same moments: each
// utterance is one write at the end of the file, so the file holds every
// utterance of both, whole.
TEST(LivedecodeLnaFiles, TwoWritersAppendWholeUtterances) {
  ScratchFolder dir;
  std::string audio(16000, '\0');  // silence first: its first bytes are read before the file is opened
  for (const char *name : {"cards/001.wav", "cards/003.wav", "cards/004.wav"})
    audio += wavSamples(readFile(recording(name))) + std::string(2 * 16000, '\0');
  const std::string all = dir.path("all.lna");
  // Both have emptied the file (and written their first line) before either
  // is given more than the bytes it reads first.
  std::atomic<int> started{0};
  ChildResult runs[2];
  std::thread writers[2];
  for (int i = 0; i < 2; i++)
    writers[i] = std::thread([&, i] {
      RunOptions options;
      options.input = audio;
      options.inputHeldAt = 1000;
      bool counted = false;
      options.inputReleased = [&] {
        if (!counted) started++;
        counted = true;
        return started == 2;
      };
      runs[i] = runLivedecode({"-lna_all", all}, options);
    });
  for (std::thread &writer : writers) writer.join();
  size_t utterances = 0;
  for (const ChildResult &run : runs) {
    EXPECT_EQ(run.status, 0) << run.err;
    utterances += countLines(run.out, "0");
  }
  EXPECT_EQ(utterances, 6u);
  EXPECT_EQ(lnaUtterances(readFile(all)).size(), utterances);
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
