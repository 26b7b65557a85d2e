// The phone decoder's thread when it falls behind the audio, as on a busy
// machine (here held up at will in its picture hook): it skips partial
// pictures but never a final one, says so once when the audio comes live,
// and takes no more than a bounded backlog of audio, leaving out the rest
// of the utterance beyond it rather than making the caller wait.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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

// Two utterances queued while the thread is held at its first partial
// picture (15 s of audio, under the most it takes): once let go it catches
// up, skipping partial pictures (one every 200 ms of audio would make 60 of
// the first utterance's 12 s; while behind it writes one a second of its own
// time at most), and writes both final pictures, whole, to both files.  Audio fed faster than it is spoken is no
// news: nothing said.
TEST(LivedecodePhoneThread, BehindItSkipsPartialPicturesNeverFinalOnes) {
  TempDir dir;
  CaughtError err(dir.file("err"));
  setLibraryLog(0);
  const std::vector<short> samples = speech(12);
  {
    LnaWriter writer(dir.file("last.lna").c_str(), dir.file("all.lna").c_str());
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
    EXPECT_GE(watcher.count(1, 0), 1);
    EXPECT_LT(watcher.count(1, 0), 30);
  }
  const std::vector<int> frames = lnaUtterances(readFile(dir.file("all.lna")));
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_NEAR(frames[0], 1200, 20);
  EXPECT_NEAR(frames[1], 300, 20);
  EXPECT_EQ(lnaUtterances(readFile(dir.file("last.lna"))), std::vector<int>{frames[1]});
  EXPECT_EQ(countOf(err.text(), kBehind), 0u) << err.text();
}

// Live audio (fed at real time) while the thread is held: once let go it
// is behind, and says so on standard error, once.
TEST(LivedecodePhoneThread, BehindLiveAudioItSaysSoOnce) {
  TempDir dir;
  CaughtError err(dir.file("err"));
  setLibraryLog(0);
  const std::vector<short> samples = speech(4);
  {
    LnaWriter writer(dir.file("last.lna").c_str(), nullptr);
    PhoneDecoder phones(models(), &writer, 200);
    Watcher watcher;
    watcher.attach(&phones);
    phones.startUtterance(samples.data(), kChunk);
    feed(&phones, samples, kChunk, samples.size(), true);
    phones.endUtterance();
    watcher.release();
    phones.drain();
    EXPECT_EQ(watcher.count(1, 1), 1);
  }
  EXPECT_EQ(countOf(err.text(), kBehind), 1u) << err.text();
}

// With the thread held, a minute of audio fed as fast as it comes: the
// caller never waits, and once the thread has 20 s to decode the rest of
// the utterance is left out (said once), so its final picture covers 20 s;
// the next utterance, once the thread has caught up, is whole again.
TEST(LivedecodePhoneThread, BacklogIsBoundedTheRestOfTheUtteranceLeftOut) {
  TempDir dir;
  CaughtError err(dir.file("err"));
  setLibraryLog(0);
  const std::vector<short> samples = speech(60);
  {
    LnaWriter writer(dir.file("last.lna").c_str(), dir.file("all.lna").c_str());
    PhoneDecoder phones(models(), &writer, 200);
    Watcher watcher;
    watcher.attach(&phones);
    phones.startUtterance(samples.data(), kChunk);
    feed(&phones, samples, kChunk, samples.size(), false);
    phones.endUtterance();
    watcher.release();
    phones.drain();
    phones.startUtterance(samples.data(), kChunk);
    feed(&phones, samples, kChunk, 3 * 16000, false);
    phones.endUtterance();
    phones.drain();
  }
  const std::vector<int> frames = lnaUtterances(readFile(dir.file("all.lna")));
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_GE(frames[0], 1950);
  EXPECT_LT(frames[0], 2100);
  EXPECT_NEAR(frames[1], 300, 5);
  EXPECT_EQ(countOf(err.text(), "the rest of utterance 1 is left out of its phone pictures"), 1u) << err.text();
  EXPECT_EQ(countOf(err.text(), "left out"), 1u) << err.text();
}

}  // namespace
