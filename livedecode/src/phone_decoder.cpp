#include "phone_decoder.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "phone_set.h"
#include "slib.h"

namespace {

// How much further back the phone decoder's thread stands for the processor.
constexpr int kPhoneNice = 10;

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

PhoneDecoder::PhoneDecoder(const DecoderModels &models, LnaWriter *writer)
    : decoder_(startPhoneDecoder(models)), writer_(writer) {
  thread_ = std::thread(&PhoneDecoder::run, this);
}

PhoneDecoder::~PhoneDecoder() {
  queue(Kind::Quit, nullptr, 0);
  thread_.join();
  ps_free(decoder_);
}

void PhoneDecoder::queue(Kind kind, const short *samples, int count) {
  Work item{kind, std::vector<short>(samples, samples + count)};
  std::lock_guard<std::mutex> lock(mutex_);
  work_.push_back(std::move(item));
  pending_++;
  changed_.notify_all();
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
      changed_.wait(lock, [this] { return !work_.empty(); });
      item = std::move(work_.front());
      work_.pop_front();
    }
    switch (item.kind) {
      case Kind::Start:
        ps_start_utt(decoder_);
        [[fallthrough]];  // to the utterance's first audio
      case Kind::Audio:
        if (!item.samples.empty()) ps_process_raw(decoder_, item.samples.data(), item.samples.size(), FALSE, FALSE);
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
    if (item.kind == Kind::Quit) return;
  }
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
  if (frames == 0) {
    // No lattice (an utterance too short to decode): one frame about which
    // nothing is known, so that every utterance of the stream has its LNA
    // utterance.
    frames = 1;
    posteriors.assign(kPhoneCount, 0.0);
  }
  writer_->write(lnaRecords(posteriors, frames));
  utterances_++;
  busy_ = 0;
  if (onWritten) onWritten(utterances_, frames);
}
