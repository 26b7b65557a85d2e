#include "phone_decoder.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <chrono>

#include "phone_set.h"
#include "slib.h"
#include "stop_signals.h"

namespace {

// How much further back the phone decoder's thread stands for the processor.
constexpr int kPhoneNice = 10;
// The longest wait for the decoder's thread after a first stop signal: the
// lattice picture of the utterance in progress is written if it is ready
// within this time, and the program still ends within a second of the
// signal.
constexpr long kStopGraceMs = 800;
// Audio samples per millisecond, and the most audio handed over at once
// (the thread wakes at least this often while an utterance is spoken).
constexpr long long kSamplesPerMs = 16;
constexpr long long kLongestBlockMs = 200;
constexpr size_t kRecordBytes = 1 + kPhoneCount;
// When the audio the thread has yet to decode reaches this much at a
// partial picture's point, the thread is behind: the picture would show
// speech long past, and writing it only puts the thread further behind.
// It then writes a partial picture only this often, so that a viewer still
// sees the utterance move.
constexpr long long kBehindMs = 500;
constexpr long kBehindPictureMs = 1000;
// Behind by this much audio, the user is told (once): a viewer's picture is
// then seconds late.
constexpr long long kSayBehindMs = 2000;
// The most audio queued for the thread.  Beyond it the rest of the
// utterance is left out of its phone pictures (its final picture covers the
// audio queued until then), so that neither the memory nor the word decoder
// waits for a thread that cannot keep up.
constexpr long long kLongestBacklogMs = 20000;
// Audio that once arrives this much ahead of the clock is not live (a
// recording decoded as fast as it can be): falling behind it is no news.
constexpr double kLiveSlackSeconds = 1.0;

double secondsSince(const struct timespec &then) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec - then.tv_sec) + (now.tv_nsec - then.tv_nsec) * 1e-9;
}

}  // namespace

PhoneDecoder::PhoneDecoder(const DecoderModels &models, LnaWriter *writer, int everyMs)
    : decoder_(startPhoneDecoder(models)), writer_(writer) {
  everySamples_ = static_cast<long long>(everyMs) * kSamplesPerMs;
  blockSamples_ = static_cast<size_t>(kLongestBlockMs * kSamplesPerMs);
  doneFd_ = eventfd(0, EFD_CLOEXEC);
  if (doneFd_ < 0) Sperror("eventfd");
  thread_ = std::thread(&PhoneDecoder::run, this);
}

PhoneDecoder::~PhoneDecoder() {
  if (!quitQueued_) queue(Kind::Quit, nullptr, 0);
  thread_.join();
  close(doneFd_);
  ps_free(decoder_);
}

// Audio joins the open block at the end of the queue.  A block is handed to
// the thread (closed) once the utterance's audio queued so far reaches the
// next multiple of blockSamples_ or the next partial picture's point, so
// that the thread has the audio up to that point as soon as it has been fed;
// everything before any other kind of work is handed over at once.  Once
// the thread has the most audio it may have yet to decode, the rest of the
// utterance's audio is left out (said once per utterance).
void PhoneDecoder::queue(Kind kind, const short *samples, int count) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (kind == Kind::Start) leavingOut_ = false;
  // A recording decoded as fast as it can be has no speaker to keep up
  // with: its audio waits for the thread rather than being left out of the
  // pictures (a stop signal still ends the wait).
  if (kind == Kind::Audio && fedAhead_ && backlog_ >= kLongestBacklogMs * kSamplesPerMs) {
    if (!work_.empty() && work_.back().open) {
      work_.back().open = false;
      changed_.notify_all();
    }
    while (backlog_ >= kLongestBacklogMs * kSamplesPerMs && !stopRequested())
      changed_.wait_for(lock, std::chrono::milliseconds(100));
  }
  if (kind == Kind::Audio && (leavingOut_ || backlog_ >= kLongestBacklogMs * kSamplesPerMs)) {
    if (!leavingOut_)
      fprintf(stderr,
              "%s: the phone decoder is %lld s behind the audio: the rest of utterance %d is left out of its "
              "phone pictures\n",
              SlibCommandName, kLongestBacklogMs / 1000, queuedUtterances_);
    leavingOut_ = true;
    if (!work_.empty() && work_.back().open) {
      work_.back().open = false;
      changed_.notify_all();
    }
    return;
  }
  if (kind == Kind::Start) {
    if (queuedUtterances_ == 0) clock_gettime(CLOCK_MONOTONIC, &firstQueued_);
    queuedUtterances_++;
    queued_ = 0;
    nextBlockEnd_ = static_cast<long long>(blockSamples_);
    nextPartialPoint_ = everySamples_;
  }
  if (kind == Kind::Quit) quitQueued_ = true;
  const bool isAudio = kind == Kind::Start || kind == Kind::Audio;
  if (kind == Kind::Audio && !work_.empty() && work_.back().open) {
    work_.back().samples.insert(work_.back().samples.end(), samples, samples + count);
  } else {
    if (!work_.empty()) work_.back().open = false;
    work_.push_back(Work{kind, std::vector<short>(samples, samples + count), isAudio});
    if (isAudio) work_.back().samples.reserve(blockSamples_);
    pending_++;
  }
  Work &last = work_.back();
  if (isAudio) {
    queued_ += count;
    backlog_ += count;
    allQueued_ += count;
    if (allQueued_ > (secondsSince(firstQueued_) + kLiveSlackSeconds) * kSamplesPerMs * 1000) fedAhead_ = true;
    if (queued_ >= nextBlockEnd_) {
      last.open = false;
      while (nextBlockEnd_ <= queued_) nextBlockEnd_ += static_cast<long long>(blockSamples_);
    }
    if (everySamples_ > 0 && queued_ >= nextPartialPoint_) {
      last.open = false;
      while (nextPartialPoint_ <= queued_) nextPartialPoint_ += everySamples_;
    }
  }
  if (!last.open) changed_.notify_all();
}

void PhoneDecoder::startUtterance(const short *samples, int count) {
  queue(Kind::Start, samples, count);
}
void PhoneDecoder::audio(const short *samples, int count) {
  queue(Kind::Audio, samples, count);
}
void PhoneDecoder::endUtterance() {
  queue(Kind::End, nullptr, 0);
}

void PhoneDecoder::drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!work_.empty() && work_.back().open) {
    work_.back().open = false;
    changed_.notify_all();
  }
  changed_.wait(lock, [this] { return pending_ == 0; });
}

void PhoneDecoder::run() {
  // The word decoder comes first: on a busy machine the phones can wait a
  // little, a line of the stream should not.  (Linux: a nice value per
  // thread.)
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kPhoneNice);
  for (;;) {
    Work item;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return !work_.empty() && !work_.front().open; });
      item = std::move(work_.front());
      work_.pop_front();
    }
    switch (item.kind) {
      case Kind::Start: {
        ps_start_utt(decoder_);
        heard_ = 0;
        nextPartial_ = everySamples_;
        published_ = 0;
        std::lock_guard<std::mutex> lock(pictureMutex_);
        started_++;
        partial_.clear();
      }
        [[fallthrough]];  // to the utterance's first audio
      case Kind::Audio:
        decode(item.samples);
        break;
      case Kind::End:
        finishUtterance();
        break;
      case Kind::Quit:
        break;
    }
    struct timespec used;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    processorSeconds_ = used.tv_sec + used.tv_nsec * 1e-9;
    std::lock_guard<std::mutex> lock(mutex_);
    pending_--;
    changed_.notify_all();
    if (item.kind == Kind::Quit) {
      const uint64_t one = 1;
      if (::write(doneFd_, &one, sizeof one) != sizeof one) Sperror("eventfd");
      return;
    }
  }
}

// Decodes a block, stopping at every point where a partial picture is due.
// The points are counted in audio, not in time, so that a recording decoded
// faster than real time gets the same pictures as one decoded live, as long
// as the thread keeps up.
void PhoneDecoder::decode(const std::vector<short> &samples) {
  size_t at = 0;
  while (at < samples.size()) {
    long long part = static_cast<long long>(samples.size() - at);
    if (everySamples_ > 0 && heard_ + part > nextPartial_) part = nextPartial_ - heard_;
    ps_process_raw(decoder_, &samples[at], static_cast<size_t>(part), FALSE, FALSE);
    at += static_cast<size_t>(part);
    heard_ += part;
    long long backlog;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      backlog_ -= part;
      backlog = backlog_;
      changed_.notify_all();
    }
    if (everySamples_ > 0 && heard_ == nextPartial_) {
      publishPartial(backlog);
      nextPartial_ += everySamples_;
    }
  }
}

// A partial picture of the frames so far, written when it has more frames
// than the one before.  Behind live audio (audio that comes no faster than
// it is spoken), one is written only every kBehindPictureMs, and the first
// time it is kSayBehindMs behind, the user is told.
void PhoneDecoder::publishPartial(long long backlog) {
  bool live;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    live = !fedAhead_;
  }
  // Only live audio has a speaker to fall behind: a recording decoded as
  // fast as it can be gets every picture, as it would at real time.
  if (live && backlog >= kBehindMs * kSamplesPerMs) {
    if (!saidBehind_ && backlog >= kSayBehindMs * kSamplesPerMs) {
      saidBehind_ = true;
      fprintf(stderr,
              "%s: the phone decoder is behind the audio: partial phone pictures are skipped until it catches "
              "up\n",
              SlibCommandName);
    }
    if (published_ > 0 && secondsSince(publishedAt_) * 1000 < kBehindPictureMs) return;
  }
  std::vector<unsigned char> records = partialPicture(decoder_);
  const int frames = static_cast<int>(records.size() / kRecordBytes);
  if (frames <= published_) return;
  int utterance;
  {
    std::lock_guard<std::mutex> lock(pictureMutex_);
    if (beforePicture) beforePicture(started_, 0, 1, 0);
    writer_->replace(records);
    partial_.swap(records);
    published_ = frames;
    utterance = started_;
  }
  clock_gettime(CLOCK_MONOTONIC, &publishedAt_);
  if (onWritten) onWritten(PhonePicture{utterance, frames, 0, &partial_});
}

void PhoneDecoder::finishUtterance() {
  busy_ = 1;
  const std::vector<unsigned char> records = finalPicture(decoder_);
  int utterance;
  {
    std::lock_guard<std::mutex> lock(pictureMutex_);
    if (beforePicture) beforePicture(started_, 1, 1, 1);
    writer_->write(records);
    written_ = started_;
    utterance = started_;
  }
  busy_ = 0;
  if (onWritten) onWritten(PhonePicture{utterance, static_cast<int>(records.size() / kRecordBytes), 1, &records});
}

int PhoneDecoder::finish() {
  queue(Kind::Quit, nullptr, 0);
  struct timespec deadline;
  bool haveDeadline = false;
  while (stopCount() < 2) {
    if (stopCount() == 1 && !haveDeadline) {
      deadline = firstStopTime();
      deadline.tv_sec += kStopGraceMs / 1000;
      deadline.tv_nsec += kStopGraceMs % 1000 * 1000000L;
      if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec++;
        deadline.tv_nsec -= 1000000000L;
      }
      haveDeadline = true;
    }
    if (waitReadableUntil(doneFd_, haveDeadline ? &deadline : nullptr)) return 1;
    if (haveDeadline && timeHasCome(deadline)) break;
  }
  // Given up: whatever the thread is doing, it writes nothing more.  Each
  // utterance of the stream keeps its LNA utterance in the appended file:
  // the one in progress as far as its partial picture goes, those the
  // thread has not begun as one frame about which nothing is known.
  pictureMutex_.lock();
  int utterances;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    utterances = queuedUtterances_;
  }
  for (int u = written_ + 1; u <= utterances; u++) {
    std::vector<unsigned char> records = unknownUtterance();
    if (u == started_ && !partial_.empty()) {
      records = partial_;
      records[records.size() - kRecordBytes] = 0x80;
    }
    if (beforePicture) beforePicture(u, 1, 0, 1);
    writer_->append(records);
  }
  return 0;
}
