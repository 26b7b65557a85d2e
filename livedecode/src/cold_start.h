// A new decoder's cepstral mean starts from the acoustic model's values,
// which the library drops for the input's own as soon as an utterance ends.
// Until then the first utterance of a run is decoded with a mean that fits
// another microphone, and is recognised much worse than the same words
// later in the run; the mean of that one utterance alone, on the other
// hand, is a poor guess of the input's for the next.
// So the model's means are counted as 5 s of speech (the weight the library
// gives means that are set), which the input's own outweigh as it is heard,
// and an utterance heard before the mean has settled (while the run has
// heard less than 3 s of speech) is decoded a second time at its end, with
// the mean its first pass has just moved; the second pass gives its final
// words.  The second pass is a stream of its own, begun at the utterance's
// first sample: in the stream of the first pass the speech detector's
// buffer still holds frames of the audio just decoded, and the stream's
// frame count would run on by the utterance's length; on "ten of clubs" as a
// run's first utterance, that alone made it "an up close".  So after a
// second pass the decoder's frames count from that utterance's start.  An
// utterance longer than 10 s is not decoded again: the library
// has moved the mean within it, and a second pass would hold up its final
// line too long; so would it after a stop signal, which wants the final
// line at once.
#ifndef LIVEDECODE_COLD_START_H
#define LIVEDECODE_COLD_START_H

#include <pocketsphinx.h>

#include <vector>

class ColdStart {
 public:
  // Gives the decoder's starting means their weight.
  explicit ColdStart(ps_decoder_t *decoder);

  // The audio of the utterance in progress, from its first sample.
  void keep(const short *samples, int count);
  // Called after ps_end_utt, with the utterance's frame count: decodes the
  // kept audio again when the mean had not settled before it.  The decoder
  // is left after ps_end_utt, its hypothesis the final one.  Returns 1 when
  // the utterance was decoded again (its stream then begins at the
  // utterance's first sample), 0 when not.
  int endUtterance(ps_decoder_t *decoder, int frames);
  // For benchmarks: no utterance is decoded again.
  void noSecondPass() { framesHeard_ = kSettledFrames; }

  // The speech after which the mean counts as settled: 3 s.
  static constexpr long kSettledFrames = 300;

 private:
  long framesHeard_ = 0;     // frames of the utterances before this one
  std::vector<short> kept_;  // this utterance's audio, while it may be decoded again
  bool tooLong_ = false;     // more than kept_ may hold
};

#endif
