// The byte of a probability: the kit's rule (the shared table of cases), the
// float32 one-pass table against the rule computed as written, on every
// bucket of the table and on every float of the buckets where a bin edge or
// an end of the probabilities' range falls.
#include "quantise.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "convert.h"
#include "float32_frame.h"
#include "support/lna_quantiser_cases.h"

namespace {

float floatOf(uint32_t bits) {
  float f;
  memcpy(&f, &bits, sizeof f);
  return f;
}

// The plain way, value by value: frameProbabilities' check and clamp, then
// the rule; -1 for a value that is not a probability.
int plainByte(float value) {
  const double v = value;
  if (!(v >= -kRounding && v <= 1 + kRounding)) return -1;
  return probabilityToByte(v < 0 ? 0 : v > 1 ? 1 : v);
}

TEST(Quantiser, EveryCaseOfTheKitsRule) {
  for (const LnaQuantiserCase &c : lnaQuantiserCases()) {
    EXPECT_EQ(probabilityToByte(c.probability), c.byte) << c.what << " (" << c.probability << ")";
    // The same through float32, where the value is a probability.
    const float f = static_cast<float>(c.probability);
    if (f >= 0 && f <= 1) {
      EXPECT_EQ(float32ValueByte(f), c.byte) << c.what << " as float32";
    }
  }
}

TEST(Quantiser, TheFloat32TableAgreesWithThePlainRuleOnEveryFloat) {
  // Each bucket's first, middle and last float; and every float of the
  // buckets whose ends differ (a bin edge, or an end of the range inside).
  long long checked = 0;
  for (uint32_t top = 0; top < (1u << 16); top++) {
    const uint32_t low = top << 16, high = low | 0xFFFF;
    const bool edge = plainByte(floatOf(low)) != plainByte(floatOf(high));
    for (uint32_t bits = low;; bits += edge ? 1 : 0x7FFF) {
      const float f = floatOf(bits);
      if (isnan(f)) {
        ASSERT_EQ(float32ValueByte(f), -1) << std::hex << bits;
      } else {
        ASSERT_EQ(float32ValueByte(f), plainByte(f)) << std::hex << bits << " " << f;
      }
      checked++;
      if (bits >= high - (edge ? 0 : 0x7FFE)) break;
    }
  }
  EXPECT_GT(checked, 255 * 65536LL);
}

TEST(Quantiser, AFrameInOnePassIsTheFrameTakenThePlainWay) {
  // Values of every kind, read in C order (stride 4) and as a row of a
  // column-major matrix of 3 rows (stride 12): the bytes and the sum as the plain way
  // makes them.
  const std::vector<float> values = {0.5f, 0.25f, 0.125f, 1e-30f, 0.0f, -0.0f, -5e-5f, 1.00005f, 0.9592f, 0.0625f};
  std::vector<unsigned char> bytes(values.size());
  double sum = 0;
  ASSERT_TRUE(
      float32FrameBytes(reinterpret_cast<const unsigned char *>(values.data()), 4, values.size(), bytes.data(), &sum));
  double plainSum = 0;
  for (size_t c = 0; c < values.size(); c++) {
    EXPECT_EQ(bytes[c], plainByte(values[c])) << c;
    plainSum += values[c];
  }
  EXPECT_EQ(sum, plainSum);
  std::vector<float> row = {values[2], 0, 0, values[5], 0, 0, values[8]};
  ASSERT_TRUE(float32FrameBytes(reinterpret_cast<const unsigned char *>(row.data()), 12, 3, bytes.data(), &sum));
  EXPECT_EQ(bytes[0], plainByte(values[2]));
  EXPECT_EQ(bytes[1], plainByte(values[5]));
  EXPECT_EQ(bytes[2], plainByte(values[8]));
  // Not probabilities: the one-pass way gives up.
  for (float bad : {NAN, INFINITY, -INFINITY, -0.001f, 1.001f, 2.0f, -1e30f}) {
    const float frame[2] = {0.5f, bad};
    EXPECT_FALSE(float32FrameBytes(reinterpret_cast<const unsigned char *>(frame), 4, 2, bytes.data(), &sum)) << bad;
  }
}

}  // namespace
