// The word decoder and the decoder text stream that it feeds.  The stream
// is the header line, then per utterance: "0" when the decoder's voice
// activity detection hears speech begin, after every further chunk of the
// utterance the line "<frames> <words of the current hypothesis>", and when
// the utterance ends one more such line with the final hypothesis.  A line
// that would read "0" alone is not written: it would start an utterance.
// An utterance ends after half a second of silence, at the end of an input,
// or when its audio reaches kLongestUtterance samples: 4,999 frames, the
// most that a viewer of LNA files draws; the next one then begins as soon
// as speech is heard again, which in speech, music or noise that goes on is
// the next chunk's.
#ifndef LIVEDECODE_WORD_DECODER_H
#define LIVEDECODE_WORD_DECODER_H

#include <pocketsphinx.h>

#include <vector>

#include "cold_start.h"
#include "decoder_setup.h"
#include "phone_decoder.h"
#include "stream_output.h"
#include "word_file.h"

// 4,999 frames of 10 ms: with the frames' window, the phone decoder makes at
// most 4,999 frames of this much audio, and its lattice one fewer.
constexpr long long kLongestUtterance = 4999LL * 160;

// The decoder of words (fatal when it cannot be set up).
ps_decoder_t *startWordDecoder(const DecoderModels &models);

class WordStream {
 public:
  // phones may be null (no LNA output).
  WordStream(ps_decoder_t *decoder, StreamOutput *output, PhoneDecoder *phones);
  ~WordStream();
  WordStream(const WordStream &) = delete;
  WordStream &operator=(const WordStream &) = delete;

  // Decodes one chunk of audio and writes what it changed.
  void feed(const short *samples, int count);
  // Ends the utterance in progress, if any, and writes its final line.
  void endUtterance();

  int inUtterance() const { return inUtterance_; }
  ColdStart &coldStart() { return coldStart_; }
  int utterances() const { return utterances_; }
  // Where the phone decoder's audio of the current (or latest) utterance
  // begins, in samples fed since the start.
  long long utteranceStart() const { return utteranceStart_; }
  // Where the decoder's frame 0 lies, in samples fed since the start: 0, or
  // the start of the latest utterance decoded a second time.
  long long streamOrigin() const { return streamOrigin_; }
  // The words of each utterance go to files (none when null): after every
  // chunk of an utterance, and at its end with their confidence.
  void publishWordsTo(WordFiles *files) { wordFiles_ = files; }
  // The words of the decoder's current hypothesis on the frames of the
  // phone decoder's utterance, fillers left out; final 1 after ps_end_utt
  // (with confidence).
  UtteranceWords currentWords(int final);

 private:
  void feedPart(const short *samples, int count);
  // frames: the count to write; -1: the decoder's.
  void writeHypothesis(int frames = -1);

  void publishWords(int final);

  ps_decoder_t *decoder_;
  StreamOutput *output_;
  PhoneDecoder *phones_;
  int inUtterance_ = 0;
  int utterances_ = 0;
  long long fed_ = 0;             // samples fed since the start
  long long utteranceStart_ = 0;  // see utteranceStart()
  long long heard_ = 0;           // samples of the utterance, from its start
  long long streamOrigin_ = 0;    // see streamOrigin()
  WordFiles *wordFiles_ = nullptr;
  // The latest audio outside an utterance: speech is detected some frames
  // after it began, and the decoder keeps those frames, so the phone
  // decoder gets them too.
  std::vector<short> lead_;
  size_t leadLimit_;
  ColdStart coldStart_;  // the cepstral mean's start; the first utterances decoded again
};

#endif
