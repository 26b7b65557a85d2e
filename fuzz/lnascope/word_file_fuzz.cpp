// The word file reader (parseWordFile) and the strip's layout of what it
// reads (layOutWords), on arbitrary bytes.  The first two bytes choose the
// frame length (1 to 256 ms) and, with the next two, the view the layout is
// asked for: a plot 0 to 1023 pixels wide, characters 0 to 15 pixels, and a
// stretch of frames with a scale at least as long; the rest is the file.
//
// Checked:
//   - a file refused names a line of the file ("line N: ...", N from 1 to
//     the number of lines) and gives no utterance; a file read gives
//     utterances numbered from 1, words with 0 <= first <= last and a
//     confidence from 0 to 1 or none (-1), and the same again when read twice;
//   - a word line is refused exactly when its own fields are not CTM: the
//     file cut just before that line reads without a problem;
//   - every box lies within the plot (0 <= x0 <= x1 < width) in row 0 or 1,
//     in the order of the words, and its text, at most the word's length,
//     lies within the plot too.
//
//   word_file_fuzz -max_len=4096 CORPUS
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "frame_view.h"
#include "word_file.h"
#include "word_layout.h"

namespace {

void check(bool ok) {
  if (!ok) abort();
}

int linesOf(const std::string &text) {
  int lines = 0;
  for (size_t at = 0; at < text.size(); lines++) {
    size_t end = text.find('\n', at);
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  const int frameMs = data[0] + 1;
  const int width = (data[1] | (data[2] & 3) << 8);
  const int charWidth = data[2] >> 4;
  const std::string text(reinterpret_cast<const char *>(data) + 4, size - 4);

  std::vector<WordUtterance> utterances;
  const std::string problem = parseWordFile(text, frameMs, utterances);
  if (!problem.empty()) {
    check(utterances.empty());
    check(problem.compare(0, 5, "line ") == 0);
    const int line = atoi(problem.c_str() + 5);
    check(line >= 1 && line <= linesOf(text));
    // the lines before it are a word file
    size_t at = 0;
    for (int l = 1; l < line; l++) at = text.find('\n', at) + 1;
    std::vector<WordUtterance> before;
    check(parseWordFile(text.substr(0, at), frameMs, before).empty());
    return 0;
  }
  std::vector<WordUtterance> again;
  check(parseWordFile(text, frameMs, again).empty() && again.size() == utterances.size());
  for (size_t i = 0; i < utterances.size(); i++) {
    const WordUtterance &u = utterances[i];
    check(u.lnaUtterance >= 1);
    check(again[i].words.size() == u.words.size());
    for (const Word &w : u.words) {
      check(0 <= w.first && w.first <= w.last);
      check(w.confidence == -1 || (w.confidence >= 0 && w.confidence <= 1));
      check(!w.text.empty());
    }
    // the layout of a stretch chosen by the input's third and fourth bytes
    FrameRange shown;
    shown.first = (data[3] & 0x0F) * 7;
    shown.count = (data[3] >> 4) * 13 + 1;
    const int scale = shown.count + (data[2] & 0x0C) * 11;
    const std::vector<WordBox> boxes = layOutWords(u, shown, scale, width, charWidth);
    const Word *previous = nullptr;
    for (const WordBox &b : boxes) {
      check(b.word >= u.words.data() && b.word < u.words.data() + u.words.size());
      check(previous == nullptr || b.word > previous);
      previous = b.word;
      check(0 <= b.x0 && b.x0 <= b.x1 && (b.x1 < width || (width <= 1 && b.x1 == 0)));
      check(b.row == 0 || b.row == 1);
      check(b.chars >= 0 && b.chars <= static_cast<int>(b.word->text.size()));
      if (b.chars > 0) check(b.textX >= 0 && b.textX + b.chars * charWidth <= width);
    }
  }
  return 0;
}
