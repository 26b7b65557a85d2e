// The phone decoder: a second recogniser whose words are the phones, run in
// a thread of its own.  It is fed the word decoder's utterances, chunk by
// chunk, and after each one computes the posterior probability of every
// phone in every frame from its lattice and writes them as an LNA utterance.
// That lattice work takes a good fraction of a second, so it must never hold
// up the word decoder: the calls below only queue their work.
#ifndef LIVEDECODE_PHONE_DECODER_H
#define LIVEDECODE_PHONE_DECODER_H

#include <pocketsphinx.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "decoder_setup.h"
#include "lna_writer.h"

// The phone probabilities of a finished utterance: frames rows of
// kPhoneCount values, each row summing to 1 (or all 0 where the lattice
// says nothing).  frames is the lattice's frame count.
std::vector<double> latticePosteriors(ps_lattice_t *lattice, int *frames);

class PhoneDecoder {
 public:
  // Sets the decoder up (fatal on failure) and starts its thread.  The
  // writer must outlive the decoder.
  PhoneDecoder(const DecoderModels &models, LnaWriter *writer);
  // Finishes the queued work, ends the thread, frees the decoder.
  ~PhoneDecoder();
  PhoneDecoder(const PhoneDecoder &) = delete;
  PhoneDecoder &operator=(const PhoneDecoder &) = delete;

  // An utterance begins with the given audio.
  void startUtterance(const short *samples, int count);
  // More audio of the utterance.
  void audio(const short *samples, int count);
  // The utterance ends: its posteriors are computed and written.
  void endUtterance();
  // Waits until every queued utterance is written.
  void drain();

  // Called from the decoder's thread after each utterance is written, with
  // its number (from 1) and its frame count.  Set before the first utterance.
  std::function<void(int utterance, int frames)> onWritten;
  // For benchmarks: 1 while an utterance's lattice is being worked on; the
  // processor time of the decoder's thread so far.
  int busy() const { return busy_.load(); }
  double processorSeconds() const { return processorSeconds_.load(); }

 private:
  enum class Kind { Start, Audio, End, Quit };
  struct Work {
    Kind kind;
    std::vector<short> samples;
  };

  void queue(Kind kind, const short *samples, int count);
  void run();
  void finishUtterance();

  ps_decoder_t *decoder_;
  LnaWriter *writer_;
  int utterances_ = 0;
  std::atomic<int> busy_{0};
  std::atomic<double> processorSeconds_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Work> work_;
  int pending_ = 0;  // queued or running work items, under mutex_
  std::thread thread_;
};

#endif
