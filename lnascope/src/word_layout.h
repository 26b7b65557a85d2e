// Where the word strip puts each word, worked out without X from the plot's
// own frame -> column rule (frame_view.h), so that a zoom or a scroll moves
// the words with the frames above them.
//
// The strip has two rows of word boxes.  A word's box runs from the column
// where its first frame's band starts to the one where its last frame's band
// ends, cut to the frames shown.  Words go in the upper row; a word goes in
// the lower one when its neighbour before it is in the upper row and either
// of the two is too narrow for its text, so that short neighbours alternate.
// A word's text is centred on its box and cut to the room it has in its row:
// its box, widened to the next boxes of the same row when its neighbours
// went to the other row.
#ifndef LNASCOPE_WORD_LAYOUT_H
#define LNASCOPE_WORD_LAYOUT_H

#include <string>
#include <vector>

#include "frame_view.h"
#include "word_file.h"

struct WordBox {
  const Word *word = nullptr;
  int x0 = 0, x1 = 0;  // the columns of its first frame's band start and its last frame's band end
  int row = 0;         // 0 upper, 1 lower
  int textX = 0;       // where its text starts
  int chars = 0;       // and how many characters of it are shown
};

// The columns of frames first to last (of the utterance, from 0) in a plot
// `width` pixels wide that shows the frames `shown` with `scale` frames to
// its width; false when none of them is shown.
bool frameColumns(int first, int last, FrameRange shown, int scale, int width, int *x0, int *x1);

// The boxes of the words of `u` over the frames shown, for text of
// charWidth pixels a character.
std::vector<WordBox> layOutWords(const WordUtterance &u, FrameRange shown, int scale, int width, int charWidth);

#endif
