#include "screen.h"

#include <stdio.h>

void Screen::feed(const std::string &bytes) {
  for (unsigned char c : bytes) {
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      row++;
      column = 0;
      if (row == rows.size()) rows.emplace_back();
    } else if (c == '\b') {
      if (column > 0) column--;
    } else {
      if (c < 0x20 || c == 0x7f) {
        char hex[8];
        snprintf(hex, sizeof hex, "\\x%02x", c);
        badBytes += hex;
      }
      std::string &line = rows[row];
      if (line.size() <= column) line.resize(column + 1, ' ');
      line[column++] = static_cast<char>(c);
    }
  }
}

std::vector<std::string> Screen::lines() const {
  std::vector<std::string> shown;
  for (const std::string &line : rows) {
    size_t end = line.find_last_not_of(' ');
    shown.push_back(end == std::string::npos ? "" : line.substr(0, end + 1));
  }
  while (!shown.empty() && shown.back().empty()) shown.pop_back();
  return shown;
}

Screen screenOf(const std::string &bytes) {
  Screen screen;
  screen.feed(bytes);
  return screen;
}
