// Probabilities to LNA bytes and back.  Byte b stands for the probability
// exp(-(b + 0.5) / 24), the centre, in the log domain, of its bin: the
// probabilities above exp(-(b + 1) / 24) up to exp(-b / 24).  A probability
// p becomes the byte of its bin, the byte nearest to it in the log domain:
//   b = floor(-24 ln p), clamped to 0..255,
// so 0 for p from exp(-1/24) (0.959) up, and 255 for p of exp(-255/24)
// (2.4e-5) and below.  A probability of 0 or less has no logarithm and is the
// least probable value, 255; so is NaN (the converter refuses NaN before it
// gets here).
#ifndef LNACONVERT_QUANTISE_H
#define LNACONVERT_QUANTISE_H

// The probability that byte b stands for.
double byteProbability(int b);

// The byte of p's bin, by the rule above, computed as written.
unsigned char probabilityToByte(double p);

#endif
