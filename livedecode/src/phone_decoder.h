// The phone decoder: a second recogniser whose words are the phones, run in
// a thread of its own.  It is fed the word decoder's utterances and writes
// their phones as LNA utterances: while an utterance is spoken, every
// `everyMs` of its audio, a partial picture of the frames so far (the best
// phone of each frame on the search's current best path, its newest frames
// held back), and after the utterance the posterior probability of every
// phone in every frame from its lattice.  That work must never hold up the
// word decoder: the calls below only queue their work.  When the thread
// falls behind the audio (a busy machine), it skips partial pictures until
// it catches up, never a final one, and says so once; the audio it has yet
// to decode is bounded: beyond that, the rest of the utterance is left out
// of its pictures.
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
#include "lattice_posteriors.h"
#include "lna_writer.h"
#include "phone_search.h"

// A picture that has been written, as the hooks below see it.
struct PhonePicture {
  int utterance;  // from 1
  int frames;
  int final;  // 1: the lattice picture that ends the utterance; 0: a partial one
  const std::vector<unsigned char> *records;
};

class PhoneDecoder {
 public:
  // Sets the decoder up (fatal on failure) and starts its thread.  The
  // writer must outlive the decoder.  everyMs 0: no partial pictures.
  PhoneDecoder(const DecoderModels &models, LnaWriter *writer, int everyMs);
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

  // Ends the work for the program's end: waits for the queued work as long
  // as no stop signal comes.  After a first one it waits until a short time
  // after that signal, after a second one not at all.  Returns 1 when the
  // work is done (the decoder can be destroyed), 0 when it was given up:
  // then the LNA files are left whole (the latest partial picture stays in
  // the replaced file; the appended file gets it as the utterance's end) and
  // no more is written, and the caller must end the process with _exit
  // without destroying the decoder, whose thread may still be in the
  // library.
  int finish();

  // Called from the decoder's thread after each picture is written.  Set
  // before the first utterance.
  std::function<void(const PhonePicture &)> onWritten;
  // Called just before each picture is written, with the picture lock held,
  // so that what goes beside the LNA files is written in step with them:
  // replaced 1 when the picture goes to the replaced file, appended 1 when to
  // the appended one, final 1 for the utterance's last picture (the one
  // appended in place of its lattice picture when the work is given up
  // too).  Called from the decoder's thread, or from finish().  Set before
  // the first utterance.
  std::function<void(int utterance, int final, int replaced, int appended)> beforePicture;
  // For benchmarks: 1 while an utterance's lattice is being worked on; the
  // processor time of the decoder's thread so far.
  int busy() const { return busy_.load(); }
  double processorSeconds() const { return processorSeconds_.load(); }

 private:
  enum class Kind { Start, Audio, End, Quit };
  struct Work {
    Kind kind;
    std::vector<short> samples;
    bool open;  // audio still being added to; not yet for the thread
  };

  void queue(Kind kind, const short *samples, int count);
  void run();
  void decode(const std::vector<short> &samples);
  void publishPartial(long long backlog);
  void finishUtterance();

  ps_decoder_t *decoder_;
  LnaWriter *writer_;
  // Audio is handed over in blocks of at most this many samples, so that the
  // thread wakes a few times a second rather than at every chunk.
  size_t blockSamples_;
  long long everySamples_;  // 0: no partial pictures
  // The thread's own: samples of the utterance decoded so far, where the
  // next partial picture is due, the frames of the latest one.
  long long heard_ = 0;
  long long nextPartial_ = 0;
  int published_ = 0;
  struct timespec publishedAt_ = {0, 0};  // when the latest partial picture was written
  bool saidBehind_ = false;

  // Held while a picture is written and while the counts below change; once
  // the work is given up, held for good, so that nothing more is written.
  std::mutex pictureMutex_;
  int started_ = 0;                     // utterances the thread has begun
  int written_ = 0;                     // utterances whose lattice picture is written
  std::vector<unsigned char> partial_;  // the latest partial picture

  std::atomic<int> busy_{0};
  std::atomic<double> processorSeconds_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Work> work_;
  int pending_ = 0;                 // queued or running work items, under mutex_
  int queuedUtterances_ = 0;        // startUtterance calls (the caller's thread)
  long long queued_ = 0;            // samples of the utterance queued
  long long backlog_ = 0;           // samples queued that the thread has not decoded
  bool leavingOut_ = false;         // the rest of the utterance's audio is left out
  long long allQueued_ = 0;         // samples queued since the first utterance
  bool fedAhead_ = false;           // some came faster than it is spoken
  struct timespec firstQueued_;     // when the first utterance was queued
  long long nextBlockEnd_ = 0;      // where the open block is handed over,
  long long nextPartialPoint_ = 0;  // or where the next partial picture is due
  bool quitQueued_ = false;
  int doneFd_;  // readable once the thread has ended
  std::thread thread_;
};

#endif
