// The phone recogniser itself, apart from the thread that runs it: how it is
// set up, and the two pictures it gives of an utterance, the partial one
// from the search's best path while the utterance is spoken and the final
// one from its lattice after it.
#ifndef LIVEDECODE_PHONE_SEARCH_H
#define LIVEDECODE_PHONE_SEARCH_H

#include <pocketsphinx.h>

#include <vector>

#include "decoder_setup.h"

// The frames at the end of the search's best path that a partial picture
// leaves out: the search still changes the best phone of a good share of
// them.  On the test recordings, with 12 left out, 2.5 % of the frames
// published change their best phone in a later partial picture and 90.0 %
// have the final picture's best phone from the start, against 3.4 % and
// 89.4 % with 10, and 18.5 % and 76.8 % with none; each frame more waits
// 10 ms more.
constexpr int kHeldBackFrames = 12;

// The search's weights and beams (names and values as the library takes
// them), without the models.
DecoderSettings phoneSearchSettings();

// A phone recogniser on the models with the given search settings; fatal
// when the library cannot make one.
ps_decoder_t *startPhoneDecoder(const DecoderModels &models, const DecoderSettings &search = phoneSearchSettings());

// The partial picture of the utterance so far, from the search's best path:
// each frame one-hot on the path's phone (byte 0 for that phone, 255 for
// every other), none flagged, the newest heldBack frames left out.  Empty
// when the path is not that long yet.
std::vector<unsigned char> partialPicture(ps_decoder_t *decoder, int heldBack = kHeldBackFrames);

// Ends the utterance and gives its final picture: the phone probabilities
// of every frame from the lattice, the last frame flagged; for an utterance
// too short to decode, unknownUtterance().  The best path's phones go to
// bestPath when it is not null.
std::vector<unsigned char> finalPicture(ps_decoder_t *decoder, std::vector<int> *bestPath = nullptr);

// The picture of an utterance of which nothing is known: one frame without
// probabilities, flagged as the utterance's end.
std::vector<unsigned char> unknownUtterance();

#endif
