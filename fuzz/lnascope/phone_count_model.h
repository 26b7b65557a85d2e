// The warning the LNA reader gives for a file that does not look written with
// the number of phones given, worked out here from the rules without the
// viewer's code: a size that is not a whole number of records, or flag bytes
// that are not all 0x00 or 0x80 with a first utterance of at most 4 frames
// in a file whose last record ends none, or with another count that fits;
// and the counts from 1 to 400 that
// fit (a whole number of records, every flag byte 0x00 or 0x80), but not
// those whose records are whole numbers of a smaller fitting count's.  A
// file shorter than one record gets none.  Shared by the reader and plot
// fuzz targets.
#ifndef FUZZ_LNASCOPE_PHONE_COUNT_MODEL_H
#define FUZZ_LNASCOPE_PHONE_COUNT_MODEL_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace model {

inline bool flagsOnly(const uint8_t *file, size_t size, size_t record) {
  if (size < record || size % record != 0) return false;
  for (size_t at = 0; at < size; at += record) {
    if (file[at] != 0 && file[at] != 0x80) return false;
  }
  return true;
}

inline std::vector<int> fittingCounts(const uint8_t *file, size_t size) {
  std::vector<int> fit;
  for (int c = 1; c <= 400; c++) {
    bool explained = false;  // by a shorter record that fits
    for (int f : fit) explained = explained || (c + 1) % (f + 1) == 0;
    if (!explained && flagsOnly(file, size, 1 + static_cast<size_t>(c))) fit.push_back(c);
  }
  return fit;
}

inline std::string phoneCountWarning(const uint8_t *file, size_t size, int phones, const std::string &path) {
  const size_t record = 1 + static_cast<size_t>(phones);
  if (size < record) return "";
  const std::string frames = std::to_string(record) + "-byte frames (-num_phones " + std::to_string(phones) + ")";
  const std::vector<int> fit = fittingCounts(file, size);
  std::string why;
  if (size % record != 0) {
    why = std::to_string(size) + " bytes is not a whole number of " + frames;
  } else {
    if (flagsOnly(file, size, record)) return "";
    size_t first = 0;
    while (first * record < size && !(file[first * record] & 0x80)) first++;
    if (first * record < size && first + 1 <= 4 && !(file[size - record] & 0x80)) {
      why = "with " + frames + " the first utterance ends after " + std::to_string(first + 1) +
            (first == 0 ? " frame" : " frames") + " and the last frame ends none, as if flag bytes were phone bytes";
    } else {
      if (fit.empty()) return "";
      size_t odd = 0;
      while (file[odd * record] == 0 || file[odd * record] == 0x80) odd++;
      const char *hex = "0123456789abcdef";
      why = "with " + frames + " the flag byte of frame " + std::to_string(odd + 1) + " is 0x" +
            hex[file[odd * record] >> 4] + hex[file[odd * record] & 15] +
            ", not 0x00 or 0x80, as if flag bytes were phone bytes";
    }
  }
  std::string counts;
  for (size_t i = 0; i < fit.size(); i++) {
    counts += (i == 0 ? "" : i + 1 == fit.size() ? " or " : ", ") + std::to_string(fit[i]);
  }
  return path + ": " + why + "; " +
         (fit.empty()       ? "no -num_phones from 1 to 400 fits"
          : fit.size() == 1 ? "-num_phones " + counts + " fits"
                            : "-num_phones " + counts + " fit") +
         "\n";
}

}  // namespace model

#endif
