/*
 * Drives a tmux server of its own through sh. The constructor starts one session whose pane runs
 * the command, writes its exit status to a file and signals the wait-for channel done. The other
 * methods capture the pane, type into it, resize it, read the cursor or wait on that channel, each
 * building its command with tmux() and running it with shell(). The destructor kills the server.
 */
#include "support/tmux_pane.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/text.h"

TmuxPane::TmuxPane(const std::string &command, int columns, int rows) {
  static int panes = 0;
  // The per-process counter keeps panes of one process apart; the second pane of process 42 gets
  // speechkit-test-42-2.
  socket_ = "speechkit-test-" + std::to_string(getpid()) + "-" + std::to_string(++panes);
  // The status file is written before done is signalled, so wait() reads it only once it exists;
  // sleep 60 keeps the pane open for capture.
  const std::string inPane = "trap : INT; " + command + "; echo $? > " + shellQuoted(folder_.path("status")) + "; " +
                             tmux() + " wait-for -S done; sleep 60";
  int status = 0;
  shell(tmux() + " new-session -d -s pane -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " +
            shellQuoted(inPane) + " 2>&1",
        &status);
  if (status != 0) throw std::runtime_error("tmux new-session failed");
}

TmuxPane::~TmuxPane() {
  shell(tmux() + " kill-server 2>/dev/null");
}

std::vector<std::string> TmuxPane::capture() const {
  // -S - starts the capture at the oldest history line, which brings in the scrollback.
  std::vector<std::string> lines = linesOf(shell(tmux() + " capture-pane -p -S - -t pane"));
  for (std::string &line : lines)
    while (!line.empty() && line.back() == ' ') line.pop_back();
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::vector<std::string> TmuxPane::waitFor(const std::vector<std::string> &expected) const {
  std::vector<std::string> shown;
  // 250 tries 20 ms apart make the roughly five seconds.
  for (int attempt = 0; attempt < 250; attempt++) {
    shown = capture();
    if (shown == expected) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return shown;
}

void TmuxPane::resize(int columns) const {
  shell(tmux() + " resize-window -t pane -x " + std::to_string(columns));
  for (int attempt = 0; attempt < 250; attempt++) {
    // Polls the width tmux reports until it equals the width asked for.
    if (atoi(shell(tmux() + " display-message -p -t pane '#{pane_width}'").c_str()) == columns) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void TmuxPane::keys(const std::string &names) const {
  // names is not quoted, so several space-separated key names reach tmux as separate arguments.
  shell(tmux() + " send-keys -t pane " + names);
}

std::pair<int, int> TmuxPane::cursor() const {
  int x = -1, y = -1;
  // x and y stay -1 when the output does not parse.
  sscanf(shell(tmux() + " display-message -p -t pane '#{cursor_x} #{cursor_y}'").c_str(), "%d %d", &x, &y);
  return {x, y};
}

int TmuxPane::wait(int seconds) const {
  int status = 0;
  // timeout exits nonzero when the time runs out, which gives -1.
  shell("timeout " + std::to_string(seconds) + " " + tmux() + " wait-for done", &status);
  if (status != 0) return -1;
  return atoi(readFile(folder_.path("status")).c_str());
}

// The socket lives in the pane's own folder (TMUX_TMPDIR), which goes with
// it.
std::string TmuxPane::tmux() const {
  return "env -u TMUX TMUX_TMPDIR=" + shellQuoted(folder_.path()) + " tmux -u -L " + shellQuoted(socket_) +
         " -f /dev/null";
}

std::string TmuxPane::shell(const std::string &command, int *status) {
  std::string out;
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  const int wstatus = pclose(pipe);
  // A command ended by a signal yields -1. When popen fails, status is left unchanged and the
  // output is empty.
  if (status != nullptr) *status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return out;
}
