// A real terminal for the tests: one tmux server of the test's own (its own
// socket in a scratch folder, no configuration file) with one pane running a
// shell command.  When the command ends its exit status is kept and the pane
// stays open, so that its screen can still be read.
#ifndef SPEECHKIT_TESTS_SUPPORT_TMUX_PANE_H
#define SPEECHKIT_TESTS_SUPPORT_TMUX_PANE_H

#include <string>
#include <utility>
#include <vector>

#include "support/files.h"

class TmuxPane {
 public:
  // Starts command (sh) in a pane of columns x rows.  The pane's shell
  // outlives an interrupt key (its trap); the command does not.  Throws
  // std::runtime_error when tmux does not start.
  TmuxPane(const std::string &command, int columns, int rows);
  ~TmuxPane();
  TmuxPane(const TmuxPane &) = delete;
  TmuxPane &operator=(const TmuxPane &) = delete;

  // The pane's lines, scrollback included, trailing blanks and empty lines
  // dropped.
  std::vector<std::string> capture() const;

  // Polls the pane until it shows expected (or about five seconds have
  // passed); returns what it showed last.
  std::vector<std::string> waitFor(const std::vector<std::string> &expected) const;

  // Makes the window columns wide; returns once the pane has that width.
  void resize(int columns) const;

  // Types keys into the pane (tmux key names, such as C-c).
  void keys(const std::string &names) const;

  // Cursor column and row in the visible pane.
  std::pair<int, int> cursor() const;

  // Waits (up to seconds) for the command to end; returns its exit status,
  // -1 when it did not end.
  int wait(int seconds = 20) const;

 private:
  std::string tmux() const;
  // Runs a shell command; returns its standard output, and its exit status
  // through status.
  static std::string shell(const std::string &command, int *status = nullptr);

  ScratchFolder folder_;  // the socket and the command's status
  std::string socket_;
};

#endif
