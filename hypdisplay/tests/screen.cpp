#include "screen.h"

#include <locale.h>
#include <stdio.h>
#include <wchar.h>

Screen::Screen(bool utf8Mode) : utf8(utf8Mode) {
  // mbrtowc() and wcwidth() read UTF-8 only in a UTF-8 locale.
  if (utf8Mode) setlocale(LC_CTYPE, "C.UTF-8");
}

namespace {

void noteBad(std::string *bad, const unsigned char *p, size_t count) {
  for (size_t i = 0; i < count; i++) {
    char hex[8];
    snprintf(hex, sizeof hex, "\\x%02x", p[i]);
    *bad += hex;
  }
}

}  // namespace

void Screen::put(const std::string &character, size_t width) {
  std::vector<std::string> &line = rows[row];
  if (width == 0) {  // a combining mark joins the character before it
    size_t at = column;
    while (at > 0 && line.size() >= at && line[at - 1].empty()) at--;
    if (at > 0 && line.size() >= at) line[at - 1] += character;
    return;
  }
  if (line.size() < column + width) line.resize(column + width, " ");
  for (size_t c = column; c < column + width; c++) {
    // Writing over half of a wide character blanks its other half.
    if (line[c].empty() && c > 0) line[c - 1] = " ";
    if (c + 1 < line.size() && line[c + 1].empty()) line[c + 1] = " ";
  }
  line[column] = character;
  if (width == 2) line[column + 1] = "";
  column += width;
}

void Screen::feed(const std::string &bytes) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.data());
  const size_t size = bytes.size();
  mbstate_t state{};
  for (size_t i = 0; i < size;) {
    const unsigned char c = p[i];
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      row++;
      column = 0;
      if (row == rows.size()) rows.emplace_back();
    } else if (c == '\b') {
      if (column > 0) column--;
    } else if (c < 0x20 || c == 0x7f || (!utf8 && c >= 0x80 && c < 0xa0)) {
      noteBad(&badBytes, p + i, 1);
      put(std::string(1, static_cast<char>(c)), 1);
    } else if (!utf8 || c < 0x80) {
      put(std::string(1, static_cast<char>(c)), 1);
    } else {
      wchar_t wc;
      state = mbstate_t{};
      const size_t length = mbrtowc(&wc, reinterpret_cast<const char *>(p + i), size - i, &state);
      // The C library also takes the old forms past U+10FFFF; UTF-8 ends there.
      const bool valid = length != static_cast<size_t>(-1) && length != static_cast<size_t>(-2) && wc <= 0x10ffff;
      // A bidirectional embedding, override or isolate reorders what follows
      // on a terminal that honours it: as bad as a control byte.
      const bool bidi = (wc >= 0x202a && wc <= 0x202e) || (wc >= 0x2066 && wc <= 0x2069);
      const int width = valid && !bidi ? wcwidth(wc) : -1;
      if (width < 0) {
        const size_t count = valid ? length : 1;
        noteBad(&badBytes, p + i, count);
        put("?", 1);
        i += count;
        continue;
      }
      put(std::string(reinterpret_cast<const char *>(p + i), length), static_cast<size_t>(width));
      i += length;
      continue;
    }
    i++;
  }
}

std::string Screen::text(size_t r) const {
  std::string shown;
  size_t end = rows[r].size();
  while (end > 0 && rows[r][end - 1] == " ") end--;
  for (size_t c = 0; c < end; c++) shown += rows[r][c];
  return shown;
}

size_t Screen::columns(size_t r) const {
  size_t end = rows[r].size();
  while (end > 0 && rows[r][end - 1] == " ") end--;
  return end;
}

std::vector<std::string> Screen::lines() const {
  std::vector<std::string> shown;
  for (size_t r = 0; r < rows.size(); r++) shown.push_back(text(r));
  while (!shown.empty() && shown.back().empty()) shown.pop_back();
  return shown;
}

Screen screenOf(const std::string &bytes, bool utf8) {
  Screen screen(utf8);
  screen.feed(bytes);
  return screen;
}
