/*
 * Formats the readout's lines from a frame's numbers. Bytes become probabilities through one fixed
 * exponential, and the word line depends on whether the utterance is partial and whether the word
 * has a confidence.
 */
#include "readout_text.h"

#include <math.h>
#include <stdio.h>

#include "word_file.h"

double byteProbability(int byte) {
  // Byte 0 gives exp(-0.5/24) ≈ 0.979, and byte 15 gives exp(-15.5/24) ≈ 0.524.
  return exp(-(byte + 0.5) / 24);
}

std::string readoutText(int frame, int frameMs, const char *phone, int byte, const char *best, int bestByte) {
  const double seconds = static_cast<double>(frame) * frameMs / 1000.0;
  char lines[128];
  // Frame 122 at 10 ms shows as "frame 123" and "1.22 s"; at 8 ms it shows 0.976 s, with three
  // decimals.
  snprintf(lines, sizeof lines, "frame %d\n%.*f s\n", frame + 1, frameMs % 10 == 0 ? 2 : 3, seconds);
  std::string text = lines;
  snprintf(lines, sizeof lines, " %.3f (%d)\n", byteProbability(byte), byte);
  text += std::string(phone) + lines;
  snprintf(lines, sizeof lines, " %.3f", byteProbability(bestByte));
  text += "best " + std::string(best) + lines;
  return text;
}

std::string wordReadoutText(const Word *word, bool partial) {
  if (word == nullptr) return "no word";
  if (partial) return "word " + word->text + " (partial)";
  if (word->confidence < 0) return "word " + word->text;
  char confidence[16];
  snprintf(confidence, sizeof confidence, " %.2f", word->confidence);
  return "word " + word->text + confidence;
}
