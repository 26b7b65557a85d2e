// A small terminal model for reading the display's bytes as a screen:
// printable bytes overwrite the cell under the cursor and move it right,
// carriage return goes to column 0, newline to column 0 of the next row (as a
// terminal with the usual output processing shows it), backspace one column
// left.  Lines are as wide as needed: the tests keep words narrower than the
// terminals they compare with.
#ifndef HYPDISPLAY_TESTS_SCREEN_H
#define HYPDISPLAY_TESTS_SCREEN_H

#include <string>
#include <vector>

struct Screen {
  std::vector<std::string> rows{""};
  size_t row = 0;
  size_t column = 0;
  // Bytes the display must never write (any control byte but CR, LF, BS),
  // made visible; empty when there were none.
  std::string badBytes;

  void feed(const std::string &bytes);
  // The rows with trailing blanks removed and trailing empty rows dropped.
  std::vector<std::string> lines() const;
};

// The screen that bytes leave on a fresh terminal.
Screen screenOf(const std::string &bytes);

#endif
