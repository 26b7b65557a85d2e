#include "word_decoder.h"

#include <algorithm>
#include <string>

#include "audio_input.h"
#include "slib.h"
#include "speech_steps.h"

ps_decoder_t *startWordDecoder(const DecoderModels &models) {
  // At most 3000 active HMMs a frame (the library allows 30000): half the
  // processor time, and the same words on the test recordings.  No second
  // (flat-lexicon) pass over the whole utterance at its end: it made the
  // final line wait 0.2 to 0.4 s, against 20 to 30 ms, for words no better
  // on the test recordings.
  DecoderSettings settings = {
      {"-hmm", models.hmm}, {"-lm", models.lm}, {"-dict", models.dict}, {"-maxhmmpf", "3000"}, {"-fwdflat", "no"}};
  if (models.decoderOptions != nullptr) addDecoderOptions(&settings, models.decoderOptions);
  return startDecoder(decoderConfig(settings, models.verbose), "word decoder");
}

WordStream::WordStream(ps_decoder_t *decoder, StreamOutput *output, PhoneDecoder *phones)
    : decoder_(decoder), output_(output), phones_(phones), coldStart_(decoder) {
  // Speech is declared after -vad_startspeech frames of it, and the decoder
  // keeps -vad_prespeech frames before those.
  cmd_ln_t *config = ps_get_config(decoder);
  const long frames = cmd_ln_int_r(config, "-vad_prespeech") + cmd_ln_int_r(config, "-vad_startspeech");
  const long rate = cmd_ln_int_r(config, "-frate");
  leadLimit_ = frames > 0 && rate > 0 ? static_cast<size_t>(frames * kSampleRate / rate) : 0;
  ps_start_utt(decoder_);
}

WordStream::~WordStream() {
  ps_end_utt(decoder_);
}

// A chunk that would take the utterance past its longest is split there:
// the utterance ends with the first part, and the rest goes to the next.
void WordStream::feed(const short *samples, int count) {
  while (count > 0) {
    int part = count;
    if (inUtterance_ && heard_ + part > kLongestUtterance) part = static_cast<int>(kLongestUtterance - heard_);
    feedPart(samples, part);
    samples += part;
    count -= part;
  }
}

void WordStream::feedPart(const short *samples, int count) {
  fed_ += count;
  // Outside an utterance a frame at a time, so that speech is dated
  // exactly (speech_steps.h).
  if (inUtterance_)
    ps_process_raw(decoder_, samples, static_cast<size_t>(count), FALSE, FALSE);
  else
    feedInFrameSteps(decoder_, samples, static_cast<size_t>(count), fed_ - count - streamOrigin_);
  const int speech = ps_get_in_speech(decoder_);
  if (!inUtterance_ && !speech) {
    lead_.insert(lead_.end(), samples, samples + count);
    if (lead_.size() > leadLimit_) lead_.erase(lead_.begin(), lead_.end() - static_cast<long>(leadLimit_));
    return;
  }
  const int starting = !inUtterance_;
  if (starting) {
    inUtterance_ = 1;
    utterances_++;
    output_->line("0");
  }
  if (speech) writeHypothesis();
  // The phone decoder gets the chunk once its line is out, so that on a
  // busy machine its work does not compete with the line's.
  if (starting) {
    lead_.insert(lead_.end(), samples, samples + count);
    heard_ = static_cast<long long>(lead_.size());
    utteranceStart_ = fed_ - heard_;
    coldStart_.keep(lead_.data(), static_cast<int>(lead_.size()));
    if (speech) publishWords(0);
    if (phones_ != nullptr) phones_->startUtterance(lead_.data(), static_cast<int>(lead_.size()));
    lead_.clear();
  } else {
    heard_ += count;
    coldStart_.keep(samples, count);
    if (speech) publishWords(0);
    if (phones_ != nullptr) phones_->audio(samples, count);
  }
  if (!speech || heard_ >= kLongestUtterance) endUtterance();
}

void WordStream::endUtterance() {
  if (!inUtterance_) return;
  ps_end_utt(decoder_);
  // The final line keeps the frame count of the audio as it was heard; a
  // second pass may find its speech a few frames shorter.
  const int frames = ps_get_n_frames(decoder_);
  if (coldStart_.endUtterance(decoder_, frames)) streamOrigin_ = utteranceStart_;
  writeHypothesis(frames);
  // Before the phone decoder hears of the end: the final picture comes
  // with the final words.
  publishWords(1);
  ps_start_utt(decoder_);
  if (phones_ != nullptr) phones_->endUtterance();
  inUtterance_ = 0;
}

void WordStream::writeHypothesis(int frames) {
  const char *words = ps_get_hyp(decoder_, nullptr);
  if (frames < 0) frames = ps_get_n_frames(decoder_);
  if (frames == 0 && (words == nullptr || *words == '\0')) return;
  std::string line = std::to_string(frames);
  if (words != nullptr && *words != '\0') line += std::string(" ") + words;
  output_->line(line);
}

// The decoder dates its words in frames of its stream, which begins at
// streamOrigin_; the phone decoder's frames begin at utteranceStart_.  Where
// the decoder's utterance begins, its first segment says: after enough
// silence before it, kSpeechDatedLate frames late (speech_steps.h), some
// frames into the phone decoder's utterance; sooner after the previous one,
// or at a new stream's start, its speech detector has fewer frames before
// the speech to give, and the utterance begins where the phone decoder's
// does.
UtteranceWords WordStream::currentWords(int final) {
  UtteranceWords words;
  words.utterance = utterances_;
  words.final = final;
  words.startSample = utteranceStart_;
  constexpr long long kFrameSamples = kSampleRate / 100;
  // Rounded to the nearest frame when the utterance does not start on one.
  const long long lnaStart = ((utteranceStart_ - streamOrigin_) * 2 + kFrameSamples) / (2 * kFrameSamples);
  logmath_t *logmath = ps_get_logmath(decoder_);
  long long base = -1;
  for (ps_seg_t *segment = ps_seg_iter(decoder_); segment != nullptr; segment = ps_seg_next(segment)) {
    int first, last;
    ps_seg_frames(segment, &first, &last);
    if (base < 0) base = std::min(static_cast<long long>(first), lnaStart + kSpeechDatedLate);
    const char *name = ps_seg_word(segment);
    if (name == nullptr || isFiller(name)) continue;
    TimedWord word = {spokenWord(name), static_cast<int>(std::max(first - base, 0LL)),
                      static_cast<int>(std::max(last - base, 0LL)), -1};
    if (final) {
      int32 acoustic, language, backoff;
      word.confidence = logmath_exp(logmath, ps_seg_prob(segment, &acoustic, &language, &backoff));
    }
    words.words.push_back(word);
  }
  return words;
}

void WordStream::publishWords(int final) {
  if (wordFiles_ == nullptr || (!final && !wordFiles_->takesPartialWords())) return;
  wordFiles_->publish(currentWords(final));
}
