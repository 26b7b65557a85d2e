/*
 * Keeps the readout label in step with the plot. readoutAction records whether and where the
 * pointer is in the plot, and every update rebuilds the text from that point and from the frames
 * the last redraw showed. The label is set only when the text changes.
 */
#include "readout.h"

#include <X11/StringDefs.h>
#include <X11/Xaw/Form.h>
#include <X11/Xaw/Label.h>

#include <algorithm>
#include <string>

#include "readout_text.h"
#include "viewer.h"
#include "widget_size.h"
#include "word_reader.h"

namespace {

// and one more for the word under the pointer
const int readoutLines = 4;

bool inside = false;  // the pointer is in the plot, at (pointerX, pointerY)
int pointerX = 0, pointerY = 0;
// Reading the label back lets a move within a cell that reads the same send nothing.
void setText(const std::string &text) {
  String shown = nullptr;
  XtVaGetValues(readout, XtNlabel, &shown, nullptr);
  if (shown != nullptr && text == shown) return;
  XtVaSetValues(readout, XtNlabel, text.c_str(), nullptr);
}

// What the last redraw drew under the pointer.
std::string textUnderPointer() {
  if (!inside || shownRange.count == 0) return "";
  // Columns are shared out over the larger of the time scale and the frame count, so a live view
  // with fewer frames than its scale maps its right part past the last frame.
  const int shownFrame = frameAtColumn(pointerX, std::max(shownScale, shownRange.count), widgetWidth(data));
  if (shownFrame >= shownRange.count) return "";  // right of the frames of a live view
  const int frame = shownRange.first + shownFrame;
  const int phone = phoneAtRow(pointerY, numPhones, widgetHeight(data));
  const unsigned char *bytes = lnaArray[frame];
  // The best phone has the smallest byte, which is the highest probability; on a tie the lower
  // phone index wins.
  int best = 0;
  for (int p = 1; p < numPhones; p++) {
    if (bytes[p] < bytes[best]) best = p;
  }
  std::string text = readoutText(frame, frameMs, phones[phone], bytes[phone], phones[best], bytes[best]);
  if (wordStrip != nullptr) {
    const WordUtterance *u = wordsShown();
    const Word *word = u != nullptr ? wordAtFrame(*u, frame) : nullptr;
    text += "\n" + wordReadoutText(word, u != nullptr && u->described && !u->final);
  }
  return text;
}

}  // namespace

Widget createReadout(Widget column, Widget above) {
  Arg args[4];
  XtSetArg(args[0], XtNfromVert, above);
  XtSetArg(args[1], XtNlabel, "");
  // The label keeps its size whatever it says, so that the column around
  // it never changes.
  XtSetArg(args[2], XtNresize, False);
  Widget label = XtCreateManagedWidget("readout", labelWidgetClass, column, args, 3);
  XFontStruct *font = nullptr;
  Dimension internalHeight = 0;
  XtVaGetValues(label, XtNfont, &font, XtNinternalHeight, &internalHeight, nullptr);
  if (font != nullptr) {
    // With ascent 11, descent 3 and a word file, that is 5 lines of 14 pixels, plus twice an
    // internal height of 2: 74 pixels.
    const int lineHeight = font->max_bounds.ascent + font->max_bounds.descent;
    const int lines = readoutLines + (wordFile != nullptr ? 1 : 0);
    XtVaSetValues(label, XtNheight, lines * lineHeight + 2 * internalHeight, nullptr);
  }
  return label;
}

void readoutAction(Widget, XEvent *event, String *, Cardinal *) {
  switch (event->type) {
    case MotionNotify:
      inside = true;
      pointerX = event->xmotion.x;
      pointerY = event->xmotion.y;
      break;
    case EnterNotify:
      inside = true;
      pointerX = event->xcrossing.x;
      pointerY = event->xcrossing.y;
      break;
    case LeaveNotify:
      inside = false;
      break;
    // Other events leave the text as it is.
    default:
      return;
  }
  setText(textUnderPointer());
}

void refreshReadout() {
  setText(textUnderPointer());
}

// The position is the last one seen, also after the pointer has left.
bool pointerInPlot(int *x, int *y) {
  *x = pointerX;
  *y = pointerY;
  return inside;
}

void blankReadout(bool blank) {
  if (blank) {
    setText("");
  } else {
    refreshReadout();
  }
}
