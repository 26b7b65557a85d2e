#include "phone_decoder.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>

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

// The picture of an utterance of which nothing is known: one frame without
// probabilities, flagged as the utterance's end.
std::vector<unsigned char> unknownUtterance() {
  std::vector<unsigned char> records(kRecordBytes, 255);
  records[0] = 0x80;
  return records;
}

// The phone recogniser: one word per phone, the sentence markers pronounced
// as silence, the model's phone trigram, the silence kept (the word decoder
// has already cut the utterance), and the weights under which its lattice
// gives usable posteriors.  Lattice nodes that end in fewer than 3 frames
// (a phone lasts at least 3) are left out: on the test recordings that
// changes no frame's best phone and moves 0.2% of a frame's probability,
// and it makes the lattice work after an utterance ten times faster.
ps_decoder_t *startPhoneDecoder(const DecoderModels &models) {
  std::string dictionary;
  for (const char *phone : kPhoneNames) dictionary += std::string(phone) + " " + phone + "\n";
  std::string dictionaryPath, fillerPath;
  const int dictionaryFd = unnamedFile(dictionary, "phone decoder's dictionary", &dictionaryPath);
  const int fillerFd = unnamedFile("<s> SIL\n</s> SIL\n", "phone decoder's filler dictionary", &fillerPath);
  DecoderSettings settings = {{"-hmm", models.hmm},   {"-lm", models.phoneLm},   {"-dict", dictionaryPath},
                              {"-fdict", fillerPath}, {"-remove_silence", "no"}, {"-lw", "2.0"},
                              {"-fwdflatlw", "2.0"},  {"-bestpathlw", "2.0"},    {"-ascale", "2.0"},
                              {"-min_endfr", "3"}};
  return startDecoder(decoderConfig(settings, models.verbose), "phone decoder", {dictionaryFd, fillerFd});
}

// The lattice node that ends the utterance: the one without exits (the
// latest, should there be more).
ps_latnode_t *finalNode(ps_lattice_t *lattice, int *startFrame) {
  ps_latnode_t *found = nullptr;
  for (ps_latnode_iter_t *it = ps_latnode_iter(lattice); it != nullptr; it = ps_latnode_iter_next(it)) {
    ps_latnode_t *node = ps_latnode_iter_node(it);
    ps_latlink_iter_t *exits = ps_latnode_exits(node);
    if (exits != nullptr) {
      ps_latlink_iter_free(exits);
      continue;
    }
    int16 first, last;
    const int start = ps_latnode_times(node, &first, &last);
    if (found == nullptr || start > *startFrame) {
      found = node;
      *startFrame = start;
    }
  }
  return found;
}

// Adds p to phone in frames first to last, kept inside the utterance.
void addSpan(std::vector<double> *sums, int frames, int phone, int first, int last, double p) {
  if (first < 0) first = 0;
  if (last > frames - 1) last = frames - 1;
  for (int f = first; f <= last; f++) (*sums)[static_cast<size_t>(f) * kPhoneCount + phone] += p;
}

}  // namespace

std::vector<double> latticePosteriors(ps_lattice_t *lattice, int *frames) {
  const int n = ps_lattice_n_frames(lattice);
  *frames = n > 0 ? n : 0;
  std::vector<double> sums(static_cast<size_t>(*frames) * kPhoneCount, 0.0);
  logmath_t *logmath = ps_lattice_get_logmath(lattice);
  // Every link stands for its source word from the source's first frame to
  // the link's end frame, with the link's posterior probability.
  for (ps_latnode_iter_t *it = ps_latnode_iter(lattice); it != nullptr; it = ps_latnode_iter_next(it)) {
    ps_latnode_t *node = ps_latnode_iter_node(it);
    for (ps_latlink_iter_t *li = ps_latnode_exits(node); li != nullptr; li = ps_latlink_iter_next(li)) {
      ps_latlink_t *link = ps_latlink_iter_link(li);
      const int phone = phoneIndex(ps_latlink_baseword(lattice, link));
      if (phone < 0) continue;
      int16 first;
      const int last = ps_latlink_times(link, &first);
      addSpan(&sums, *frames, phone, first, last, logmath_exp(logmath, ps_latlink_prob(lattice, link, nullptr)));
    }
  }
  // No link leaves the final node: it is certain, up to the last frame.
  int finalStart = 0;
  if (ps_latnode_t *node = finalNode(lattice, &finalStart)) {
    const int phone = phoneIndex(ps_latnode_baseword(lattice, node));
    if (phone >= 0) addSpan(&sums, *frames, phone, finalStart, *frames - 1, 1.0);
  }
  // The sums come out within a few parts in a thousand of 1.
  for (int f = 0; f < *frames; f++) {
    double *row = &sums[static_cast<size_t>(f) * kPhoneCount];
    double total = 0;
    for (int i = 0; i < kPhoneCount; i++) total += row[i];
    if (total > 0)
      for (int i = 0; i < kPhoneCount; i++) row[i] /= total;
  }
  return sums;
}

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
// everything before any other kind of work is handed over at once.
void PhoneDecoder::queue(Kind kind, const short *samples, int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (kind == Kind::Start) {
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
// faster than real time gets the same pictures as one decoded live.
void PhoneDecoder::decode(const std::vector<short> &samples) {
  size_t at = 0;
  while (at < samples.size()) {
    long long part = static_cast<long long>(samples.size() - at);
    if (everySamples_ > 0 && heard_ + part > nextPartial_) part = nextPartial_ - heard_;
    ps_process_raw(decoder_, &samples[at], static_cast<size_t>(part), FALSE, FALSE);
    at += static_cast<size_t>(part);
    heard_ += part;
    if (everySamples_ > 0 && heard_ == nextPartial_) {
      publishPartial();
      nextPartial_ += everySamples_;
    }
  }
}

// The frames so far, each one-hot on the phone of the search's best path
// (byte 0 for that phone, 255 for every other), none flagged: the best path
// of the first pass, which the library gives at any time, whereas its
// lattice exists only once the utterance has ended.  The path's frames
// count from the start of the decoder's stream; its first segment, the
// sentence start, begins at the utterance's first frame.  A picture is
// written only when it has more frames than the one before.
void PhoneDecoder::publishPartial() {
  struct Segment {
    int first, last, phone;
  };
  std::vector<Segment> path;
  int base = -1;
  for (ps_seg_t *segment = ps_seg_iter(decoder_); segment != nullptr; segment = ps_seg_next(segment)) {
    int first, last;
    ps_seg_frames(segment, &first, &last);
    if (base < 0) base = first;
    path.push_back(Segment{first - base, last - base, phoneIndex(ps_seg_word(segment))});
  }
  const int frames = path.empty() ? 0 : path.back().last + 1 - kHeldBackFrames;
  if (frames <= published_) return;
  std::vector<unsigned char> records(static_cast<size_t>(frames) * kRecordBytes, 255);
  for (int f = 0; f < frames; f++) records[static_cast<size_t>(f) * kRecordBytes] = 0;
  for (const Segment &segment : path) {
    if (segment.phone < 0) continue;
    for (int f = std::max(segment.first, 0); f <= segment.last && f < frames; f++)
      records[static_cast<size_t>(f) * kRecordBytes + 1 + static_cast<size_t>(segment.phone)] = 0;
  }
  int utterance;
  {
    std::lock_guard<std::mutex> lock(pictureMutex_);
    if (beforePicture) beforePicture(started_, 0, 1, 0);
    writer_->replace(records);
    partial_.swap(records);
    published_ = frames;
    utterance = started_;
  }
  if (onWritten) onWritten(PhonePicture{utterance, frames, 0, &partial_});
}

void PhoneDecoder::finishUtterance() {
  busy_ = 1;
  ps_end_utt(decoder_);
  // The hypothesis runs the best-path search and the forward-backward pass
  // that give the lattice its link posteriors.  The lattice is asked for
  // only now: before the utterance's end the library can fail on it.
  ps_get_hyp(decoder_, nullptr);
  ps_lattice_t *lattice = ps_get_lattice(decoder_);
  int frames = 0;
  std::vector<double> posteriors;
  if (lattice != nullptr) posteriors = latticePosteriors(lattice, &frames);
  // No lattice (an utterance too short to decode): one frame about which
  // nothing is known, so that every utterance of the stream has its LNA
  // utterance.
  const std::vector<unsigned char> records = frames > 0 ? lnaRecords(posteriors, frames) : unknownUtterance();
  int utterance;
  {
    std::lock_guard<std::mutex> lock(pictureMutex_);
    if (beforePicture) beforePicture(started_, 1, 1, 1);
    writer_->write(records);
    written_ = started_;
    utterance = started_;
  }
  busy_ = 0;
  if (onWritten) onWritten(PhonePicture{utterance, frames > 0 ? frames : 1, 1, &records});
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
