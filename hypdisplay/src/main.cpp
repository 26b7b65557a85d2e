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
// it holds nothing but "-inplace", and "-width" with its values.
bool widthGiven(int argc, char **argv) {
  for (int i = 1; i < argc; i += strcmp(argv[i], "-inplace") == 0 ? 1 : 2)
    if (strcmp(argv[i], "-width") == 0) return true;
  return false;
}

// The terminal's controls for -inplace, or null, with one warning, where
// the display cannot keep a block in place: then it shows one line per
// utterance as without the option.
const TerminalControls *inplaceControls(bool terminal) {
  static TerminalControls controls;
  if (!terminal) {
    fprintf(stderr, "%s: -inplace: standard output is not a terminal; showing one line per utterance\n",
            SlibCommandName);
    return nullptr;
  }
  const char *problem;
  if (!terminalControls(nullptr, STDOUT_FILENO, &controls, &problem)) {
    fprintf(stderr, "%s: -inplace: the terminal \"%s\" %s; showing one line per utterance\n", SlibCommandName,
            terminalName(), problem);
    return nullptr;
  }
  return &controls;
}

}  // namespace

int main(int argc, char **argv) {
  // The words' character set is the user's: UTF-8 text is measured in
  // columns, anything else one byte to a column.
  setlocale(LC_CTYPE, "");
  StreamOptions options = {78, 0, {false, false}, strcmp(nl_langinfo(CODESET), "UTF-8") == 0, true, nullptr, 0};
  int inplace = 0;
  // Standard output is unbuffered: the usage listing goes straight out, and
  // the display writes its bytes itself (output.h).
  setvbuf(stdout, nullptr, _IONBF, 0);
  Sgetargs(argc, argv, "-h", "-help", static_cast<char *>(nullptr), "-width", "%d", &options.width,
           "number of characters across the screen", "-inplace", static_cast<char *>(nullptr), &inplace,
           "keep each utterance's lines in place on the terminal", static_cast<char *>(nullptr),
           static_cast<char *>(nullptr));
  const bool terminal = isatty(STDOUT_FILENO);
  if (inplace) options.inplace = inplaceControls(terminal);
  if (terminal) {
    // The terminal's size, asked again at every utterance start: its width
    // unless -width gave one, and its columns, which a word must fit.
    options.terminal = {true, !widthGiven(argc, argv)};
    int columns;
    if (terminalSize(STDOUT_FILENO, &columns, &options.lines)) {
      options.columns = columns;
      if (options.terminal.follow) options.width = widthOnTerminal(columns);
    }
  }
  watchStopSignals();
  showStream(STDIN_FILENO, &options);
  if (stopSignal() != 0) endByStopSignal();
  return 0;
}
