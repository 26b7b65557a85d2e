/*
 * Builds a command line of "lnascope", the test's arguments, then -ortho_file and -lna_file naming
 * two temporary files, and hands it to startViewerInProcess; the destructor calls
 * stopViewerInProcess. settings() reads the plot widget's current size and the viewer's globals
 * into a Settings value.
 */
#include "plot_viewer.h"

#include <X11/IntrinsicP.h>
#include <X11/StringDefs.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "callbacks.h"
#include "command_line.h"
#include "in_process_viewer.h"
#include "plot.h"
#include "viewer.h"
#include "widgets.h"
#include "x_session.h"

PlotViewer::PlotViewer(const std::vector<std::string> &args, const std::string &lna)
    : list_(listFor(args)), lna_(lna), words_{"lnascope"} {
  words_.insert(words_.end(), args.begin(), args.end());
  words_.insert(words_.end(), {"-ortho_file", list_.path(), "-lna_file", lna_.path()});
  // argv_ holds pointers into the strings of words_, so words_ must not grow or change while the
  // viewer may still read its argv.
  for (auto &w : words_) argv_.push_back(&w[0]);
  argv_.push_back(nullptr);
  int argc = static_cast<int>(words_.size());
  startViewerInProcess(argc, argv_.data());
}

PlotViewer::~PlotViewer() {
  stopViewerInProcess();
}

void PlotViewer::settle() {
  settleViewer();
}

void PlotViewer::setLna(const std::string &bytes) {
  FILE *file = fopen(lna_.path().c_str(), "wb");
  fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
}

void PlotViewer::resizePlot(int width, int height) {
  // The current border width is read first, so XtResizeWidget changes only the width and height.
  Dimension border = 0;
  XtVaGetValues(data, XtNborderWidth, &border, nullptr);
  XtResizeWidget(data, width, height, border);
  settle();
}

Settings PlotViewer::settings() const {
  Settings s;
  Dimension width = 0, height = 0;
  XtVaGetValues(data, XtNwidth, &width, XtNheight, &height, nullptr);
  s.phones = numPhones;
  s.width = width;
  s.height = height;
  s.logDomain = logDomain != 0;
  s.drawSeg = drawSeg != 0;
  s.colour = colour != 0;
  return s;
}
