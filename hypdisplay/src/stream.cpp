// The input loop: each line read goes to the display; what the lines change
// is written before the loop would wait for more input.

#include "stream.h"

#include "block.h"
#include "display.h"
#include "header.h"
#include "output.h"
#include "readln_internal.h"
#include "slib.h"
#include "stop.h"

namespace {

// The input's buffer: large enough that a backlog is read, and its changes
// written, in few calls.  The C library sizes a buffer of its own by the
// file's block size whatever it is asked, so the stream gets this one; it
// serves one stream at a time, and the program reads one.
char inputBuffer[1 << 16];

// Waits for input before the header is complete; false when the time to
// read on after a stop signal is over.
bool waitForHeader(FILE *input) {
  Waited waited;
  while ((waited = waitForInput(fileno(input))) == kStopCame) continue;
  return waited == kInputReady;
}

// The display in use: the one-line display, or the in-place one when the
// options ask for it.
struct Shown {
  Display line;
  Block block;
  bool inplace;
};

void start(Shown *shown, const StreamOptions *o) {
  shown->inplace = o->inplace != nullptr;
  if (shown->inplace)
    blockStart(&shown->block, o->inplace, o->width, o->columns, o->lines, o->terminal, o->utf8);
  else
    displayStart(&shown->line, o->width, o->columns, o->terminal, o->utf8);
}

size_t showLines(Shown *shown, const char *bytes, size_t count) {
  return shown->inplace ? blockLines(&shown->block, bytes, count) : displayLines(&shown->line, bytes, count);
}

void showLine(Shown *shown, const char *line, size_t length, SreadlnRoom *room) {
  if (shown->inplace)
    blockLine(&shown->block, line, length);
  else
    displayLine(&shown->line, line, length, room);
}

void redraw(Shown *shown) {
  if (shown->inplace)
    blockRedraw(&shown->block);
  else
    displayRedraw(&shown->line, 2);
}

void end(Shown *shown) {
  if (shown->inplace)
    blockEnd(&shown->block);
  else
    displayEnd(&shown->line);
}

}  // namespace

void showStream(FILE *input, const StreamOptions *options) {
  setvbuf(input, inputBuffer, _IOFBF, sizeof inputBuffer);
  char version[VERSION_SIZE];
  if (!readHeader(input, version, options->stopSignals ? waitForHeader : nullptr)) {
    if (stopSignal() != 0) return;  // stopped before the header came: nothing to show
    Spanic("failed to read vantro header\n");
  }

  Shown shown;
  start(&shown, options);
  // Lines are read where the input's buffer holds them; one that straddles
  // a refill is gathered here.
  SreadlnRoom room = {nullptr, 0, 0};
  for (;;) {
    // The whole lines that the input's buffer holds are taken there.
    const char *ahead;
    size_t count;
    if (room.length == 0 && SreadlnAhead(input, &ahead, &count) && count > 0)
      SreadlnTake(input, showLines(&shown, ahead, count));
    // The rest: a line that goes on past the buffer, or the end of input.
    const char *line;
    const int length = SreadlnStep(input, &room, &line);
    if (length == -2) {
      // The next read may wait: nothing stays behind meanwhile.
      outputFlush();
      if (options->stopSignals) {
        const Waited waited = waitForInput(fileno(input));
        if (waited == kStopCame && interruptEchoed()) {
          // The interrupt key's echo stands after the last word: the screen
          // line is written again over it.
          redraw(&shown);
          outputFlush();
        }
        if (waited == kStopCame) continue;
        if (waited == kTimeIsUp) break;  // a line begun is dropped
      }
      SreadlnFill(input);
      continue;
    }
    if (length < 0) break;
    showLine(&shown, line, static_cast<size_t>(length), line == room.bytes ? &room : nullptr);
  }
  end(&shown);
  if (room.bytes != nullptr) Sfree(room.bytes);
  outputFlush();
  outputRelease();
}
