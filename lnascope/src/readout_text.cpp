#include "readout_text.h"

#include <math.h>
#include <stdio.h>

double byteProbability(int byte) {
  return exp(-(byte + 0.5) / 24);
}

std::string readoutText(int frame, int frameMs, const char *phone, int byte, const char *best, int bestByte) {
  const double seconds = static_cast<double>(frame) * frameMs / 1000.0;
  char lines[128];
  snprintf(lines, sizeof lines, "frame %d\n%.*f s\n", frame + 1, frameMs % 10 == 0 ? 2 : 3, seconds);
  std::string text = lines;
  snprintf(lines, sizeof lines, " %.3f (%d)\n", byteProbability(byte), byte);
  text += std::string(phone) + lines;
  snprintf(lines, sizeof lines, " %.3f", byteProbability(bestByte));
  text += "best " + std::string(best) + lines;
  return text;
}
