// The viewer in the benchmark's own process, started as main starts it, on
// the virtual display; taken down whole at the end, so that the next one
// starts afresh.
#ifndef BENCH_LNASCOPE_BENCH_VIEWER_H
#define BENCH_LNASCOPE_BENCH_VIEWER_H

#include <string>
#include <vector>

class BenchViewer {
 public:
  // args: the command line after the program's name.  keys: the keys'
  // actions too, and the title and readout brought up to date after each
  // redraw, as main has them.
  BenchViewer(const std::vector<std::string> &args, bool keys);
  ~BenchViewer();
  BenchViewer(const BenchViewer &) = delete;
  BenchViewer &operator=(const BenchViewer &) = delete;

  // Handles events until the server has had none for the viewer for a
  // while; the XSync requests of this are not the viewer's.
  void settle();

 private:
  std::vector<std::string> words_;
  std::vector<char *> argv_;
};

#endif
