// The input loop: the whole lines that the input holds go to the display;
// what they change is written before the loop would wait for more input.

#include "stream.h"

#include "in_place_display.h"
#include "header.h"
#include "input.h"
#include "line_display.h"
#include "output.h"
#include "slib.h"
#include "stop.h"

namespace {

// Waits for input before the header is complete; false when the time to
// read on after a stop signal is over.
bool waitForHeader(int fd) {
  Waited waited;
  while ((waited = waitForInput(fd)) == kStopCame) continue;
  return waited == kInputReady;
}

// The display in use: the one-line display, or the in-place one when the
// options ask for it.
struct Shown {
  LineDisplay line;
  InPlaceDisplay block;
  bool inplace;
};

void start(Shown *shown, const StreamOptions *o) {
  shown->inplace = o->inplace != nullptr;
  if (shown->inplace)
    blockStart(&shown->block, o->inplace, o->width, o->columns, o->lines, o->terminal, o->utf8);
  else
    lineDisplayStart(&shown->line, o->width, o->columns, o->terminal, o->utf8);
}

size_t showLines(Shown *shown, const char *bytes, size_t count) {
  return shown->inplace ? blockLines(&shown->block, bytes, count) : lineDisplayLines(&shown->line, bytes, count);
}

void showLine(Shown *shown, const char *line, size_t length) {
  if (shown->inplace)
    blockLine(&shown->block, line, length);
  else
    lineDisplayShow(&shown->line, line, length);
}

void redraw(Shown *shown) {
  if (shown->inplace)
    blockRedraw(&shown->block);
  else
    lineDisplayRedraw(&shown->line, 2);
}

void end(Shown *shown) {
  if (shown->inplace)
    blockEnd(&shown->block);
  else
    lineDisplayEnd(&shown->line);
}

}  // namespace

void showStream(int fd, const StreamOptions *options) {
  Input input;
  inputStart(&input, fd);
  char version[VERSION_SIZE];
  if (!readHeader(&input, version, options->stopSignals ? waitForHeader : nullptr)) {
    inputEnd(&input);
    if (stopSignal() != 0) return;  // stopped before the header came: nothing to show
    Spanic("failed to read vantro header\n");
  }

  Shown shown;
  start(&shown, options);
  for (;;) {
    input.start += showLines(&shown, input.bytes + input.start, inputWaiting(&input));
    if (input.ended) {
      // A last line without a line end is a line.
      if (inputWaiting(&input) > 0) showLine(&shown, input.bytes + input.start, inputWaiting(&input));
      break;
    }
    // The next read may wait: nothing stays behind meanwhile.
    outputFlush();
    if (options->stopSignals) {
      const Waited waited = waitForInput(fd);
      if (waited == kStopCame && interruptEchoed()) {
        // The interrupt key's echo stands after the last word: the screen
        // line is written again over it.
        redraw(&shown);
        outputFlush();
      }
      if (waited == kStopCame) continue;
      if (waited == kTimeIsUp) break;  // a line begun is dropped
    }
    if (inputRead(&input) == kReadFailed) Sperror("Sreadln: read error");
  }
  end(&shown);
  inputEnd(&input);
  outputFlush();
  outputRelease();
}
