#include "word_layout.h"

#include <algorithm>

namespace {

// Text needs a pixel of air on each side inside its room.
const int textMargin = 1;

bool textFits(const WordBox &b, int charWidth) {
  return static_cast<int>(b.word->text.size()) * charWidth + 2 * textMargin <= b.x1 - b.x0 - 1;
}

}  // namespace

bool frameColumns(int first, int last, FrameRange shown, int scale, int width, int *x0, int *x1) {
  const int from = std::max(first, shown.first);
  const int to = std::min(last, shown.first + shown.count - 1);
  if (from > to || shown.count <= 0) return false;
  *x0 = bandStart(from - shown.first, scale, width);
  *x1 = bandStart(to - shown.first + 1, scale, width);
  return true;
}

std::vector<WordBox> layOutWords(const WordUtterance &u, FrameRange shown, int scale, int width, int charWidth) {
  std::vector<WordBox> boxes;
  for (const Word &w : u.words) {
    WordBox b;
    b.word = &w;
    if (frameColumns(w.first, w.last, shown, scale, width, &b.x0, &b.x1)) boxes.push_back(b);
  }
  for (size_t i = 1; i < boxes.size(); i++) {
    const bool shortPair = !textFits(boxes[i], charWidth) || !textFits(boxes[i - 1], charWidth);
    boxes[i].row = boxes[i - 1].row == 0 && shortPair ? 1 : 0;
  }
  for (size_t i = 0; i < boxes.size(); i++) {
    WordBox &b = boxes[i];
    // the room: from the end of the box before it in its row to the start of
    // the one after it, but never less than its own box
    int left = 0, right = width - 1;
    for (size_t j = i; j-- > 0;) {
      if (boxes[j].row == b.row) {
        left = boxes[j].x1 + 1;
        break;
      }
    }
    for (size_t j = i + 1; j < boxes.size(); j++) {
      if (boxes[j].row == b.row) {
        right = boxes[j].x0 - 1;
        break;
      }
    }
    left = std::min(left, b.x0 + 1);
    right = std::max(right, b.x1 - 1);
    const int room = right - left + 1 - 2 * textMargin;
    const int length = static_cast<int>(b.word->text.size());
    b.chars = charWidth > 0 ? std::max(0, std::min(length, room / charWidth)) : 0;
    const int textWidth = b.chars * charWidth;
    const int centred = (b.x0 + b.x1 + 1) / 2 - textWidth / 2;
    b.textX = std::max(left + textMargin, std::min(centred, right - textMargin + 1 - textWidth));
  }
  return boxes;
}
