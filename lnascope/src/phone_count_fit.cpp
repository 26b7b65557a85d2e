#include "phone_count_fit.h"

#include <stdio.h>

#include <vector>

#include "viewer.h"

namespace {

const unsigned char endOfUtterance = 0x80;

// A first utterance that ends within this many frames, in a file whose last
// frame ends none, is what misaligned records look like: a probability byte
// with bit 7 set (any byte from 128, most often 255) turns up in a flag's
// place within a frame or two.
const int fewFrames = 4;

// The counts as the end of a warning: "-num_phones 40 fits", "-num_phones 40
// or 81 fit", "-num_phones 3, 40 or 81 fit", or "no -num_phones from 1 to
// 400 fits".
std::string countList(const std::vector<int> &counts) {
  if (counts.empty()) {
    return "no -num_phones from " + std::to_string(minNumPhones) + " to " + std::to_string(maxNumPhones) + " fits";
  }
  std::string text = "-num_phones ";
  for (size_t i = 0; i < counts.size(); i++) {
    if (i > 0) text += i + 1 == counts.size() ? " or " : ", ";
    text += std::to_string(counts[i]);
  }
  return text + (counts.size() == 1 ? " fits" : " fit");
}

}  // namespace

bool phoneCountFits(const unsigned char *bytes, size_t size, int phones) {
  const size_t record = 1 + static_cast<size_t>(phones);
  if (size < record || size % record != 0) return false;
  for (size_t at = 0; at < size; at += record) {
    if ((bytes[at] & ~endOfUtterance) != 0) return false;
  }
  return true;
}

std::vector<int> fittingCounts(const unsigned char *bytes, size_t size) {
  // Records of k whole records also fit when those do (their flag bytes are
  // some of the same): only the shortest record explains the file.
  std::vector<int> counts;
  for (int phones = minNumPhones; phones <= maxNumPhones; phones++) {
    bool multiple = false;
    for (int shorter : counts) multiple = multiple || (phones + 1) % (shorter + 1) == 0;
    if (!multiple && phoneCountFits(bytes, size, phones)) counts.push_back(phones);
  }
  return counts;
}

std::string phoneCountWarning(const char *path, const unsigned char *bytes, size_t size, int numPhones) {
  const size_t record = 1 + static_cast<size_t>(numPhones);
  if (size < record) return "";  // no frame: read as empty, nothing to say
  const std::string frameSize = std::to_string(record) + "-byte frames (-num_phones " + std::to_string(numPhones) + ")";
  if (size % record != 0) {
    return std::string(path) + ": " + std::to_string(size) + " bytes is not a whole number of " + frameSize + "; " +
           countList(fittingCounts(bytes, size)) + "\n";
  }
  if (phoneCountFits(bytes, size, numPhones)) return "";
  int firstEnds = 0;  // frames of the first utterance, 0 when no frame ends one
  for (size_t at = 0, f = 1; at < size; at += record, f++) {
    if (bytes[at] & endOfUtterance) {
      firstEnds = static_cast<int>(f);
      break;
    }
  }
  const bool lastEndsNone = (bytes[size - record] & endOfUtterance) == 0;
  const std::string head = std::string(path) + ": with " + frameSize;
  if (firstEnds > 0 && firstEnds <= fewFrames && lastEndsNone) {
    return head + " the first utterance ends after " + std::to_string(firstEnds) +
           (firstEnds == 1 ? " frame" : " frames") +
           " and the last frame ends none, as if flag bytes were phone bytes; " +
           countList(fittingCounts(bytes, size)) + "\n";
  }
  // A flag byte with bits 0 to 6 set, where another count's flag bytes are
  // all flags: most often a recogniser's improbable phones, byte 255, in the
  // flags' places, which also end "utterances" everywhere.
  const std::vector<int> counts = fittingCounts(bytes, size);
  if (counts.empty()) return "";
  size_t odd = 0;
  while ((bytes[odd] & ~endOfUtterance) == 0) odd += record;
  char flag[8];
  snprintf(flag, sizeof flag, "0x%02x", bytes[odd]);
  return head + " the flag byte of frame " + std::to_string(odd / record + 1) + " is " + flag +
         ", not 0x00 or 0x80, as if flag bytes were phone bytes; " + countList(counts) + "\n";
}

std::string listCountWarning(const char *path, long names, int numPhones) {
  if (names <= numPhones) return "";
  std::vector<int> counts;
  if (names <= maxNumPhones) counts.push_back(static_cast<int>(names));
  return std::string(path) + ": " + std::to_string(names) + " phone names, more than -num_phones " +
         std::to_string(numPhones) + "; " + countList(counts) + "\n";
}
