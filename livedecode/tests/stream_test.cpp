// livedecode on real recordings: the decoder stream's shape and words, the
// LNA files of the phone decoder, stopping on a signal or a closed output.
// Each decoding run serves several checks, since decoding takes seconds.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <atomic>
#include <set>
#include <thread>

#include "files.h"
#include "run_program.h"

namespace {

const char kHeader[] = "vantro version livedecode-" LIVEDECODE_VERSION;

// One utterance of the stream: its lines after the "0".
typedef std::vector<std::string> Utterance;

// Splits the stream into utterances, checking its shape: the header, then
// A frame count, then words each after one blank: digits, and no blank that
// is doubled, leading or trailing.
bool isUpdateLine(const std::string &line) {
  const size_t digits = line.find_first_not_of("0123456789");
  if (digits == 0) return false;
  if (digits == std::string::npos) return true;
  return line[digits] == ' ' && line.back() != ' ' && line.find("  ") == std::string::npos;
}

// only "0" lines and "<frames> <words>" lines whose frames never decrease
// within an utterance and that never read "0" alone.
std::vector<Utterance> utterancesOf(const std::string &out) {
  const std::vector<std::string> lines = linesOf(out);
  EXPECT_FALSE(lines.empty());
  if (lines.empty()) return {};
  EXPECT_EQ(lines[0], kHeader);
  EXPECT_EQ(out.back(), '\n');
  std::vector<Utterance> utterances;
  long lastFrames = 0;
  for (size_t i = 1; i < lines.size(); i++) {
    if (lines[i] == "0") {
      utterances.emplace_back();
      lastFrames = 0;
      continue;
    }
    EXPECT_FALSE(utterances.empty()) << "an update before the first utterance: " << lines[i];
    EXPECT_TRUE(isUpdateLine(lines[i])) << lines[i];
    if (utterances.empty()) continue;
    const long frames = strtol(lines[i].c_str(), nullptr, 10);
    EXPECT_GE(frames, lastFrames) << "frames went back at line " << i << ": " << lines[i];
    lastFrames = frames;
    utterances.back().push_back(lines[i]);
  }
  return utterances;
}

// The words of an update line.
std::string wordsOf(const std::string &line) {
  const size_t blank = line.find(' ');
  return blank == std::string::npos ? "" : line.substr(blank + 1);
}

// The frame counts that -verbose reports per written utterance.
std::vector<int> reportedFrames(const std::string &err) {
  std::vector<int> frames;
  for (const std::string &line : linesOf(err)) {
    int utterance = 0, count = 0, end = 0;
    if (sscanf(line.c_str(), "livedecode: utterance %d: %d frames of phone probabilities written%n", &utterance, &count,
               &end) == 2 &&
        end == static_cast<int>(line.size())) {
      EXPECT_EQ(utterance, static_cast<int>(frames.size()) + 1);
      frames.push_back(count);
    }
  }
  return frames;
}

// Every frame's probabilities add up to 1, as far as the bytes can tell.
void expectFramesSumToOne(const std::string &lna) {
  std::vector<double> low, high;
  lnaFrameSums(lna, &low, &high);
  for (size_t f = 0; f < low.size(); f++) {
    EXPECT_LE(low[f], 1.0 + 1e-9) << "frame " << f;
    EXPECT_GE(high[f], 1.0 - 1e-9) << "frame " << f;
  }
}

TEST(LivedecodeStream, KnownRecordingGivesItsWordsAndOneLnaUtterance) {
  ScratchFolder dir;
  const ChildResult run = runLivedecode(
      {"-verbose", "-lna_file", dir.path("last.lna"), "-lna_all", dir.path("all.lna"), recording("goforward.raw")});
  ASSERT_EQ(run.status, 0) << run.err.substr(run.err.size() > 2000 ? run.err.size() - 2000 : 0);
  const std::vector<Utterance> utterances = utterancesOf(run.out);
  ASSERT_EQ(utterances.size(), 1u) << run.out;
  EXPECT_EQ(wordsOf(utterances[0].back()), "go forward ten meters");

  const std::string lna = readFile(dir.path("last.lna"));
  EXPECT_EQ(lnaUtterances(lna), reportedFrames(run.err));
  EXPECT_EQ(lna, readFile(dir.path("all.lna")));
  expectFramesSumToOne(lna);
}

// Four recordings with a second of silence between them: one utterance
// each.  Meanwhile a reader polls -lna_file as a viewer would and, with no
// partial pictures asked for, must only ever find a whole utterance.
TEST(LivedecodeStream, RecordingsApartAreUtterancesApart) {
  ScratchFolder dir;
  std::string joined;
  for (const char *name : {"cards/001.wav", "cards/002.wav", "cards/003.wav", "cards/004.wav"})
    joined += wavSamples(readFile(recording(name))) + std::string(2 * 16000, '\0');
  writeFile(dir.path("joined.raw"), joined);
  const std::string last = dir.path("last.lna");

  std::atomic<bool> done{false};
  std::set<std::string> seen;
  std::thread viewer([&] {
    while (!done) {
      struct stat status;
      if (stat(last.c_str(), &status) == 0) seen.insert(readFile(last));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const ChildResult run = runLivedecode(
      {"-verbose", "-lna_every", "0", "-lna_file", last, "-lna_all", dir.path("all.lna"), dir.path("joined.raw")});
  done = true;
  viewer.join();
  ASSERT_EQ(run.status, 0);

  const std::vector<Utterance> utterances = utterancesOf(run.out);
  ASSERT_EQ(utterances.size(), 4u) << run.out;
  EXPECT_EQ(wordsOf(utterances[2].back()), "seven of clubs");
  EXPECT_EQ(wordsOf(utterances[3].back()), "five five");

  const std::vector<int> frames = reportedFrames(run.err);
  const std::string all = readFile(dir.path("all.lna"));
  EXPECT_EQ(lnaUtterances(all), frames);
  expectFramesSumToOne(all);
  const std::string lastLna = readFile(last);
  EXPECT_EQ(lnaUtterances(lastLna), std::vector<int>{frames.back()});
  EXPECT_EQ(lastLna, all.substr(all.size() - lastLna.size()));

  EXPECT_GE(seen.size(), 1u);
  for (const std::string &version : seen) EXPECT_EQ(lnaUtterances(version).size(), 1u);
}

// The end of a file ends the utterance in progress, even in mid-word: the
// next file's speech is an utterance of its own.
TEST(LivedecodeStream, EndOfFileEndsTheUtterance) {
  ScratchFolder dir;
  writeFile(dir.path("cut.raw"), readFile(recording("goforward.raw")).substr(0, 2 * 16000 * 3 / 2));
  const ChildResult run = runLivedecode({dir.path("cut.raw"), recording("cards/004.wav")});
  ASSERT_EQ(run.status, 0);
  const std::vector<Utterance> utterances = utterancesOf(run.out);
  ASSERT_EQ(utterances.size(), 2u) << run.out;
  EXPECT_EQ(wordsOf(utterances[0].back()).compare(0, 3, "go "), 0) << utterances[0].back();
  EXPECT_EQ(wordsOf(utterances[1].back()), "five five");
}

// A stop signal in the middle of an utterance finishes it: its final line,
// its LNA utterance, status 0.  The input is a pipe that holds the first
// 1.5 s of the recording and no more, so the signal comes while the program
// waits for the rest of the utterance, however busy the machine is.  The
// phone decoder may not have its lattice ready within the time a stop
// leaves it: then the latest partial picture stays in -lna_file, and ends
// the utterance in -lna_all.
TEST(LivedecodeStream, StopSignalFinishesTheUtterance) {
  const std::string firstWords = readFile(recording("goforward.raw")).substr(0, 48000);
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signalNumber));
    ScratchFolder dir;
    RunOptions options;
    options.input = firstWords;
    options.inputHeldAt = firstWords.size();
    options.inputReleased = [] { return false; };
    options.signalWhen = " go";  // a hypothesis with words: well inside the utterance
    options.signalNumber = signalNumber;
    const ChildResult run =
        runLivedecode({"-lna_file", dir.path("last.lna"), "-lna_all", dir.path("all.lna")}, options);
    ASSERT_GE(run.endedAfterSignal, 0) << run.out;
    ASSERT_FALSE(run.timedOut) << "the signal did not end the input";
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::vector<Utterance> utterances = utterancesOf(run.out);
    ASSERT_EQ(utterances.size(), 1u);
    EXPECT_NE(wordsOf(utterances[0].back()), "") << "no final line with the words heard";
    EXPECT_EQ(lnaUtterances(readFile(dir.path("all.lna"))).size(), 1u);
    const std::string last = readFile(dir.path("last.lna"));
    EXPECT_TRUE(!last.empty() && last.size() % 41 == 0) << last.size();
  }
}

TEST(LivedecodeStream, ClosedOutputStopsQuietly) {
  RunOptions options;
  options.closeOutput = true;
  const ChildResult run = runLivedecode({recording("goforward.raw")}, options);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

}  // namespace
