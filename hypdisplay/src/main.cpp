// hypdisplay: shows the decoder's current best hypothesis of each utterance
// live on a terminal, one screen line per utterance, rewritten in place.
//
// Reads the decoder text stream on standard input: the header line, then one
// line per update.  A line holding only "0" starts an utterance; any other
// line is the whole current hypothesis, its first field not shown.

#include <stdio.h>

#include "slib.h"
#include "stream.h"

int main(int argc, char **argv) {
  int width = 78;
  // Standard output is unbuffered: the usage listing goes straight out, and
  // the display writes each update's bytes itself in one write (output.h).
  setvbuf(stdout, nullptr, _IONBF, 0);
  Sgetargs(argc, argv, "-h", "-help", static_cast<char *>(nullptr), "-width", "%d", &width,
           "number of characters across the screen", static_cast<char *>(nullptr), static_cast<char *>(nullptr));
  showStream(stdin, width);
  return 0;
}
