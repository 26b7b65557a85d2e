// The input loop: each line read goes to the display; what the lines change
// is written before the loop would wait for more input.

#include "stream.h"

#include <unistd.h>

#include "display.h"
#include "header.h"
#include "output.h"
#include "readln_internal.h"
#include "slib.h"
#include "terminal.h"

namespace {

// The input's buffer: large enough that a backlog is read, and its changes
// written, in few calls.  The C library sizes a buffer of its own by the
// file's block size whatever it is asked, so the stream gets this one; it
// serves one stream at a time, and the program reads one.
char inputBuffer[1 << 16];

}  // namespace

void showStream(FILE *input, const StreamOptions *options) {
  setvbuf(input, inputBuffer, _IOFBF, sizeof inputBuffer);
  char version[VERSION_SIZE];
  if (!readHeader(input, version)) Spanic("failed to read vantro header\n");

  Display display;
  displayStart(&display, options->width, options->utf8);
  for (;;) {
    SplitLine *buffer = displayInput(&display);
    const int length = SreadlnInto(input, &buffer->bytes, &buffer->capacity);
    if (length < 0) break;
    if (options->followTerminal && terminalResized()) {
      int width;
      if (terminalWidth(STDOUT_FILENO, &width)) displayResize(&display, width);
    }
    displayLine(&display, length);
    if (!SreadlnWaiting(input)) outputFlush();  // the next read may wait: nothing stays behind
  }
  displayEnd(&display);
  outputFlush();
  outputRelease();
}
