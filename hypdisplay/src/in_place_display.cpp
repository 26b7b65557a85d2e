// The in-place display.  Each line's words are taken in their shown form and
// compared with those on the screen; the layout of the words from the first
// change on is worked out again, piece by piece (row, column), and written
// from where the word before the change ends: appended at the cursor, or
// after moving up to that screen line and clearing everything below it.

#include "in_place_display.h"

#include <limits.h>
#include <string.h>
#include <unistd.h>

#include "input.h"
#include "output.h"
#include "slib.h"
#include "words.h"

namespace {

// The size of a block of count items of size bytes, growing by doubling
// from at least 64 items; fatal when it exceeds what an allocation can hold.
int grownSize(size_t count, size_t size, size_t current) {
  size_t capacity = current < 64 ? 64 : current;
  while (capacity < count) capacity *= 2;
  if (capacity * size > INT_MAX) capacity = count;
  if (capacity * size > INT_MAX) Spanic("too long a hypothesis for the display (%zu words or bytes)\n", count);
  return static_cast<int>(capacity);
}

void reserveText(BlockText *t, size_t bytes) {
  if (bytes <= t->capacity) return;
  const int capacity = grownSize(bytes, 1, t->capacity);
  t->bytes = static_cast<char *>(Srealloc(t->bytes, capacity));
  t->capacity = static_cast<size_t>(capacity);
}

void reserveWords(BlockText *t, size_t count) {
  if (count <= static_cast<size_t>(t->wordCapacity)) return;
  const int capacity = grownSize(count, sizeof(BlockWord), static_cast<size_t>(t->wordCapacity));
  t->words = static_cast<BlockWord *>(Srealloc(t->words, capacity * static_cast<int>(sizeof(BlockWord))));
  t->wordCapacity = capacity;
}

// Appends a piece to the layout.
void addPiece(InPlaceDisplay *b, BlockPiece piece) {
  if (b->pieceCount == b->pieceCapacity) {
    const int capacity =
        grownSize(static_cast<size_t>(b->pieceCount) + 1, sizeof(BlockPiece), static_cast<size_t>(b->pieceCapacity));
    b->pieces = static_cast<BlockPiece *>(Srealloc(b->pieces, capacity * static_cast<int>(sizeof(BlockPiece))));
    b->pieceCapacity = capacity;
  }
  b->pieces[b->pieceCount++] = piece;
}

void releaseText(BlockText *t) {
  if (t->bytes != nullptr) Sfree(t->bytes);
  if (t->words != nullptr) Sfree(t->words);
  *t = BlockText{};
}

// The widths of the current utterance's screen lines, from the width and the
// terminal: a screen line never reaches the terminal's edge, where the
// terminal would wrap it by itself.
void setGeometry(InPlaceDisplay *b) {
  if (b->columns <= 0) b->columns = 80;
  if (b->lines <= 0) b->lines = 24;
  b->rowWidth = b->width < 0 || b->width > b->columns ? b->columns : b->width;
  b->pieceColumns = b->rowWidth >= 2 ? b->rowWidth - 1 : (b->columns > 2 ? b->columns - 1 : 1);
}

// Reads the words of a hypothesis (the bytes after field 0) into next, in
// their shown form.
void readWords(InPlaceDisplay *b, const char *w, size_t length) {
  BlockText *t = &b->next;
  reserveText(t, length);  // a shown form is never longer than the word
  t->length = 0;
  t->count = 0;
  for (size_t at = 0;;) {
    while (at < length && isSeparator(w[at])) at++;
    if (at == length) break;
    const size_t start = at;
    bool plain = true;  // printable ASCII: shown as it is, a column a byte
    for (; at < length && !isSeparator(w[at]); at++) {
      const unsigned char c = static_cast<unsigned char>(w[at]);
      plain = plain && c >= 0x20 && c < 0x7f;
    }
    if (t->count == t->wordCapacity) reserveWords(t, static_cast<size_t>(t->count) + 1);
    char *shown = t->bytes + t->length;
    size_t bytes = at - start;
    int columns = static_cast<int>(bytes);
    if (plain) {
      memcpy(shown, w + start, bytes);
    } else {
      bytes = showWord(w + start, at - start, shown, b->utf8);
      columns = wordColumns(shown, bytes, b->utf8);
    }
    t->words[t->count++] = {static_cast<uint32_t>(t->length), static_cast<uint32_t>(bytes), columns, 0};
    t->length += bytes;
  }
}

inline bool sameWord(const BlockText *a, const BlockText *b, int i) {
  const BlockWord &x = a->words[i], &y = b->words[i];
  return x.bytes == y.bytes && memcmp(a->bytes + x.start, b->bytes + y.start, x.bytes) == 0;
}

// Where word i of the shown hypothesis ends (the label for -1): its last
// piece's row and the column after it.
void endOfWord(const InPlaceDisplay *b, int i, int *row, int *column) {
  if (i < 0) {
    *row = 0;
    *column = b->labelLength;
    return;
  }
  const int last = (i + 1 < b->shown.count ? b->shown.words[i + 1].firstPiece : b->pieceCount) - 1;
  *row = b->pieces[last].row;
  *column = b->pieces[last].column + b->pieces[last].columns;
}

// Lays out the words of the shown hypothesis from word first on, as pieces
// from pieceCount on, after the place (row, column) where the word before
// ends: a word goes on the screen line, a blank after what is there, while
// the line stays narrower than the row width; else it begins the next screen
// line, in pieces when it is wider than a piece may be.
void layOut(InPlaceDisplay *b, int first, int row, int column) {
  BlockText *t = &b->shown;
  for (int i = first; i < t->count; i++) {
    BlockWord &word = t->words[i];
    word.firstPiece = b->pieceCount;
    if (static_cast<long long>(column) + 1 + word.columns < b->rowWidth) {
      addPiece(b, {word.start, word.bytes, word.columns, row, column + 1});
      column += 1 + word.columns;
    } else if (word.columns <= b->pieceColumns) {
      addPiece(b, {word.start, word.bytes, word.columns, ++row, 0});
      column = word.columns;
    } else {
      for (uint32_t at = 0; at < word.bytes;) {
        int columns;
        const size_t take = fitColumns(t->bytes + word.start + at, word.bytes - at, b->utf8, b->pieceColumns, &columns);
        addPiece(b, {word.start + at, static_cast<uint32_t>(take), columns, ++row, 0});
        column = columns;
        at += static_cast<uint32_t>(take);
      }
    }
  }
}

// Writes the pieces from index from up to index to, the cursor being at the
// end of the one before (or of the label): a blank before a piece on the
// same screen line, a newline before one that begins the next.
void writePieces(InPlaceDisplay *b, int from, int to) {
  const char *text = b->shown.bytes;
  for (int p = from; p < to; p++) {
    const BlockPiece &piece = b->pieces[p];
    if (piece.row > b->row) {
      outputChar('\n');
      b->row++;
      b->column = 0;
    }
    for (; b->column < piece.column; b->column++) outputChar(' ');
    outputBytes(text + piece.start, piece.bytes);
    b->column += piece.columns;
  }
  if (b->row > b->deepestRow) b->deepestRow = b->row;
}

// The first piece, before piece end, that lies on the given screen line.
int firstPieceOnRow(const InPlaceDisplay *b, int row, int end) {
  while (end > 0 && b->pieces[end - 1].row == row) end--;
  return end;
}

// The first piece on the given screen line or below it.
int firstPieceFrom(const InPlaceDisplay *b, int row) {
  int low = 0, high = b->pieceCount;
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (b->pieces[middle].row < row)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

// Moves the cursor up to the given screen line of the block and to its
// start.
void moveUpTo(InPlaceDisplay *b, int row) {
  const int up = b->row - row;
  if (up > 0) {
    const TerminalControls &c = b->controls;
    if (c.upBy == nullptr ||
        (c.up != nullptr && static_cast<long long>(strlen(c.up)) * up <= controlLength(c.upBy, up))) {
      for (int i = 0; i < up; i++) outputControl(c.up);
    } else {
      outputControlBy(c.upBy, up);
    }
  }
  outputControl(b->controls.carriageReturn);
  b->row = row;
  b->column = 0;
}

// From the start of a screen line, goes to the given column, where the
// piece before piece end ends: by writing the screen line's beginning again
// (the label and the pieces before end), or by moving right where that
// takes fewer bytes.
void moveRight(InPlaceDisplay *b, int column, int end) {
  if (column == 0) return;
  const int first = firstPieceOnRow(b, b->row, end);
  size_t bytes = b->row == 0 ? static_cast<size_t>(b->labelLength) : 0;
  for (int p = first; p < end; p++) bytes += b->pieces[p].bytes + (b->pieces[p].column > 0 ? 1 : 0);
  const char *right = b->controls.rightBy;
  if (right != nullptr && static_cast<size_t>(controlLength(right, column)) < bytes) {
    outputControlBy(right, column);
    b->column = column;
    return;
  }
  if (b->row == 0) {
    outputBytes(b->label, static_cast<size_t>(b->labelLength));
    b->column = b->labelLength;
  }
  writePieces(b, first, end);
}

void swapTexts(InPlaceDisplay *b) {
  const BlockText t = b->shown;
  b->shown = b->next;
  b->next = t;
}

// Whether the terminal, asked at a change, has become narrower than the
// block's layout: it may then have wrapped the block's screen lines itself,
// and where they stand is no longer known.  Takes the new size for the rest
// of the utterance when so; its lines in any case.
bool narrowed(InPlaceDisplay *b) {
  int columns, lines = b->lines;
  if (!b->terminal.ask || !terminalSize(STDOUT_FILENO, &columns, &lines)) return false;
  b->lines = lines;
  if (columns >= b->columns) return false;
  b->columns = columns;
  if (b->terminal.follow) b->width = widthOnTerminal(columns);
  setGeometry(b);
  return true;
}

// Writes the whole block afresh from the cursor, at the start of a cleared
// screen line: the label and the hypothesis that shown holds, laid out anew.
void writeWholeBlock(InPlaceDisplay *b) {
  b->row = b->deepestRow = 0;
  b->pieceCount = 0;
  outputBytes(b->label, static_cast<size_t>(b->labelLength));
  b->column = b->labelLength;
  layOut(b, 0, 0, b->labelLength);
  writePieces(b, 0, b->pieceCount);
}

// Begins the block again on a new screen line below the cursor, with
// everything below cleared; what the old block left above stays as the
// terminal shows it.
void startBlockBelow(InPlaceDisplay *b) {
  outputChar('\n');
  outputControl(b->controls.clearBelow);
  writeWholeBlock(b);
}

// Shows the hypothesis that next holds.
void showNext(InPlaceDisplay *b) {
  const BlockText *old = &b->shown, *now = &b->next;
  int same = 0;
  while (same < old->count && same < now->count && sameWord(old, now, same)) same++;
  if (same == old->count && same == now->count) return;  // shown alike: nothing changes
  if (narrowed(b)) {
    swapTexts(b);
    startBlockBelow(b);
    return;
  }

  // The words before the change keep their pieces; where the last of them
  // ends, the change begins.
  const bool appended = same == old->count;
  const int firstPiece = appended ? b->pieceCount : old->words[same].firstPiece;
  int row, column;
  endOfWord(b, same - 1, &row, &column);
  for (int i = 0; i < same; i++) b->next.words[i].firstPiece = old->words[i].firstPiece;
  swapTexts(b);
  b->pieceCount = firstPiece;
  layOut(b, same, row, column);
  b->shownAny = true;
  if (appended) {
    writePieces(b, firstPiece, b->pieceCount);
    return;
  }

  // The screen lines from deepestRow - (lines - 1) on are still on the
  // screen, within reach of the cursor; those above have scrolled away.
  const int top = b->deepestRow - (b->lines - 1) > 0 ? b->deepestRow - (b->lines - 1) : 0;
  if (row >= top) {
    moveUpTo(b, row);
    moveRight(b, column, firstPiece);
    outputControl(b->controls.clearBelow);
    writePieces(b, firstPiece, b->pieceCount);
    return;
  }
  // The change lies out of reach: the top screen line within reach is
  // rewritten as the new layout has it, and what follows; when the new
  // layout does not reach that far down, the whole block begins again there.
  moveUpTo(b, top);
  outputControl(b->controls.clearBelow);
  const int lastRow = b->pieceCount > 0 ? b->pieces[b->pieceCount - 1].row : 0;
  if (lastRow >= top) {
    writePieces(b, firstPieceFrom(b, top), b->pieceCount);
    return;
  }
  writeWholeBlock(b);
}

void startUtterance(InPlaceDisplay *b) {
  if (b->utteranceCount != 0 || b->shownAny) outputChar('\n');
  b->utteranceCount++;
  // A resize applies from here on: the screen lines of an utterance keep
  // one width.
  if (b->terminal.ask && terminalSize(STDOUT_FILENO, &b->columns, &b->lines) && b->terminal.follow)
    b->width = widthOnTerminal(b->columns);
  setGeometry(b);
  char digits[LABEL_SIZE];
  int first = LABEL_SIZE;
  for (unsigned long long n = static_cast<unsigned long long>(b->utteranceCount); n != 0; n /= 10)
    digits[--first] = static_cast<char>('0' + n % 10);
  b->labelLength = LABEL_SIZE - first;
  memcpy(b->label, digits + first, static_cast<size_t>(b->labelLength));
  outputBytes(b->label, static_cast<size_t>(b->labelLength));
  b->shownAny = true;
  b->shown.count = 0;
  b->shown.length = 0;
  b->lastLength = 0;  // no words, as shown
  b->pieceCount = 0;
  b->row = b->deepestRow = 0;
  b->column = b->labelLength;
}

}  // namespace

void blockStart(InPlaceDisplay *b, const TerminalControls *controls, int width, int columns, int lines, TerminalSize terminal,
                bool utf8) {
  *b = InPlaceDisplay{};
  b->controls = *controls;
  b->utf8 = utf8;
  b->terminal = terminal;
  b->width = width;
  b->columns = columns;
  b->lines = lines;
  setGeometry(b);
}

void blockLine(InPlaceDisplay *b, const char *line, size_t length) {
  // A carriage return that ends the line belongs to a CRLF line ending.
  if (length > 0 && line[length - 1] == '\r') length--;
  int fields;
  bool start;
  const size_t at = afterField0(line, length, &fields, &start);
  if (start) {
    startUtterance(b);
    return;
  }
  // Recognisers repeat their hypothesis with every frame: most lines are
  // the last one again.
  const size_t words = length - at;
  if (words == b->lastLength && (words == 0 || memcmp(line + at, b->lastLine, words) == 0)) return;
  if (words > b->lastCapacity) {
    const int capacity = grownSize(words, 1, b->lastCapacity);
    if (b->lastLine != nullptr) Sfree(b->lastLine);
    b->lastLine = static_cast<char *>(Smalloc(capacity));
    b->lastCapacity = static_cast<size_t>(capacity);
  }
  if (words > 0) memcpy(b->lastLine, line + at, words);
  b->lastLength = words;
  readWords(b, line + at, words);
  showNext(b);
}

size_t blockLines(InPlaceDisplay *b, const char *bytes, size_t count) {
  return forEachLine(bytes, count, [b](const char *line, size_t length) { blockLine(b, line, length); });
}

void blockRedraw(InPlaceDisplay *b) {
  if (!b->shownAny) return;
  outputControl(b->controls.carriageReturn);
  b->column = 0;
  if (b->row == 0) {
    outputBytes(b->label, static_cast<size_t>(b->labelLength));
    b->column = b->labelLength;
  }
  writePieces(b, firstPieceOnRow(b, b->row, b->pieceCount), b->pieceCount);
  outputControl(b->controls.clearLine);
}

void blockEnd(InPlaceDisplay *b) {
  releaseText(&b->shown);
  releaseText(&b->next);
  if (b->lastLine != nullptr) Sfree(b->lastLine);
  b->lastLine = nullptr;
  b->lastLength = b->lastCapacity = 0;
  if (b->pieces != nullptr) Sfree(b->pieces);
  b->pieces = nullptr;
  b->pieceCount = b->pieceCapacity = 0;
  outputChar('\n');
}
