/*
 * Maps LNA bytes to their bins' log-domain centres, and probabilities back to bytes by
 * quantise.h's rule.
 */
#include "quantise.h"

#include <math.h>

double byteProbability(int b) {
  return exp(-(b + 0.5) / 24.0);
}

unsigned char probabilityToByte(double p) {
  if (!(p > 0)) return 255;  // 0, below 0, NaN
  const double b = floor(-24.0 * log(p));
  if (b < 0) return 0;
  if (b > 255) return 255;
  return static_cast<unsigned char>(b);
}
