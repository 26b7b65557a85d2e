// The other way: an LNA file's utterances back into probabilities, each
// byte b becoming exp(-(b + 0.5) / 24), as float32 arrays (one .npy for one
// utterance, an .npz of arr_0, arr_1, ... for several) or as a text matrix
// (one frame a line, a blank line after each utterance).
#ifndef LNACONVERT_LNA_EXPORT_H
#define LNACONVERT_LNA_EXPORT_H

#include <stddef.h>

#include <string>

#include "output_file.h"

enum class ExportFormat { kNpy, kNpz, kText };

struct LnaUtterances {
  size_t count = 0;            // utterances, the last one's flag missing or not
  bool lastUnflagged = false;  // the file ends before a flagged frame
};

// Checks that the LNA bytes are whole frames of 1 + phones bytes and counts
// their utterances.  Returns "" or what is wrong.
std::string scanLna(const unsigned char *data, size_t size, int phones, LnaUtterances *found);

// Writes every utterance.  format kNpy needs exactly one utterance.
// Returns "" or what went wrong.
std::string exportLna(const unsigned char *data, size_t size, int phones, ExportFormat format, OutputFile *out);

#endif
