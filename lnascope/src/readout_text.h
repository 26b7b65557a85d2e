// The text of the pointer readout: what the plot shows under the pointer,
// in four lines,
//   frame 123          the frame, numbered from 1 in its utterance
//   1.22 s             where it starts in time
//   AO 0.524 (15)      the phone of the row, its probability and byte
//   best AY 0.979      the frame's most probable phone, and its probability
// The probability of byte b is exp(-(b + 0.5) / 24).
#ifndef LNASCOPE_READOUT_TEXT_H
#define LNASCOPE_READOUT_TEXT_H

#include <string>

// The probability a byte stands for.
double byteProbability(int byte);

// frame counts from 0 in the utterance; frameMs is the length of a frame in
// milliseconds.  Times of frames a whole number of 10 ms long have two
// decimals, others three.
std::string readoutText(int frame, int frameMs, const char *phone, int byte, const char *best, int bestByte);

// The readout's fifth line with a word file: the word under the pointer
// and its confidence ("word WEATHER 0.94"; a word the file gives no
// confidence for has none), "word WEATHER (partial)" for a word of a partial
// utterance, "no word" between words.
struct Word;
std::string wordReadoutText(const Word *word, bool partial);

#endif
