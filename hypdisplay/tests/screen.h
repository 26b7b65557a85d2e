// A small terminal model for reading the display's bytes as a screen:
// printable characters overwrite the cells under the cursor and move it
// right, carriage return goes to column 0, newline to column 0 of the next
// row (as a terminal with the usual output processing shows it), backspace
// one column left.  In UTF-8 mode a character takes the columns wcwidth()
// gives it: a wide one two cells (writing over either half blanks the other),
// a combining mark none (it joins the character before it).  Otherwise one
// byte is one cell.  Lines are as wide as needed: the tests keep words
// narrower than the terminals they compare with.
// With cursor controls on, the screen also obeys the controls that the
// in-place display takes from an xterm-like terminfo description: cursor up
// (ESC [ A, ESC [ n A), cursor right (ESC [ n C), clear to the end of the
// line (ESC [ K) and of the screen (ESC [ J).  A screen of a given height
// shows only its last rows: the cursor cannot move above the first of them.
#ifndef HYPDISPLAY_TESTS_SCREEN_H
#define HYPDISPLAY_TESTS_SCREEN_H

#include <string>
#include <vector>

struct Screen {
  explicit Screen(bool utf8 = false);

  bool utf8;
  bool cursorControls = false;
  size_t height = 0;  // 0: no limit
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
  // Obeys the control sequence at bytes[at]; returns its length, or 0 when
  // it is none of those above.
  size_t control(const std::string &bytes, size_t at);
};

// The screen that bytes leave on a fresh terminal.
Screen screenOf(const std::string &bytes, bool utf8 = false);

// The screen lines of a hypothesis as the in-place display lays them out
// (ASCII words): the label, then each word after a blank while the screen
// line stays narrower than width, else at the start of the next screen line,
// in pieces of width - 1 characters when it is wider than that.
std::vector<std::string> blockRows(const std::string &label, const std::vector<std::string> &words, size_t width);
// The same with pieces of a given length: a word longer than piece is broken
// into pieces of that many characters.
std::vector<std::string> blockRows(const std::string &label, const std::vector<std::string> &words, size_t width,
                                   size_t piece);

// The fields of an input line (without its newline) read plainly: runs of
// anything but blanks and tabs, a carriage return that ends the line left
// out (a CRLF line ending).
std::vector<std::string> fieldsOf(std::string line);

// A decoder stream read plainly: after each update line, the label and words
// of the hypothesis of the utterance it belongs to.
struct StreamState {
  std::string line;  // the input line, without its newline
  std::string label;
  std::vector<std::string> words;
  bool start;  // the line starts an utterance
};
std::vector<StreamState> readStream(const std::string &stream);

#endif
