// hypdisplay's whole input loop (header, update lines, end of input) on
// arbitrary bytes at an arbitrary width.  The first 4 bytes choose the width
// (small, negative, 0 and 1, 16-bit, any 32-bit value, the extremes, or the
// default); the rest is standard input.  What the program writes is captured
// and checked against the display rules:
//   - a bad header ends the program with status 1 and writes nothing;
//   - otherwise the program returns, having written one write at most per
//     input line and one at the end, ending in the final newline;
//   - the only bytes written are printable ones, bytes of 0x80 and above,
//     carriage return, newline and backspace;
//   - replayed on a screen, the bytes leave the cursor just after the last
//     screen line, which ends the label and words of the last hypothesis (as
//     the stream itself says them, control bytes shown as "?"), begins with
//     a word, and is shorter than the width unless it is one word alone.
// Nothing stays allocated on any path, so leaks are reported too.
#include <ctype.h>
#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "exit_trap.h"
#include "output.h"
#include "screen.h"
#include "stream.h"

namespace {

std::string written;  // every byte the program wrote in this run
int writes;           // and in how many writes

void capture(const char *bytes, size_t count) {
  written.append(bytes, count);
  writes++;
}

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

// What the stream says, read plainly: whether its header holds, how many
// lines follow it, and the label and words of the last hypothesis, each word
// after a blank.
struct Expected {
  bool header = false;
  int lines = 0;
  std::string last;
};

Expected expectedOf(const char *bytes, size_t size) {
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
    std::string line(bytes + at, stop - at);
    at = stop + 1;
    e.lines++;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::string field;
    for (char c : line + " ") {
      if (c == ' ' || c == '\t') {
        if (!field.empty()) fields.push_back(field);
        field.clear();
      } else {
        const unsigned char u = static_cast<unsigned char>(c);
        field += u < 0x20 || u == 0x7f ? '?' : c;
      }
    }
    if (fields.size() == 1 && fields[0] == "0") {
      label = std::to_string(++utterances);
      words.clear();
    } else if (!fields.empty()) {
      words.assign(fields.begin() + 1, fields.end());
    } else {
      words.clear();
    }
  }
  e.last = label;
  for (const std::string &word : words) e.last += " " + word;
  return e;
}

void check(const Expected &e, int status, int width) {
  if (!e.header) {
    if (status != 1 || !written.empty()) abort();
    return;
  }
  if (status != -1) abort();
  if (writes > e.lines + 1) abort();
  if (written.empty() || written.back() != '\n') abort();
  Screen screen;
  screen.feed(written.substr(0, written.size() - 1));
  if (!screen.badBytes.empty()) abort();  // a control byte reached the terminal
  if (screen.row != screen.rows.size() - 1) abort();  // the cursor is on the last screen line
  std::string line = screen.rows[screen.row];
  line.erase(line.find_last_not_of(' ') + 1);  // stale characters are blanked
  if (screen.column != line.size()) abort();
  // The screen line is the end of the hypothesis, cut before a word.
  if (line.size() > e.last.size() || e.last.compare(e.last.size() - line.size(), line.size(), line) != 0) abort();
  if (line.size() < e.last.size() && e.last[e.last.size() - line.size() - 1] != ' ') abort();
  if (line.find(' ') != std::string::npos && line.size() >= static_cast<uint32_t>(width)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  const int width = widthOf(data);
  const size_t inputSize = size - 4;
  char *input = static_cast<char *>(malloc(inputSize + 1));
  if (inputSize > 0) memcpy(input, data + 4, inputSize);
  const Expected expected = expectedOf(input, inputSize);

  FILE *stream = fmemopen(input, inputSize, "r");
  if (stream == nullptr) abort();
  written.clear();
  writes = 0;
  outputHook = capture;
  const int status = fuzz::runTrapped([&] { showStream(stream, width); });
  outputHook = nullptr;
  fclose(stream);
  free(input);
  check(expected, status, width);
  return 0;
}
