// The viewer started inside the test process with the real drawing, as main
// starts it: toolkit, action table, command line (with a phone-name list of
// the test's own), widget tree.  Torn down again at the end of its scope.
#ifndef LNASCOPE_TESTS_PLOT_VIEWER_H
#define LNASCOPE_TESTS_PLOT_VIEWER_H

// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include <X11/Intrinsic.h>

#include <string>
#include <vector>

#include "plot_model.h"
#include "support/files.h"
#include "support/process.h"
#include "support/text.h"

class PlotViewer {
 public:
  PlotViewer(const std::vector<std::string> &args, const std::string &lna);
  ~PlotViewer();
  PlotViewer(const PlotViewer &) = delete;
  PlotViewer &operator=(const PlotViewer &) = delete;

  // Handles events until the server has none left for the viewer.
  void settle();
  // Rewrites the LNA file.
  void setLna(const std::string &bytes);
  // Gives the plot widget another size (the Form would on a resize).
  void resizePlot(int width, int height);
  // The settings the plot is drawn with now.
  Settings settings() const;
  // The LNA file it was given.
  const std::string &lnaPath() const { return lna_.path(); }

 private:
  TempFile list_;
  TempFile lna_;
  std::vector<std::string> words_;
  std::vector<char *> argv_;
};

#endif
