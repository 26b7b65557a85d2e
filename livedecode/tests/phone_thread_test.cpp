// The phone decoder's thread when it falls behind the audio, as on a busy
// machine (here held up at will in its picture hook): behind live audio it
// skips partial pictures but never a final one, says so once, and takes no
// more than a bounded backlog, leaving out the rest of the utterance beyond
// it rather than making the speaker wait; a recording fed faster than it is
// spoken gets every picture, and waits at the bound instead.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "decoder_setup.h"
#include "files.h"
#include "lna_writer.h"
#include "phone_decoder.h"

namespace {

constexpr int kChunk = 320;  // 20 ms

DecoderModels models() {
  static const std::string model = LIVEDECODE_MODEL_DIR "/en-us/";
  static const std::string hmm = model + "en-us", lm = model + "en-us.lm.bin", dict = model + "cmudict-en-us.dict",
                           phoneLm = model + "en-us-phone.lm.bin";
  return DecoderModels{hmm.c_str(), lm.c_str(), dict.c_str(), phoneLm.c_str(), nullptr, 0};
}

// Speech without a pause: librivox recordings back to back, `seconds` long.
std::vector<short> speech(double seconds) {
  std::string bytes;
  while (bytes.size() < seconds * 32000)
    for (const char *name : {"librivox/sense_and_sensibility_01_austen_64kb-0870.wav",
                             "librivox/sense_and_sensibility_01_austen_64kb-0890.wav"})
      bytes += wavSamples(readFile(recording(name)));
  bytes.resize(static_cast<size_t>(seconds * 32000));
  std::vector<short> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); i++)
    samples[i] = static_cast<short>(static_cast<unsigned char>(bytes[2 * i]) |
                                    static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  return samples;
}

// The pictures the decoder writes, and a gate that holds its thread in the
// hook of the first partial picture until opened.
struct Watcher {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false, held = false;
  std::vector<PhonePicture> pictures;  // records not kept

  void attach(PhoneDecoder *phones) {
    phones->onWritten = [this](const PhonePicture &picture) {
      std::unique_lock<std::mutex> lock(mutex);
      pictures.push_back(PhonePicture{picture.utterance, picture.frames, picture.final, nullptr});
      held = true;
      opened.wait(lock, [this] { return open; });
    };
  }
  bool isHeld() {
    std::lock_guard<std::mutex> lock(mutex);
    return held;
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    opened.notify_all();
  }
  int count(int utterance, int final) {
    std::lock_guard<std::mutex> lock(mutex);
    int n = 0;
    for (const PhonePicture &picture : pictures) n += picture.utterance == utterance && picture.final == final;
    return n;
  }
};

// Standard error, caught for a test's length.
class CaughtError {
 public:
  explicit CaughtError(const std::string &path) : path_(path) {
    fflush(stderr);
    saved_ = dup(2);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
  }
  std::string text() {
    fflush(stderr);
    return readFile(path_);
  }
  ~CaughtError() {
    fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
  }

 private:
  std::string path_;
  int saved_;
};

void feed(PhoneDecoder *phones, const std::vector<short> &samples, size_t from, size_t to, bool live) {
  for (size_t at = from; at < to; at += kChunk) {
    if (live) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    phones->audio(&samples[at], static_cast<int>(std::min<size_t>(kChunk, to - at)));
  }
}

size_t countOf(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

const char *const kBehind = "the phone decoder is behind the audio";

// Two utterances of a recording (audio fed faster than it is spoken) queued
// while the thread is held at its first partial picture: once let go it
// catches up and writes every picture, as it would at real time (a
// recording has no speaker to fall behind), both final pictures whole, and
// says nothing.
TEST(LivedecodePhoneThread, BehindARecordingItSkipsNoPicture) {
  ScratchFolder dir;
  CaughtError err(dir.path("err"));
  setLibraryLog(0);
  const std::vector<short> samples = speech(12);
  {
    LnaWriter writer(dir.path("last.lna").c_str(), dir.path("all.lna").c_str());
    PhoneDecoder phones(models(), &writer, 200);
    Watcher watcher;
    watcher.attach(&phones);
    phones.startUtterance(samples.data(), kChunk);
    feed(&phones, samples, kChunk, samples.size(), false);
    phones.endUtterance();
    phones.startUtterance(samples.data(), kChunk);
    feed(&phones, samples, kChunk, samples.size() / 4, false);
    phones.endUtterance();
    watcher.release();
    phones.drain();
    EXPECT_EQ(watcher.count(1, 1), 1);
    EXPECT_EQ(watcher.count(2, 1), 1);
    EXPECT_GE(watcher.count(1, 0), 50);  // one every 200 ms of the 12 s that has more frames than the last
  }
  const std::vector<int> frames = lnaUtterances(readFile(dir.path("all.lna")));
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_NEAR(frames[0], 1200, 20);
  EXPECT_NEAR(frames[1], 300, 20);
  EXPECT_EQ(lnaUtterances(readFile(dir.path("last.lna"))), std::vector<int>{frames[1]});
  EXPECT_EQ(countOf(err.text(), kBehind), 0u) << err.text();
}

// Live audio (fed at real time) while the thread is held: once let go it
// is behind, skips partial pictures (one every 200 ms of the 4 s would make
// 20; while behind it writes one a second of its own time at most), writes
// the final one, and says so on standard error, once.
TEST(LivedecodePhoneThread, BehindLiveAudioItSkipsPartialPicturesAndSaysSoOnce) {
  ScratchFolder dir;
  CaughtError err(dir.path("err"));
  setLibraryLog(0);
  const std::vector<short> samples = speech(4);
  {
    LnaWriter writer(dir.path("last.lna").c_str(), nullptr);
    PhoneDecoder phones(models(), &writer, 200);
    Watcher watcher;
    watcher.attach(&phones);
    phones.startUtterance(samples.data(), kChunk);
    feed(&phones, samples, kChunk, samples.size(), true);
    phones.endUtterance();
    watcher.release();
    phones.drain();
    EXPECT_EQ(watcher.count(1, 1), 1);
    EXPECT_GE(watcher.count(1, 0), 1);
    EXPECT_LT(watcher.count(1, 0), 10);
  }
  EXPECT_EQ(countOf(err.text(), kBehind), 1u) << err.text();
}

// With the thread held, half a minute of a recording fed as fast as it
// comes: once the thread has 20 s to decode, the caller waits for it (the
// recording loses nothing); let go, the thread decodes the whole utterance.
TEST(LivedecodePhoneThread, BacklogIsBoundedARecordingWaitsForTheThread) {
  ScratchFolder dir;
  CaughtError err(dir.path("err"));
  setLibraryLog(0);
  const std::vector<short> samples = speech(30);
  {
    LnaWriter writer(dir.path("last.lna").c_str(), dir.path("all.lna").c_str());
    PhoneDecoder phones(models(), &writer, 200);
    Watcher watcher;
    watcher.attach(&phones);
    phones.startUtterance(samples.data(), kChunk);
    std::atomic<bool> fed{false};
    std::thread feeder([&] {
      feed(&phones, samples, kChunk, samples.size(), false);
      fed = true;
    });
    // Fed as fast as it comes, it would be done at once: it is still
    // waiting while the thread is held.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_FALSE(fed);
    watcher.release();
    feeder.join();
    phones.endUtterance();
    phones.drain();
  }
  const std::vector<int> frames = lnaUtterances(readFile(dir.path("all.lna")));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_NEAR(frames[0], 3000, 20);
  EXPECT_EQ(countOf(err.text(), "left out"), 0u) << err.text();
}

// Live audio while the thread is held: once the thread has 20 s to decode,
// the rest of the utterance is left out (said once), so that the speaker is
// never kept waiting and memory stays bounded; its final picture covers
// what the thread had.
TEST(LivedecodePhoneThread, BacklogIsBoundedLiveAudioBeyondItLeftOut) {
  ScratchFolder dir;
  CaughtError err(dir.path("err"));
  setLibraryLog(0);
  const std::vector<short> samples = speech(23);
  {
    LnaWriter writer(dir.path("last.lna").c_str(), dir.path("all.lna").c_str());
    PhoneDecoder phones(models(), &writer, 200);
    Watcher watcher;
    watcher.attach(&phones);
    phones.startUtterance(samples.data(), kChunk);
    feed(&phones, samples, kChunk, samples.size(), true);
    phones.endUtterance();
    watcher.release();
    phones.drain();
  }
  const std::vector<int> frames = lnaUtterances(readFile(dir.path("all.lna")));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_GE(frames[0], 1950);
  EXPECT_LT(frames[0], 2250);
  EXPECT_EQ(countOf(err.text(), "the rest of utterance 1 is left out of its phone pictures"), 1u) << err.text();
}

}  // namespace
