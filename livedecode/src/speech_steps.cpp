/*
 * Hands audio to the decoder in pieces that end on 10 ms frame boundaries of the stream until
 * speech is heard, and then the rest at once.
 */
#include "speech_steps.h"

#include "audio_input.h"

void feedInFrameSteps(ps_decoder_t *decoder, const short *samples, size_t count, long long streamSamples) {
  constexpr long long kFrameSamples = kSampleRate / 100;
  while (count > 0) {
    // Samples left to the current frame's end; a whole frame when on a boundary.
    const size_t toFrameEnd = static_cast<size_t>(kFrameSamples - streamSamples % kFrameSamples);
    const size_t step = ps_get_in_speech(decoder) || count < toFrameEnd ? count : toFrameEnd;
    streamSamples += static_cast<long long>(step);
    ps_process_raw(decoder, samples, step, FALSE, FALSE);
    samples += step;
    count -= step;
  }
}
