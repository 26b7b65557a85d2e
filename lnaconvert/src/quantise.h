// Probabilities to LNA bytes and back.  Byte b stands for the probability
// exp(-(b + 0.5) / 24): 0 is the most probable value, 255 the least.  A
// probability becomes the byte whose value is nearest to it.
#ifndef LNACONVERT_QUANTISE_H
#define LNACONVERT_QUANTISE_H

// The probability that byte b stands for.
double byteProbability(int b);

// The byte whose probability is nearest to p: 0 for p near or above 1, 255
// for p at or below 0 (and for NaN).
unsigned char probabilityToByte(double p);

#endif
