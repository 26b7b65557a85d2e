/*
 * Runs the viewer's start-up in this process from a built command line, then tears down its
 * widgets, globals and data so another viewer can follow.
 */
#include "bench_viewer.h"

#include <X11/Intrinsic.h>
#include <stdlib.h>
#include <unistd.h>

#include "callbacks.h"
#include "command_line.h"
#include "frame_view.h"
#include "key_actions.h"
#include "plot.h"
#include "snapshot.h"
#include "view_changed.h"
#include "viewer.h"
#include "widgets.h"

BenchViewer::BenchViewer(const std::vector<std::string> &args, bool keys) : words_{"lnascope"} {
  words_.insert(words_.end(), args.begin(), args.end());
  // argv_ points into the strings of words_, so words_ must keep its size from here on; the null
  // entry ends the array.
  for (auto &w : words_) argv_.push_back(&w[0]);
  argv_.push_back(nullptr);
  int argc = static_cast<int>(words_.size());
  // XtAppInitialize may take toolkit options out of argv and lower argc, so procComLine sees only
  // the rest.
  topLevel = XtAppInitialize(&appCon, "LNASCOPE", nullptr, 0, &argc, argv_.data(), fallbackResources, nullptr, 0);
  XtAppAddActions(appCon, viewerActions, XtNumber(viewerActions));
  if (keys) {
    addKeyActions();
    afterRedraw = viewChanged;
  }
  // Resets the view an earlier viewer left.
  frameView = FrameView();
  procComLine(&argc, argv_.data());
  createWidgets();
  settle();
}

BenchViewer::~BenchViewer() {
  XtDestroyWidget(topLevel);
  XtDestroyApplicationContext(appCon);
  appCon = nullptr;
  topLevel = dataLabel = data = readout = nullptr;
  afterRedraw = nullptr;
  for (int i = 0; i < numPhones; i++) free(phones[i]);
  free(phones);
  free(lnaArray[0]);
  free(lnaArray);
}

void BenchViewer::settle() {
  settleViewer();
}
