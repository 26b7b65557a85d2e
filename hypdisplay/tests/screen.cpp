/*
 * Replays output bytes on a model of a terminal, and derives expected rows and stream states from
 * an input stream. feed walks the bytes, handing escape sequences to control and everything else
 * to put. Each row is kept as a vector of cells, one string per column, where an empty string
 * marks the right half of a wide character. Bytes a terminal would not show plainly are recorded
 * in badBytes as \xNN text. text, columns and lines read the rows back with trailing blanks
 * dropped.
 */
#include "screen.h"

#include <locale.h>
#include <stdio.h>
#include <wchar.h>

// The locale setting is process-wide and is not restored.
Screen::Screen(bool utf8Mode) : utf8(utf8Mode) {
  // mbrtowc() and wcwidth() read UTF-8 only in a UTF-8 locale.
  if (utf8Mode) setlocale(LC_CTYPE, "C.UTF-8");
}

namespace {

// Appends each byte as a four-character escape, e.g. byte 0x1b becomes \x1b.
void noteBad(std::string *bad, const unsigned char *p, size_t count) {
  for (size_t i = 0; i < count; i++) {
    char hex[8];
    snprintf(hex, sizeof hex, "\\x%02x", p[i]);
    *bad += hex;
  }
}

}  // namespace

// Writes one character at the cursor and moves the cursor past its width; width 0 instead appends
// to an earlier cell and leaves the cursor where it is.
void Screen::put(const std::string &character, size_t width) {
  std::vector<std::string> &line = rows[row];
  if (width == 0) {  // a combining mark joins the character before it
    size_t at = column;
    while (at > 0 && line.size() >= at && line[at - 1].empty()) at--;
    if (at > 0 && line.size() >= at) line[at - 1] += character;
    return;
  }
  // Padding with blanks lets a write land past the row's end, e.g. column 5 on a 2-cell row leaves
  // cells 2 to 4 blank.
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

// Takes one sequence ESC [ digits letter starting at at and returns its length, or 0 when it is
// not acted on, so that feed treats the ESC byte as bad. A missing count means 1 for A and C; K
// and J take no count and clear from the cursor to the row's end, J also the rows below.
size_t Screen::control(const std::string &bytes, size_t at) {
  if (!cursorControls || bytes.compare(at, 2, "\x1b[") != 0) return 0;
  size_t i = at + 2, count = 0;
  bool counted = false;
  for (; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; i++, counted = true)
    count = count * 10 + static_cast<size_t>(bytes[i] - '0');
  if (i == bytes.size()) return 0;
  // top is the first row the height shows: 30 rows with height 24 give top 6, so up-moves stop at
  // row 6; height 0 sets no limit.
  const size_t top = height != 0 && rows.size() > height ? rows.size() - height : 0;
  switch (bytes[i]) {
    case 'A':
      if (!counted) count = 1;
      row = row >= top + count ? row - count : top;
      break;
    case 'C':
      if (!counted) count = 1;
      column += count;
      break;
    case 'K':
    case 'J':
      if (counted) return 0;
      if (rows[row].size() > column) rows[row].resize(column);
      if (bytes[i] == 'J')
        for (size_t r = row + 1; r < rows.size(); r++) rows[r].clear();
      break;
    default:
      return 0;
  }
  // The length covers ESC, '[', the digits and the letter: ESC[3A gives 4.
  return i + 1 - at;
}

void Screen::feed(const std::string &bytes) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.data());
  const size_t size = bytes.size();
  mbstate_t state{};
  for (size_t i = 0; i < size;) {
    const unsigned char c = p[i];
    if (c == 0x1b) {
      if (const size_t taken = control(bytes, i)) {
        i += taken;
        continue;
      }
    }
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      row++;
      column = 0;
      // A row is added only when the cursor moves past the last one; moving down onto an existing
      // row keeps its cells.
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
      // Passing size - i keeps the decode within the buffer; a sequence cut short by the end gives
      // -2 and counts as invalid.
      const size_t length = mbrtowc(&wc, reinterpret_cast<const char *>(p + i), size - i, &state);
      // The C library also takes the old forms past U+10FFFF; UTF-8 ends there.
      const bool valid = length != static_cast<size_t>(-1) && length != static_cast<size_t>(-2) && wc <= 0x10ffff;
      // A bidirectional embedding, override or isolate reorders what follows
      // on a terminal that honours it: as bad as a control byte.
      const bool bidi = (wc >= 0x202a && wc <= 0x202e) || (wc >= 0x2066 && wc <= 0x2069);
      const int width = valid && !bidi ? wcwidth(wc) : -1;
      if (width < 0) {
        // An invalid sequence costs one byte, so the next byte is tried afresh; a valid but
        // unshowable character costs its whole length. Either way one ? cell stands for it.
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

// An empty right-half cell adds nothing, so a wide character appears once.
std::string Screen::text(size_t r) const {
  std::string shown;
  size_t end = rows[r].size();
  while (end > 0 && rows[r][end - 1] == " ") end--;
  for (size_t c = 0; c < end; c++) shown += rows[r][c];
  return shown;
}

// Counts cells, not bytes: a wide character counts two, a two-byte UTF-8 letter one.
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

std::vector<std::string> blockRows(const std::string &label, const std::vector<std::string> &words, size_t width) {
  return blockRows(label, words, width, width - 1);
}

// Joins words to the last row while the result stays under width: with width 10, "1 THE" plus
// "CAT" is 9 and joins. A word that does not fit starts a row, and one longer than piece is cut
// into piece-sized rows.
std::vector<std::string> blockRows(const std::string &label, const std::vector<std::string> &words, size_t width,
                                   size_t piece) {
  std::vector<std::string> rows{label};
  for (const std::string &word : words) {
    if (rows.back().size() + 1 + word.size() < width) {
      rows.back() += " " + word;
    } else if (word.size() <= piece) {
      rows.push_back(word);
    } else {
      for (size_t at = 0; at < word.size(); at += piece) rows.push_back(word.substr(at, piece));
    }
  }
  return rows;
}

std::vector<std::string> fieldsOf(std::string line) {
  // The trailing \r is dropped first, and the appended space flushes the last field.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::vector<std::string> fields;
  std::string field;
  for (char c : line + " ") {
    if (c == ' ' || c == '\t') {
      if (!field.empty()) fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  return fields;
}

// Skips the header line, then records for each line the label and words in force after it. A line
// that is just 0 starts the next utterance, numbered from 1, with no words. Any other line
// replaces the words with its fields after the first, e.g. "5 THE" gives {THE}.
std::vector<StreamState> readStream(const std::string &stream) {
  std::vector<StreamState> states;
  std::string label;
  std::vector<std::string> words;
  int utterances = 0;
  size_t at = stream.find('\n') + 1;  // after the header
  while (at < stream.size()) {
    size_t end = stream.find('\n', at);
    if (end == std::string::npos) end = stream.size();
    StreamState state;
    state.line = stream.substr(at, end - at);
    at = end + 1;
    const std::vector<std::string> fields = fieldsOf(state.line);
    state.start = fields.size() == 1 && fields[0] == "0";
    if (state.start) {
      label = std::to_string(++utterances);
      words.clear();
    } else {
      words.assign(fields.empty() ? fields.end() : fields.begin() + 1, fields.end());
    }
    state.label = label;
    state.words = words;
    states.push_back(state);
  }
  return states;
}
