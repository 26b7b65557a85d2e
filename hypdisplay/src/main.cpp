// hypdisplay: shows the decoder's current best hypothesis of each utterance
// live on a terminal, one screen line per utterance, rewritten in place.
//
// Reads the decoder text stream on standard input: the header line, then one
// line per update.  A line holding only "0" starts an utterance; any other
// line is the whole current hypothesis, its first field not shown.

#include <langinfo.h>
#include <locale.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "slib.h"
#include "stop.h"
#include "stream.h"
#include "terminal.h"

namespace {

// Whether the command line set the width: once Sgetargs has accepted it,
// it holds nothing but "-width" and its values.
bool widthGiven(int argc, char **argv) {
  for (int i = 1; i < argc; i += 2)
    if (strcmp(argv[i], "-width") == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char **argv) {
  // The words' character set is the user's: UTF-8 text is measured in
  // columns, anything else one byte to a column.
  setlocale(LC_CTYPE, "");
  StreamOptions options = {78, 0, {false, false}, strcmp(nl_langinfo(CODESET), "UTF-8") == 0, true};
  // Standard output is unbuffered: the usage listing goes straight out, and
  // the display writes its bytes itself (output.h).
  setvbuf(stdout, nullptr, _IONBF, 0);
  Sgetargs(argc, argv, "-h", "-help", static_cast<char *>(nullptr), "-width", "%d", &options.width,
           "number of characters across the screen", static_cast<char *>(nullptr), static_cast<char *>(nullptr));
  if (isatty(STDOUT_FILENO)) {
    // The terminal's size, asked again at every utterance start: its width
    // unless -width gave one, and its columns, which a word must fit.
    options.terminal = {true, !widthGiven(argc, argv)};
    int columns;
    if (terminalColumns(STDOUT_FILENO, &columns)) {
      options.columns = columns;
      if (options.terminal.follow) options.width = widthOnTerminal(columns);
    }
  }
  watchStopSignals();
  showStream(stdin, &options);
  if (stopSignal() != 0) endByStopSignal();
  return 0;
}
