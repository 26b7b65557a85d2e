// The decoder text stream that hypdisplay reads, made from results: the
// header line, "0" when an utterance begins, then "<n> <words>" for each
// result, n counting the utterance's results from 1; a final result is the
// utterance's last line, and the next result begins a new utterance.  Each
// line is flushed as it is written, so a live recogniser is shown live.
#ifndef HYPCONVERT_DECODER_STREAM_H
#define HYPCONVERT_DECODER_STREAM_H

#include <stdio.h>

#include <string>

class DecoderStream {
 public:
  explicit DecoderStream(FILE *out) : out_(out) {}
  void header();
  // An interim or final result.  An empty result while no utterance is in
  // progress (what recognisers send in silence) begins none.  Returns the
  // number of the utterance it belongs to (from 1), or 0 for none.
  long result(const std::string &text, bool final);
  // The number result(text, ...) would return, nothing written.
  long utteranceOf(const std::string &text) const;

 private:
  void line(const std::string &text);

  FILE *out_;
  bool inUtterance_ = false;
  long count_ = 0;       // results in the utterance
  long utterances_ = 0;  // utterances begun
};

// The words of a text: split at blank space (blanks, tabs, line breaks,
// which the stream cannot hold inside a word) and joined by single blanks.
std::string streamWords(const std::string &text);

#endif
