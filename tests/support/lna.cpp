/*
 * Builds LNA bytes for the tests: each frame becomes a flag byte followed by its bytes, the flag
 * 0x80 only on the final frame when flagLast is set. Both lnaBytes overloads share one template,
 * and lnaBytesOfUtterances flags each utterance's last frame.
 */
#include "support/lna.h"

namespace {

template <typename Byte>
std::string utteranceBytes(const std::vector<std::vector<Byte>> &frames, bool flagLast) {
  std::string bytes;
  for (size_t f = 0; f < frames.size(); f++) {
    // Example: three frames with flagLast give flags 0, 0, 0x80; without it, all three are 0.
    bytes += static_cast<char>(flagLast && f + 1 == frames.size() ? 0x80 : 0x00);
    for (Byte b : frames[f]) bytes += static_cast<char>(b);
  }
  return bytes;
}

}  // namespace

std::string lnaBytes(const std::vector<std::vector<int>> &frames, bool flagLast) {
  return utteranceBytes(frames, flagLast);
}

std::string lnaBytes(const std::vector<std::vector<unsigned char>> &frames, bool flagLast) {
  return utteranceBytes(frames, flagLast);
}

std::string lnaBytesOfUtterances(const std::vector<std::vector<std::vector<unsigned char>>> &utterances) {
  std::string bytes;
  for (const auto &frames : utterances) bytes += utteranceBytes(frames, true);
  return bytes;
}

std::string lnaRecord(int flag, const std::string &bytes) {
  // flag becomes one byte, so lnaRecord(0x80, bytes) gives a final-frame record.
  return std::string(1, static_cast<char>(flag)) + bytes;
}
