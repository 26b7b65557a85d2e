// How a word of the stream is shown on the terminal, and how many columns it
// takes there.  The terminal only ever receives printable text: what cannot
// be shown as it is goes out as "?", one column.
#ifndef HYPDISPLAY_WORDS_H
#define HYPDISPLAY_WORDS_H

#include <stddef.h>

// Writes the shown form of the word (bytes long, no blank, tab or NUL in it)
// to shown, which has room for bytes bytes: it is never longer.  Returns its
// length in bytes.
//   utf8: a printable character stays as it is; a byte that does not begin
//   a valid UTF-8 character, a character that is not printable (C0 and C1
//   controls, DEL, unassigned code points) and a bidirectional embedding,
//   override or isolate (U+202A to U+202E, U+2066 to U+2069) becomes one "?".
//   otherwise: bytes 0x01 to 0x1f, 0x7f and 0x80 to 0x9f (the C1 controls of
//   8-bit terminals) become "?"; every other byte stays.
size_t showWord(const char *word, size_t bytes, char *shown, bool utf8);

// The columns that a word in its shown form takes: one per byte, or with
// utf8 the width of each character (0 for a combining mark, 2 for a wide
// East Asian character).
int wordColumns(const char *word, size_t bytes, bool utf8);

// The longest start of a shown form (bytes long) that fits in limit
// columns, in whole characters, the zero-width marks after its last
// character included, but at least one character: its length in bytes, its
// columns through *columns.
size_t fitColumns(const char *shown, size_t bytes, bool utf8, int limit, int *columns);

// A blank or a tab: what separates the fields of an input line.
inline bool isSeparator(char c) {
  return c == ' ' || c == '\t';
}

// Reads field 0 of an input line (length bytes, without its line end), which
// is not shown, and returns where the words after it begin, past the
// separators that follow it.  *fields is 0 for a line without fields, else 1;
// *start tells a line that holds "0" alone, an utterance start.
inline size_t afterField0(const char *line, size_t length, int *fields, bool *start) {
  size_t at = 0;
  while (at < length && isSeparator(line[at])) at++;
  *fields = at < length ? 1 : 0;
  const size_t field0 = at;
  while (at < length && !isSeparator(line[at])) at++;
  const bool zero = at - field0 == 1 && line[field0] == '0';
  while (at < length && isSeparator(line[at])) at++;
  *start = zero && at == length;
  return at;
}

#endif
