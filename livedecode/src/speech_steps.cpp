#include "speech_steps.h"

#include "audio_input.h"

void feedInFrameSteps(ps_decoder_t *decoder, const short *samples, size_t count) {
  constexpr size_t kFrameSamples = kSampleRate / 100;
  while (count > 0) {
    const size_t step = ps_get_in_speech(decoder) || count < kFrameSamples ? count : kFrameSamples;
    ps_process_raw(decoder, samples, step, FALSE, FALSE);
    samples += step;
    count -= step;
  }
}
