// The kit's one rule for the byte an LNA writer gives a probability, as a
// table of cases that every writer's tests check their quantiser against.
// Byte b stands for exp(-(b + 0.5) / 24), the centre of its bin in the log
// domain; a probability p gets the byte of the nearest centre in the log
// domain, b = floor(-24 ln p), clamped to 0..255.  The bins' edges are
// exp(-k / 24): p just above an edge is in bin k - 1, just below in bin k.
// 0, negative values and NaN have no logarithm and get 255, the least
// probable byte.  Every probability below is as exact in float32 as in
// double (each is 1e-6 from its edge, far more than a float's rounding), so
// a writer that reads float32 is checked by the same table.
#ifndef SPEECHKIT_TESTS_SUPPORT_LNA_QUANTISER_CASES_H
#define SPEECHKIT_TESTS_SUPPORT_LNA_QUANTISER_CASES_H

#include <math.h>

#include <string>
#include <vector>

struct LnaQuantiserCase {
  double probability;
  int byte;
  std::string what;
};

inline std::vector<LnaQuantiserCase> lnaQuantiserCases() {
  std::vector<LnaQuantiserCase> cases = {
      {1.0, 0, "1"},
      {1.00005, 0, "just above 1 (rounding)"},
      {0.99, 0, "near 1"},
      {0.5, 16, "one half: -24 ln 0.5 = 16.6"},
      {0.25, 33, "one quarter: 33.3"},
      {0.0, 255, "0"},
      {-0.0, 255, "-0"},
      {-1e-5, 255, "below 0 (rounding)"},
      {NAN, 255, "NaN"},
      {1e-6, 255, "tiny"},
      {1e-30, 255, "far below byte 255's bin"},
      {1.1754943508222875e-38, 255, "float32's smallest normal"},
      {1.401298464324817e-45, 255, "float32's smallest denormal"},
      {2.2250738585072014e-308, 255, "double's smallest normal"},
      {4.9406564584124654e-324, 255, "double's smallest denormal"},
  };
  for (int b = 0; b < 256; b += 15) {
    cases.push_back({exp(-(b + 0.5) / 24.0), b, "the centre of byte " + std::to_string(b)});
  }
  for (int k = 1; k <= 255; k++) {
    const double edge = exp(-k / 24.0);
    cases.push_back({edge * (1 + 1e-6), k - 1, "just above exp(-" + std::to_string(k) + "/24)"});
    cases.push_back({edge * (1 - 1e-6), k, "just below exp(-" + std::to_string(k) + "/24)"});
  }
  return cases;
}

#endif
