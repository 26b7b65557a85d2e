// Files for the tests: the recordings of pocketsphinx-testdata, WAV files
// built around their samples, LNA files read back.
#ifndef LIVEDECODE_TESTS_FILES_H
#define LIVEDECODE_TESTS_FILES_H

#include <string>
#include <vector>

#include "support/files.h"

// The path of a recording of the test data ("goforward.raw", "cards/001.wav").
std::string recording(const std::string &name);

// The sample bytes of a WAV file (its data chunk).
std::string wavSamples(const std::string &wav);

// A WAV file holding samples, with the given format fields.  extras is put
// between the format chunk and the data chunk.
std::string wavFile(const std::string &samples, unsigned rate = 16000, unsigned channels = 1, unsigned bits = 16,
                    unsigned tag = 1, const std::string &extras = "");

// The frame counts of the utterances of an LNA file of 40 phones; a failed
// expectation when the file is not whole records ending in a flagged frame.
std::vector<int> lnaUtterances(const std::string &lna);

// The sum over the phones of each frame's probability, as the bytes bound it
// from below and from above.
void lnaFrameSums(const std::string &lna, std::vector<double> *low, std::vector<double> *high);

#endif
