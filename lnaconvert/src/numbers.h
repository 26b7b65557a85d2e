// Numbers in text: a decimal or scientific number, inf, infinity or nan (in
// any case, as C, Python and Kaldi write them), with an optional sign.  Read
// the same in every locale.
#ifndef LNACONVERT_NUMBERS_H
#define LNACONVERT_NUMBERS_H

#include <string>

// Reads the number that fills [begin, end).  False when it is not one.
bool readNumber(const char *begin, const char *end, double *value);

// A word of text for a message: at most 24 bytes of it, with bytes that are
// not printable ASCII shown as '?'.
std::string quoteWord(const char *begin, const char *end);

#endif
