/*
 * Test helpers that build WAV bytes from samples and read back the program's output. wavFile nests
 * little-endian RIFF chunks and wavSamples walks them to the data chunk. lnaUtterances and
 * lnaFrameSums read LNA output as records of a flag byte and one byte per phone, splitting it into
 * utterances and giving each frame's bounds on its summed probabilities.
 */
#include "files.h"

#include <gtest/gtest.h>
#include <math.h>

#include <stdexcept>

namespace {

constexpr int kPhones = 40;
// One flag byte, then a byte for each phone.
constexpr size_t kRecord = 1 + kPhones;

// Least significant byte first: le(0x1234, 2) gives the bytes 0x34, 0x12.
std::string le(unsigned value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; i++) out += static_cast<char>(value >> (8 * i) & 0xFF);
  return out;
}

std::string chunk(const std::string &id, const std::string &body) {
  // The size field gives the body's own length, and an odd body gets one pad byte.
  return id + le(static_cast<unsigned>(body.size()), 4) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

}  // namespace

std::string recording(const std::string &name) {
  return std::string(LIVEDECODE_TEST_DATA) + "/" + name;
}

std::string wavSamples(const std::string &wav) {
  // Skips "RIFF", its size and "WAVE".
  size_t at = 12;
  while (at + 8 <= wav.size()) {
    const unsigned size = static_cast<unsigned char>(wav[at + 4]) | static_cast<unsigned char>(wav[at + 5]) << 8 |
                          static_cast<unsigned char>(wav[at + 6]) << 16 |
                          static_cast<unsigned>(static_cast<unsigned char>(wav[at + 7])) << 24;
    if (wav.compare(at, 4, "data") == 0) return wav.substr(at + 8, size);
    // The pad byte after an odd-sized chunk is skipped as well.
    at += 8 + size + (size & 1);
  }
  throw std::runtime_error("no data chunk");
}

std::string wavFile(const std::string &samples, unsigned rate, unsigned channels, unsigned bits, unsigned tag,
                    const std::string &extras) {
  // Two channels of 16 bits give an align of 4, and a byte rate of rate * 4.
  const unsigned align = channels * bits / 8;
  std::string format = le(tag, 2) + le(channels, 2) + le(rate, 4) + le(rate * align, 4) + le(align, 2) + le(bits, 2);
  if (tag == 0xFFFE)  // extensible: valid bits, channel mask, sub-format (integer samples)
    format += le(22, 2) + le(bits, 2) + le(4, 4) + le(1, 2) +
              std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  // extras go between the format and data chunks.
  const std::string body = "WAVE" + chunk("fmt ", format) + extras + chunk("data", samples);
  return chunk("RIFF", body);
}

std::vector<int> lnaUtterances(const std::string &lna) {
  std::vector<int> utterances;
  EXPECT_EQ(lna.size() % kRecord, 0u) << "not whole records: " << lna.size() << " bytes";
  int frames = 0;
  for (size_t at = 0; at + kRecord <= lna.size(); at += kRecord) {
    const unsigned char flag = static_cast<unsigned char>(lna[at]);
    EXPECT_TRUE(flag == 0 || flag == 0x80) << "flag byte " << int(flag) << " at " << at;
    frames++;
    // The flag 0x80 marks an utterance's last frame, so flags 0, 0, 0x80, 0x80 give {3, 1}.
    if (flag & 0x80) {
      utterances.push_back(frames);
      frames = 0;
    }
  }
  // Frames after the last flagged one fail the test.
  EXPECT_EQ(frames, 0) << "frames after the last flagged one";
  return utterances;
}

void lnaFrameSums(const std::string &lna, std::vector<double> *low, std::vector<double> *high) {
  low->clear();
  high->clear();
  for (size_t at = 0; at + kRecord <= lna.size(); at += kRecord) {
    double lo = 0, hi = 0;
    // For b = 0 the upper bound adds 1 and the lower one adds exp(-1/24).
    for (size_t i = 1; i < kRecord; i++) {
      const int b = static_cast<unsigned char>(lna[at + i]);
      // b = floor(-24 ln p), so p lies in (exp(-(b+1)/24), exp(-b/24)];
      // 255 also stands for anything smaller, 0 included.
      lo += b == 255 ? 0 : exp(-(b + 1) / 24.0);
      hi += exp(-b / 24.0);
    }
    low->push_back(lo);
    high->push_back(hi);
  }
}
