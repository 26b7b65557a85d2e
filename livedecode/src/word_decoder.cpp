#include "word_decoder.h"

#include <string>

#include "audio_input.h"
#include "slib.h"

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
  ps_process_raw(decoder_, samples, static_cast<size_t>(count), FALSE, FALSE);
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
    if (phones_ != nullptr) phones_->startUtterance(lead_.data(), static_cast<int>(lead_.size()));
    lead_.clear();
  } else {
    heard_ += count;
    coldStart_.keep(samples, count);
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
  coldStart_.endUtterance(decoder_, frames);
  writeHypothesis(frames);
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
