/*
 * Reads a widget's current width or height from the toolkit through XtGetValues.
 */
#include "widget_size.h"

#include <X11/StringDefs.h>

namespace {

int dimension(Widget w, const char *resource) {
  // Read as the toolkit's Dimension, then widened to int; stays 0 if not set.
  Dimension size = 0;
  Arg arg;
  XtSetArg(arg, resource, &size);
  XtGetValues(w, &arg, 1);
  return size;
}

}  // namespace

int widgetWidth(Widget w) {
  return dimension(w, XtNwidth);
}

int widgetHeight(Widget w) {
  return dimension(w, XtNheight);
}
