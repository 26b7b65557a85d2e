// The hypothesis display: one terminal line per utterance, kept up to date by
// rewriting only what changed, with carriage return, blanks and backspaces.
#ifndef HYPDISPLAY_DISPLAY_H
#define HYPDISPLAY_DISPLAY_H

#include <stddef.h>

// Size of the label buffer in slot 0, terminator included.
#define LABEL_SIZE 32
// Number of word slots at start; the table grows for longer hypotheses.
#define INITIAL_SLOTS 1024

// Everything the display keeps from one input line to the next.
struct Display {
  int width;  // characters across the screen (-width)
  // Slot 0 is the utterance label (a LABEL_SIZE buffer, empty before the
  // first utterance start); slots 1 on hold copies of the words on display,
  // or of words left from a longer hypothesis, or null.
  char **wordSlots;
  int *slotLengths;          // length of each slot's text (0 for an empty slot)
  int slotCount;             // slots in wordSlots and slotLengths
  int nShown;                // fields of the hypothesis on display, field 0 included
  long long utteranceCount;  // utterances begun so far: the current label
  int lineStart;             // slot of the word that begins the current screen line (0: the label)
  int lineLength;            // characters on the current screen line up to the cursor
  int shownLength;           // length of the current screen line after the previous update

  // The words of the hypothesis on display as they came: the bytes of the
  // line that brought them, split in place, from its field 1 to its
  // terminator.  While nShown is 2 or more, its fields show as slots 1 to
  // nShown - 1.  A new line is compared with it in one sweep, so that only
  // the words past the bytes the two have in common are compared one by one.
  char *shownText;
  size_t shownTextLength;
  size_t shownTextCapacity;
};

// Sets up an empty display of the given width.
void displayStart(struct Display *display, int width);

// Shows one update line (without its newline): an utterance start ("0" alone)
// or a whole new hypothesis.  The line's bytes are changed in place (split
// into fields); the caller frees it afterwards.  The
// bytes to write are left pending in the output buffer (output.h).
void displayLine(struct Display *display, char *line);

// At the end of input: frees every slot and leaves the final newline pending.
void displayEnd(struct Display *display);

// Erases oldLength - newLength stale characters at the end of a screen line:
// that many blanks, then as many backspaces (nothing when oldLength is not
// greater).  Returns newLength.
int blankExcess(int oldLength, int newLength);

#endif
