#include "float32_frame.h"

#include <stdint.h>
#include <string.h>

#include <vector>

#include "convert.h"
#include "quantise.h"

namespace {

// An entry: the byte of the bucket's lowest bits (bits 0-7); the first low
// 16 bits at which the byte is one less (bits 8-24; 0x10000: nowhere in the
// bucket); and two marks: take each value the plain way, or give up.
const uint32_t kPlain = 1u << 30, kRefuse = 1u << 31;
const uint32_t kNoEdge = 0x10000;

float floatOf(uint32_t bits) {
  float f;
  memcpy(&f, &bits, sizeof f);
  return f;
}

bool isProbability(double v) {
  return v >= -kRounding && v <= 1 + kRounding;
}

int plainByte(double v) {
  return probabilityToByte(v < 0 ? 0 : v > 1 ? 1 : v);
}

std::vector<uint32_t> makeTable() {
  std::vector<uint32_t> table(1 << 16);
  for (uint32_t top = 0; top < (1u << 16); top++) {
    const uint32_t low = top << 16, high = low | 0xFFFF;
    const bool lowOk = isProbability(floatOf(low)), highOk = isProbability(floatOf(high));
    if (!lowOk && !highOk) {
      table[top] = kRefuse;
      continue;
    }
    if (lowOk != highOk) {
      table[top] = kPlain;
      continue;
    }
    // The byte never rises with the bits (larger positive values, or
    // negative ones all clamped to 0): the first bits of the next byte,
    // if the bucket has them.
    const int first = plainByte(floatOf(low));
    uint32_t edge = kNoEdge;
    if (plainByte(floatOf(high)) != first) {
      uint32_t from = 0, to = 0xFFFF;  // plainByte(low | to) != first
      while (from < to) {
        const uint32_t mid = from + (to - from) / 2;
        if (plainByte(floatOf(low | mid)) != first) {
          to = mid;
        } else {
          from = mid + 1;
        }
      }
      edge = to;
    }
    table[top] = static_cast<uint32_t>(first) | edge << 8;
  }
  return table;
}

const uint32_t *table() {
  static const std::vector<uint32_t> built = makeTable();
  return built.data();
}

}  // namespace

bool float32FrameBytes(const unsigned char *first, size_t stride, size_t n, unsigned char *bytes, double *sum) {
  const uint32_t *t = table();
  double total = 0;
  for (size_t c = 0; c < n; c++, first += stride) {
    uint32_t bits;
    memcpy(&bits, first, sizeof bits);
    const float value = floatOf(bits);
    total += value;
    const uint32_t entry = t[bits >> 16];
    if (entry & (kPlain | kRefuse)) {
      if ((entry & kRefuse) || !isProbability(value)) return false;
      bytes[c] = static_cast<unsigned char>(plainByte(value));
      continue;
    }
    bytes[c] = static_cast<unsigned char>((entry & 0xFF) - ((bits & 0xFFFF) >= (entry >> 8 & 0x1FFFF) ? 1 : 0));
  }
  *sum = total;
  return true;
}

int float32ValueByte(float value) {
  unsigned char byte;
  double sum;
  unsigned char bits[4];
  memcpy(bits, &value, 4);
  return float32FrameBytes(bits, 4, 1, &byte, &sum) ? byte : -1;
}
