// The input loop: each line from Sreadln goes to the display, and what it
// changed reaches the terminal before the next line is read.

#include "stream.h"

#include "display.h"
#include "header.h"
#include "output.h"
#include "slib.h"

void showStream(FILE *input, int width) {
  char version[VERSION_SIZE];
  if (!readHeader(input, version)) Spanic("failed to read vantro header\n");

  Display display;
  displayStart(&display, width);
  char *line;
  while ((line = Sreadln(input)) != nullptr) {
    displayLine(&display, line);
    outputFlush();  // before the next line is read: the terminal is never behind
    Sfree(line);
  }
  displayEnd(&display);
  outputFlush();
  outputRelease();
}
