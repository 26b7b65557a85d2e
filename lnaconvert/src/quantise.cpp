#include "quantise.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

namespace {

// Byte b is the answer for p from threshold[b] (the midpoint between the
// probabilities of b and b + 1) up to threshold[b - 1].  A table over the
// top bits of p as a float (its exponent and 8 bits of mantissa, buckets of
// 1/256 of their value, while neighbouring bytes are 4% apart) gives a guess
// at most one byte off, which the thresholds then correct.
struct Tables {
  double threshold[255];
  unsigned char guess[1 << 15];  // by the float's bits >> 15; 1.0 is 0x3F800000 >> 15 = 32512
  Tables() {
    for (int b = 0; b < 255; b++) threshold[b] = (byteProbability(b) + byteProbability(b + 1)) / 2;
    int b = 0;
    for (uint32_t i = (1u << 15) - 1;; i--) {
      const uint32_t bits = i << 15;
      float lowest;
      memcpy(&lowest, &bits, sizeof lowest);
      while (b < 255 && lowest < threshold[b]) b++;
      guess[i] = static_cast<unsigned char>(b);
      if (i == 0) break;
    }
  }
};

const Tables tables;

}  // namespace

double byteProbability(int b) {
  return exp(-(b + 0.5) / 24.0);
}

unsigned char probabilityToByte(double p) {
  if (p >= tables.threshold[0]) return 0;
  if (!(p >= tables.threshold[254])) return 255;  // NaN too
  const float f = static_cast<float>(p);
  uint32_t bits;
  memcpy(&bits, &f, sizeof bits);
  int b = tables.guess[bits >> 15];
  while (b < 255 && p < tables.threshold[b]) b++;
  while (b > 0 && p >= tables.threshold[b - 1]) b--;
  return static_cast<unsigned char>(b);
}
