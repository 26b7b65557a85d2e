// What lnascope's start-up must make of a phone-name list and of its own
// options, worked out here from the rules, without the viewer's code: the
// names of a list as a plain split at whitespace, the usage text, and the
// value checks of -num_phones, -utterance and -frame_ms.  Shared by the phone_list and
// command_line fuzz targets.
#ifndef FUZZ_LNASCOPE_START_UP_MODEL_H
#define FUZZ_LNASCOPE_START_UP_MODEL_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "usage_text.h"  // the usage text, as the program tests expect it

namespace model {

// The names the viewer stores for a list of these bytes, and the warnings
// it writes: the first `wanted` whitespace-separated tokens; of a token
// longer than 255 bytes its first 255 are kept (with a warning naming its
// place); a token holding a NUL byte names only what comes before it, as a
// C string does; missing names are empty (with a warning that counts them);
// a list of more names than wanted gets a warning that counts them all and
// says the count that fits (up to 400).
struct Names {
  std::vector<std::string> names;
  std::string warnings;
};

inline bool blank(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline Names splitList(const uint8_t *list, size_t size, int wanted, const std::string &path) {
  const size_t longest = 255;
  Names n;
  size_t at = 0;
  while (static_cast<int>(n.names.size()) < wanted) {
    while (at < size && blank(list[at])) at++;
    if (at == size) break;
    size_t start = at;
    while (at < size && !blank(list[at])) at++;
    std::string token(reinterpret_cast<const char *>(list) + start, at - start);
    if (token.size() > longest) {
      n.warnings += "Warning: phone name " + std::to_string(n.names.size() + 1) + " in " + path +
                    " is longer than 255 characters; only its first 255 are kept\n";
      token.resize(longest);
    }
    n.names.push_back(token.substr(0, token.find('\0')));
  }
  if (static_cast<int>(n.names.size()) < wanted) {
    n.warnings += "Warning: " + path + " holds " + std::to_string(n.names.size()) + " phone names, " +
                  std::to_string(wanted) + " wanted; the other rows stay unnamed\n";
    n.names.resize(wanted);
    return n;
  }
  long more = 0;  // the names after the first `wanted`
  for (;;) {
    while (at < size && blank(list[at])) at++;
    if (at == size) break;
    while (at < size && !blank(list[at])) at++;
    more++;
  }
  if (more > 0) {
    const long all = wanted + more;
    n.warnings +=
        path + ": " + std::to_string(all) + " phone names, more than -num_phones " + std::to_string(wanted) + "; " +
        (all <= 400 ? "-num_phones " + std::to_string(all) + " fits" : "no -num_phones from 1 to 400 fits") + "\n";
  }
  return n;
}

// A whole number from min to max: blanks first, then a sign, then at least
// one digit, and nothing after the digits.  False for anything else.
inline bool wholeNumber(const std::string &text, long min, long max, int *value) {
  size_t at = 0;
  while (at < text.size() && blank(static_cast<uint8_t>(text[at]))) at++;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  if (at == text.size()) return false;
  long long number = 0;  // capped: anything past 10^12 is out of range anyway
  for (; at < text.size(); at++) {
    if (text[at] < '0' || text[at] > '9') return false;
    number = number * 10 + (text[at] - '0');
    if (number > 1000000000000LL) number = 1000000000000LL;
  }
  if (negative) number = -number;
  if (number < min || number > max) return false;
  *value = static_cast<int>(number);
  return true;
}

}  // namespace model

#endif
