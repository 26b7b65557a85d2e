// livedecode's phones while an utterance is spoken, on real recordings: the
// partial pictures that -lna_file gets as a viewer polling it would see
// them, the longest utterance that a viewer can still draw, and the files
// that a stop signal in a long utterance leaves.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <set>
#include <thread>

#include "files.h"
#include "run_program.h"

namespace {

constexpr size_t kRecord = 41;

// The stream's utterances: the frame count of each one's final line.
std::vector<int> streamUtterances(const std::string &out) {
  std::vector<int> frames;
  for (const std::string &line : linesOf(out)) {
    if (line == "0") {
      frames.push_back(0);
    } else if (!frames.empty()) {
      frames.back() = atoi(line.c_str());
    }
  }
  return frames;
}

// The frame count of a partial picture; a failed expectation unless it is
// whole records, none flagged, each with exactly one phone at byte 0 and
// 255 for every other.
int partialFrames(const std::string &lna) {
  EXPECT_EQ(lna.size() % kRecord, 0u) << "not whole records: " << lna.size() << " bytes";
  for (size_t at = 0; at + kRecord <= lna.size(); at += kRecord) {
    EXPECT_EQ(lna[at], 0) << "flag byte at frame " << at / kRecord;
    int zeros = 0, others = 0;
    for (size_t i = 1; i < kRecord; i++) {
      const unsigned char b = static_cast<unsigned char>(lna[at + i]);
      zeros += b == 0;
      others += b != 0 && b != 255;
    }
    EXPECT_EQ(zeros, 1) << "frame " << at / kRecord;
    EXPECT_EQ(others, 0) << "frame " << at / kRecord;
  }
  return static_cast<int>(lna.size() / kRecord);
}

// The phone with the lowest byte (the most probable) in the record at `at`.
int bestPhone(const std::string &lna, size_t at) {
  int best = 0;
  for (size_t i = 1; i < kRecord; i++)
    if (static_cast<unsigned char>(lna[at + i]) < static_cast<unsigned char>(lna[at + 1 + best]))
      best = static_cast<int>(i - 1);
  return best;
}

bool flagged(const std::string &lna) {
  return lna.size() >= kRecord && (static_cast<unsigned char>(lna[lna.size() - kRecord]) & 0x80) != 0;
}

// Recordings at real time, a second of silence after each, while a reader
// polls -lna_file as a viewer would: every version it finds is whole; while
// an utterance is spoken the versions are partial pictures, unflagged,
// one-hot and growing, several in every utterance of 3 s or more; then comes
// the utterance's lattice picture, flagged, the same as -lna_all gets.
TEST(LivedecodePhones, PartialPicturesGrowWhileEachUtteranceIsSpoken) {
  ScratchFolder dir;
  std::string joined;
  for (const char *name : {"librivox/sense_and_sensibility_01_austen_64kb-0930.wav", "cards/005.wav"})
    joined += wavSamples(readFile(recording(name))) + std::string(2 * 16000, '\0');
  writeFile(dir.path("joined.raw"), joined);
  const std::string last = dir.path("last.lna");

  std::atomic<bool> done{false};
  std::vector<std::string> versions;  // in the order seen, each once
  std::thread viewer([&] {
    while (!done) {
      struct stat status;
      if (stat(last.c_str(), &status) == 0) {
        const std::string bytes = readFile(last);
        if (versions.empty() || bytes != versions.back()) versions.push_back(bytes);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const ChildResult run =
      runLivedecode({"-pace", "-lna_file", last, "-lna_all", dir.path("all.lna"), dir.path("joined.raw")});
  done = true;
  viewer.join();
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<int> spoken = streamUtterances(run.out);
  ASSERT_EQ(spoken.size(), 2u) << run.out;

  // The versions, utterance by utterance: partial pictures, then the final.
  std::vector<std::string> finals, lastPartial(1);
  std::vector<int> partials(1, 0);
  int lastFrames = 0;
  for (const std::string &version : versions) {
    if (flagged(version)) {
      EXPECT_EQ(lnaUtterances(version).size(), 1u);
      EXPECT_GE(static_cast<int>(version.size() / kRecord), lastFrames) << "the final picture is shorter";
      finals.push_back(version);
      partials.push_back(0);
      lastPartial.emplace_back();
      lastFrames = 0;
      continue;
    }
    const int frames = partialFrames(version);
    EXPECT_GT(frames, lastFrames) << "a partial picture that does not grow, utterance " << finals.size() + 1;
    lastFrames = frames;
    partials.back()++;
    lastPartial.back() = version;
  }
  ASSERT_EQ(finals.size(), spoken.size());
  for (size_t u = 0; u < spoken.size(); u++) {
    EXPECT_GE(spoken[u], 300) << "utterance " << u + 1 << " is shorter than 3 s: the recordings no longer test this";
    EXPECT_GE(partials[u], 5) << "utterance " << u + 1;
    // The last partial picture lines up with the final one: mostly the same
    // best phone frame by frame (94 % on the benchmark's recordings).
    const std::string &partial = lastPartial[u];
    int same = 0;
    for (size_t at = 0; at + kRecord <= partial.size(); at += kRecord)
      same += bestPhone(partial, at) == bestPhone(finals[u], at);
    EXPECT_GE(same, 0.8 * static_cast<double>(partial.size() / kRecord)) << "utterance " << u + 1;
  }
  EXPECT_EQ(finals[0] + finals[1], readFile(dir.path("all.lna")));
}

// A minute of speech with no pause long enough to end an utterance (the
// recordings back to back, utterances ended only by 3 s of silence): no
// LNA utterance reaches the 5,000 frames that a viewer refuses, and there is
// one for each utterance of the stream.
TEST(LivedecodePhones, LongestUtteranceEndsBeforeFiveThousandFrames) {
  ScratchFolder dir;
  std::string speech;
  while (speech.size() < 60 * 2 * 16000)
    for (const char *name : {"librivox/sense_and_sensibility_01_austen_64kb-0870.wav",
                             "librivox/sense_and_sensibility_01_austen_64kb-0890.wav",
                             "librivox/sense_and_sensibility_01_austen_64kb-0920.wav"})
      speech += wavSamples(readFile(recording(name)));
  writeFile(dir.path("minute.raw"), speech.substr(0, 60 * 2 * 16000));
  const ChildResult run = runLivedecode({"-decoder_options", "-vad_postspeech 300", "-lna_every", "0", "-lna_all",
                                         dir.path("all.lna"), dir.path("minute.raw")});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<int> spoken = streamUtterances(run.out);
  const std::vector<int> lna = lnaUtterances(readFile(dir.path("all.lna")));
  ASSERT_EQ(spoken.size(), 2u) << "the minute is not one utterance cut in two";
  EXPECT_EQ(lna.size(), spoken.size());
  for (size_t u = 0; u < lna.size(); u++) EXPECT_LT(lna[u], 5000) << "utterance " << u + 1;
  // Nothing of the minute is lost at the cut: the two utterances hold it.
  EXPECT_NEAR(spoken[0] + spoken[1], 6000, 60);
}

// SIGTERM half a minute into an utterance, decoded faster than real time so
// that the phone decoder has audio queued and its lattice ahead of it: the
// program ends, status 0, the stream whole with the utterance's final line;
// the LNA files hold whole pictures, one utterance per stream utterance in
// -lna_all, and no temporary file is left.  The same with a second signal,
// which does not wait for the phone decoder at all.  The input is a pipe
// that holds 34 s of the speech, so the signal at 30 s ends the utterance
// before that however busy the machine is.  (How soon the program ends
// after each signal, the benchmark measures.)
TEST(LivedecodePhones, StopSignalInALongUtteranceLeavesWholeFiles) {
  ScratchFolder dir;
  std::string speech;
  for (int i = 0; i < 2; i++)
    for (const char *name : {"librivox/sense_and_sensibility_01_austen_64kb-0870.wav",
                             "librivox/sense_and_sensibility_01_austen_64kb-0890.wav",
                             "librivox/sense_and_sensibility_01_austen_64kb-0920.wav"})
      speech += wavSamples(readFile(recording(name)));
  ASSERT_GT(speech.size(), 34u * 2 * 16000);
  for (bool twice : {false, true}) {
    SCOPED_TRACE(twice ? "two signals" : "one signal");
    RunOptions options;
    options.input = speech;
    options.inputHeldAt = 34 * 2 * 16000;
    options.inputReleased = [] { return false; };
    options.signalWhen = "\n3000 ";
    options.signalNumber = SIGTERM;
    options.signalTwice = twice;
    const ChildResult run = runLivedecode(
        {"-decoder_options", "-vad_postspeech 300", "-lna_file", dir.path("last.lna"), "-lna_all", dir.path("all.lna")},
        options);
    ASSERT_GE(run.endedAfterSignal, 0) << run.out.substr(run.out.size() > 200 ? run.out.size() - 200 : 0);
    ASSERT_FALSE(run.timedOut) << "the signal did not end the input";
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<int> spoken = streamUtterances(run.out);
    ASSERT_EQ(spoken.size(), 1u);
    EXPECT_GE(spoken[0], 3000);
    EXPECT_LE(spoken[0], 3400) << "more audio than the input held";

    const std::string last = readFile(dir.path("last.lna"));
    if (flagged(last))
      EXPECT_EQ(lnaUtterances(last).size(), 1u);
    else
      EXPECT_GT(partialFrames(last), 0);
    EXPECT_EQ(lnaUtterances(readFile(dir.path("all.lna"))).size(), 1u);
    EXPECT_EQ(folderNames(dir.path("")), (std::set<std::string>{"all.lna", "last.lna"}));
  }
}

}  // namespace
