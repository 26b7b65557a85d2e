// hypdisplay's whole input loop (header, update lines, end of input) on
// arbitrary bytes at an arbitrary width, its words read as UTF-8 or one byte
// to a column, on a terminal of 20 or 80 columns or none.  The first 4 bytes
// choose the width (small, negative, 0 and 1, 16-bit, any 32-bit value, the
// extremes, or the default) and, with the first byte's value divided by 5,
// whether the words are UTF-8 and, divided by 10, the terminal; the rest is
// standard input.  What the program writes is captured and checked against
// the display rules:
//   - a bad header ends the program with status 1 and writes nothing;
//   - otherwise the program returns, having written one write at most per
//     input line and one at the end, ending in the final newline;
//   - the only control bytes written are carriage return, newline and
//     backspace: no C0 or C1 control, no DEL, and in UTF-8 nothing that is not
//     a printable character;
//   - replayed on a screen that counts columns as the terminal does, the
//     bytes leave the cursor just after the last screen line, which ends the
//     label and words of the last hypothesis (as the stream itself says them,
//     in their shown form, decoded here by the C library), begins with a
//     word (or, on a terminal, a piece of one too wide for it), and is
//     narrower than the width unless it is one word alone;
//   - on a terminal whose width the display fits (0 to its columns), every
//     screen line is narrower than the terminal: a word too wide for it is
//     broken.
// With the first byte's value divided by 30 odd, the display is the in-place
// one, with an xterm's controls on a terminal of 6 lines (a block taller
// than that scrolls out of reach).  Its bytes, replayed on a screen that
// obeys those controls, leave no control byte but theirs, nothing below the
// cursor, every screen line narrower than the terminal, and (words one byte
// to a column) the last hypothesis laid out at the width on the screen lines
// that end at the cursor, as far up as the screen reaches.
// Nothing stays allocated on any path, so leaks are reported too.  And the
// display's fast common prefix of two texts is held to the byte loop on
// pairs of places in the input.
#include <ctype.h>
#include <limits.h>
#include <locale.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "common_prefix.h"
#include "exit_trap.h"
#include "output.h"
#include "screen.h"
#include "stream.h"
#include "terminal.h"

namespace {

std::string written;  // every byte the program wrote in this run
int writes;           // and in how many writes


int widthOf(const uint8_t *p) {
  static const int kExtremes[] = {INT_MIN, INT_MIN + 1, -2, INT_MAX - 1, INT_MAX, 77, 78, 79};
  switch (p[0] % 5) {
    case 0:
      return static_cast<int8_t>(p[1]);
    case 1:
      return p[1] | p[2] << 8;
    case 2: {
      uint32_t raw;
      memcpy(&raw, p, sizeof raw);
      return static_cast<int32_t>(raw);
    }
    case 3:
      return kExtremes[p[1] % 8];
    default:
      return 78;
  }
}

// A word as the terminal is to show it.
std::string shownWord(const std::string &raw, bool utf8) {
  std::string shown;
  for (size_t i = 0; i < raw.size();) {
    const unsigned char c = static_cast<unsigned char>(raw[i]);
    if (!utf8) {
      shown += c < 0x20 || (c >= 0x7f && c < 0xa0) ? '?' : static_cast<char>(c);
      i++;
      continue;
    }
    wchar_t wc;
    mbstate_t state{};
    const size_t length = mbrtowc(&wc, raw.data() + i, raw.size() - i, &state);
    // The C library also takes the old forms past U+10FFFF; UTF-8 ends there.
    if (length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2) || wc > 0x10ffff || length == 0) {
      shown += '?', i++;
    } else if (wcwidth(wc) < 0 || (wc >= 0x202a && wc <= 0x202e) || (wc >= 0x2066 && wc <= 0x2069)) {
      shown += '?', i += length;
    } else {
      shown += raw.substr(i, length), i += length;
    }
  }
  return shown;
}

// The text without its zero-width characters: a combining mark at the start
// of a screen line has nothing to join and is not seen.
std::string withoutMarks(const std::string &text) {
  std::string kept;
  for (size_t i = 0; i < text.size();) {
    wchar_t wc;
    mbstate_t state{};
    size_t length = mbrtowc(&wc, text.data() + i, text.size() - i, &state);
    if (length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2) || length == 0)
      length = 1;
    else if (wcwidth(wc) == 0) {
      i += length;
      continue;
    }
    kept += text.substr(i, length);
    i += length;
  }
  return kept;
}

// What the stream says, read plainly: whether its header holds, how many
// lines follow it, and the label and words of the last hypothesis, each word
// after a blank.
struct Expected {
  bool header = false;
  int lines = 0;
  std::string last;
  std::string label;               // of the last hypothesis
  std::vector<std::string> words;  // its words in their shown form
};

Expected expectedOf(const char *bytes, size_t size, bool utf8) {
  Expected e;
  FILE *stream = fmemopen(const_cast<char *>(bytes), size, "r");
  if (stream == nullptr) abort();
  int end = -1;
  if (fscanf(stream, "vantro version %*s%n", &end) == EOF) end = -1;
  fclose(stream);
  if (end < 0) return e;
  e.header = true;
  size_t at = static_cast<size_t>(end);
  while (at < size && isspace(static_cast<unsigned char>(bytes[at]))) at++;

  std::string label;  // none before the first utterance start
  std::vector<std::string> words;
  int utterances = 0;
  while (at < size) {
    // A line ends at a newline or a NUL byte, or at the end of input.
    size_t stop = at;
    while (stop < size && bytes[stop] != '\n' && bytes[stop] != '\0') stop++;
    const std::string line(bytes + at, stop - at);
    at = stop + 1;
    e.lines++;
    const std::vector<std::string> fields = fieldsOf(line);
    if (fields.size() == 1 && fields[0] == "0") {
      label = std::to_string(++utterances);
      words.clear();
    } else if (!fields.empty()) {
      words.assign(fields.begin() + 1, fields.end());
    } else {
      words.clear();
    }
  }
  e.last = e.label = label;
  for (const std::string &word : words) {
    e.words.push_back(shownWord(word, utf8));
    e.last += " " + e.words.back();
  }
  return e;
}

// How the run ended, for either display: a bad header ends the program with
// status 1 and writes nothing; otherwise it returns, having written one
// write at most per input line and one at the end, ending in the final
// newline.  False when there is no display to check further.
bool checkEnd(const Expected &e, int status) {
  if (!e.header) {
    if (status != 1 || !written.empty()) abort();
    return false;
  }
  if (status != -1) abort();
  if (writes > e.lines + 1) abort();
  if (written.empty() || written.back() != '\n') abort();
  return true;
}

void check(const Expected &e, int status, int width, int terminalColumns, bool utf8) {
  if (!checkEnd(e, status)) return;
  Screen screen(utf8);
  screen.feed(written.substr(0, written.size() - 1));
  if (!screen.badBytes.empty()) abort();              // a control byte reached the terminal
  if (screen.row != screen.rows.size() - 1) abort();  // the cursor is on the last screen line
  const size_t columns = screen.columns(screen.row);  // stale characters are blanked
  if (screen.column != columns) abort();
  const std::string line = utf8 ? withoutMarks(screen.text(screen.row)) : screen.text(screen.row);
  const std::string last = utf8 ? withoutMarks(e.last) : e.last;
  // The screen line is the end of the hypothesis, cut before a word.
  if (line.size() > last.size() || last.compare(last.size() - line.size(), line.size(), line) != 0) abort();
  if (terminalColumns == 0 && line.size() < last.size() && last[last.size() - line.size() - 1] != ' ') abort();
  if (line.find(' ') != std::string::npos && columns >= static_cast<uint32_t>(width)) abort();
  if (terminalColumns > 0 && width >= 0 && width <= terminalColumns)
    for (size_t row = 0; row < screen.rows.size(); row++)
      if (screen.columns(row) >= static_cast<size_t>(terminalColumns)) abort();
}

constexpr size_t kLines = 6;  // of the in-place display's terminal

void checkInPlace(const Expected &e, int status, int width, int terminalColumns, bool utf8) {
  if (!checkEnd(e, status)) return;
  Screen screen(utf8);
  screen.cursorControls = true;
  screen.height = kLines;
  screen.feed(written.substr(0, written.size() - 1));
  if (!screen.badBytes.empty()) abort();
  for (size_t row = screen.row + 1; row < screen.rows.size(); row++)
    if (screen.columns(row) != 0) abort();  // nothing left below the cursor
  const int columns = terminalColumns > 0 ? terminalColumns : 80;
  for (size_t row = 0; row < screen.rows.size(); row++)
    if (screen.columns(row) >= static_cast<size_t>(columns)) abort();
  if (utf8) return;
  const size_t rowWidth = static_cast<size_t>(width < 0 || width > columns ? columns : width);
  const size_t piece = rowWidth >= 2 ? rowWidth - 1 : static_cast<size_t>(columns - 1);
  const std::vector<std::string> rows = blockRows(e.label, e.words, rowWidth, piece);
  if (screen.column != rows.back().size()) abort();
  const size_t top = screen.rows.size() > kLines ? screen.rows.size() - kLines : 0;
  for (size_t j = 0; j < rows.size() && screen.row >= top + j; j++)
    if (screen.text(screen.row - j) != rows[rows.size() - 1 - j]) abort();
}

// The fast common prefix against the byte loop, on pairs of places in the
// input: the same bytes at different offsets, so that both long shared runs
// and early differences occur.
void checkCommonPrefix(const char *bytes, size_t size) {
  for (size_t shift = 0; shift < 4 && shift < size; shift++)
    for (size_t from = 0; from + shift < size; from += 7) {
      const size_t count = size - from - shift;
      const char *a = bytes + from, *b = bytes + from + shift;
      if (commonPrefix(a, b, count) != commonPrefixPlain(a, b, count)) abort();
    }
}

}  // namespace

// The program's bytes come here instead of standard output (output.h).
void outputWriteAll(const char *bytes, size_t count) {
  written.append(bytes, count);
  writes++;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  // The C library decodes and measures UTF-8 only in a UTF-8 locale; the
  // display asks it only when its words are UTF-8.
  static const bool localeSet = setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  if (!localeSet) abort();
  static const int kTerminals[] = {0, 20, 80};
  static TerminalControls xterm;
  static const bool xtermFound = [] {
    const char *problem;
    return terminalControls("xterm", -1, &xterm, &problem);
  }();
  if (!xtermFound) abort();
  const bool inplace = data[0] / 30 % 2 == 1;
  const StreamOptions options = {widthOf(data),
                                 kTerminals[data[0] / 10 % 3],
                                 {false, false},
                                 data[0] / 5 % 2 == 1,
                                 false,
                                 inplace ? &xterm : nullptr,
                                 static_cast<int>(kLines)};
  const size_t inputSize = size - 4;
  char *input = static_cast<char *>(malloc(inputSize + 1));
  if (inputSize > 0) memcpy(input, data + 4, inputSize);
  const Expected expected = expectedOf(input, inputSize, options.utf8);

  // The program reads a descriptor: the input is a file in memory.
  const int fd = memfd_create("input", 0);
  if (fd < 0 || (inputSize > 0 && write(fd, input, inputSize) != static_cast<ssize_t>(inputSize)) ||
      lseek(fd, 0, SEEK_SET) != 0)
    abort();
  written.clear();
  writes = 0;
  const int status = fuzz::runTrapped([&] { showStream(fd, &options); });
  close(fd);
  checkCommonPrefix(input, inputSize);
  free(input);
  if (inplace)
    checkInPlace(expected, status, options.width, options.columns, options.utf8);
  else
    check(expected, status, options.width, options.columns, options.utf8);
  return 0;
}
