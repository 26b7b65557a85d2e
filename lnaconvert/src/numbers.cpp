/*
 * Reads numbers with std::from_chars, whose results do not depend on the locale, and shortens
 * words for messages.
 */
#include "numbers.h"

#include <stdlib.h>

#include <charconv>

bool readNumber(const char *begin, const char *end, double *value) {
  // from_chars takes no leading '+', so one is skipped; "+-1" is refused.
  if (begin < end && *begin == '+') {
    begin++;
    if (begin < end && *begin == '-') return false;
  }
  if (begin == end) return false;
  const std::from_chars_result r = std::from_chars(begin, end, *value);
  // The whole range must be the number: "1.5x" fails.
  if (r.ptr != end) return false;
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond double's range: strtod gives the infinity or the zero it is.
    *value = strtod(std::string(begin, end).c_str(), nullptr);
    return true;
  }
  return r.ec == std::errc();
}

std::string quoteWord(const char *begin, const char *end) {
  std::string s = "\"";
  for (const char *p = begin; p < end && p < begin + 24; p++) s += (*p >= 0x20 && *p < 0x7f) ? *p : '?';
  if (end - begin > 24) s += "...";
  return s + "\"";
}
