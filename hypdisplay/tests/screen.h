// A small terminal model for reading the display's bytes as a screen:
// printable characters overwrite the cells under the cursor and move it
// right, carriage return goes to column 0, newline to column 0 of the next
// row (as a terminal with the usual output processing shows it), backspace
// one column left.  In UTF-8 mode a character takes the columns wcwidth()
// gives it: a wide one two cells (writing over either half blanks the other),
// a combining mark none (it joins the character before it).  Otherwise one
// byte is one cell.  Lines are as wide as needed: the tests keep words
// narrower than the terminals they compare with.
#ifndef HYPDISPLAY_TESTS_SCREEN_H
#define HYPDISPLAY_TESTS_SCREEN_H

#include <string>
#include <vector>

struct Screen {
  explicit Screen(bool utf8 = false);

  bool utf8;
  // Each cell holds the bytes of what it shows; the right half of a wide
  // character is an empty cell.
  std::vector<std::vector<std::string>> rows{{}};
  size_t row = 0;
  size_t column = 0;
  // Bytes the display must never write, made visible; empty when there were
  // none: any control byte but CR, LF and BS, and the C1 controls (bytes
  // 0x80 to 0x9f; in UTF-8 mode the characters U+0080 to U+009F, bytes that
  // begin no character, characters that are not printable and the
  // bidirectional controls U+202A to U+202E and U+2066 to U+2069).
  std::string badBytes;

  void feed(const std::string &bytes);
  // The text of a row with trailing blanks removed, and its width in cells.
  std::string text(size_t row) const;
  size_t columns(size_t row) const;
  // The rows' texts, trailing empty rows dropped.
  std::vector<std::string> lines() const;

 private:
  void put(const std::string &character, size_t width);
};

// The screen that bytes leave on a fresh terminal.
Screen screenOf(const std::string &bytes, bool utf8 = false);

#endif
