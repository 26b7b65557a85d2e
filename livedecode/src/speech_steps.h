// Where the word decoder dates an utterance: its speech detector declares
// speech some frames after it began and puts the frames it held back before
// it, but dates them by where in the audio handed over that happened: one or
// two frames late when the audio comes in 20 ms pieces.  Audio handed over a
// frame (10 ms) at a time, on the stream's frames, while no speech is heard
// is dated exactly kSpeechDatedLate frames late, so that the words' frames
// can be counted back to the audio.
#ifndef LIVEDECODE_SPEECH_STEPS_H
#define LIVEDECODE_SPEECH_STEPS_H

#include <pocketsphinx.h>
#include <stddef.h>

constexpr int kSpeechDatedLate = 2;

// Hands samples to the decoder: up to each frame's end (streamSamples: the
// samples its stream has had before these) until it hears speech, the rest
// at once.
void feedInFrameSteps(ps_decoder_t *decoder, const short *samples, size_t count, long long streamSamples);

#endif
