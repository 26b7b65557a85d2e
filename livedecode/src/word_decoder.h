// The word decoder and the decoder text stream that it feeds.  The stream
// is the header line, then per utterance: "0" when the decoder's voice
// activity detection hears speech begin, after every further chunk of the
// utterance the line "<frames> <words of the current hypothesis>", and when
// the utterance ends one more such line with the final hypothesis.  A line
// that would read "0" alone is not written: it would start an utterance.
#ifndef LIVEDECODE_WORD_DECODER_H
#define LIVEDECODE_WORD_DECODER_H

#include <pocketsphinx.h>

#include <vector>

#include "cold_start.h"
#include "decoder_setup.h"
#include "phone_decoder.h"
#include "stream_output.h"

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

 private:
  // frames: the count to write; -1: the decoder's.
  void writeHypothesis(int frames = -1);

  ps_decoder_t *decoder_;
  StreamOutput *output_;
  PhoneDecoder *phones_;
  int inUtterance_ = 0;
  int utterances_ = 0;
  // The latest audio outside an utterance: speech is detected some frames
  // after it began, and the decoder keeps those frames, so the phone
  // decoder gets them too.
  std::vector<short> lead_;
  size_t leadLimit_;
  ColdStart coldStart_;  // the cepstral mean's start; the first utterances decoded again
};

#endif
