#include "cold_start.h"

#include <sphinxbase/cmn.h>

#include "audio_input.h"
#include "speech_steps.h"
#include "stop_signals.h"

namespace {

// The longest utterance decoded again: 10 s.
constexpr size_t kLongestKept = 10 * kSampleRate;

}  // namespace

ColdStart::ColdStart(ps_decoder_t *decoder) {
  // Setting the means again gives them their weight.
  cmn_t *cmn = ps_get_feat(decoder)->cmn_struct;
  std::vector<mfcc_t> means(static_cast<size_t>(cmn->veclen));
  cmn_live_get(cmn, means.data());
  cmn_live_set(cmn, means.data());
}

void ColdStart::keep(const short *samples, int count) {
  if (framesHeard_ >= kSettledFrames || tooLong_) return;
  if (kept_.size() + static_cast<size_t>(count) > kLongestKept) {
    tooLong_ = true;
    kept_.clear();
    kept_.shrink_to_fit();
    return;
  }
  kept_.insert(kept_.end(), samples, samples + count);
}

int ColdStart::endUtterance(ps_decoder_t *decoder, int frames) {
  // After a stop signal the final line is due at once.
  const int again = !kept_.empty() && !stopRequested();
  if (again) {
    ps_start_stream(decoder);
    ps_start_utt(decoder);
    feedInFrameSteps(decoder, kept_.data(), kept_.size(), 0);
    ps_end_utt(decoder);
  }
  framesHeard_ += frames;
  kept_.clear();
  tooLong_ = false;
  return again;
}
