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
  // Lines are read where the input's buffer holds them; one that straddles
  // a refill is gathered here.
  SreadlnRoom room = {nullptr, 0, 0};
  for (;;) {
    const char *line;
    const int length = SreadlnStep(input, &room, &line);
    if (length == -2) {
      // The next read may wait: nothing stays behind meanwhile.
      outputFlush();
      SreadlnFill(input);
      continue;
    }
    if (length < 0) break;
    if (options->followTerminal && terminalResized()) {
      int width;
      if (terminalWidth(STDOUT_FILENO, &width)) displayResize(&display, width);
    }
    displayLine(&display, line, static_cast<size_t>(length), line == room.bytes ? &room : nullptr);
  }
  displayEnd(&display);
  if (room.bytes != nullptr) Sfree(room.bytes);
  outputFlush();
  outputRelease();
}
