// The pixels of lnascope -watch on a virtual display: starts Xvfb (on a
// display it picks itself) and the viewer on an LNA file, then reads the
// viewer's window back every few milliseconds through shared memory and
// notes the time of every change.  For the benchmark's end-to-end figure:
// from a frame's audio to its pixels.
#ifndef BENCH_LIVEDECODE_PIXEL_WATCH_H
#define BENCH_LIVEDECODE_PIXEL_WATCH_H

#include <sys/types.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/xvfb.h"

class PixelWatch {
 public:
  PixelWatch() = default;
  ~PixelWatch();
  PixelWatch(const PixelWatch &) = delete;
  PixelWatch &operator=(const PixelWatch &) = delete;

  // Starts the display, the viewer (lnascope -watch on lnaFile with the
  // given phone list and any further options, its window of the given
  // geometry, or its default size when geometry is null) and, unless
  // readWindow is false (a caller that reads the window its own way), the
  // reading.  Returns false, with a message on standard error, when any of
  // them cannot be had.
  bool start(const std::string &lnascope, const std::string &phoneList, const std::string &lnaFile,
             const char *geometry = "480x300", const std::vector<std::string> &viewerOptions = {},
             bool readWindow = true);
  // Stops reading and ends the viewer and the display.
  void stop();
  // CLOCK_MONOTONIC seconds of each change of the window's pixels, in order.
  const std::vector<double> &changes() const { return changes_; }
  // How often the window was read, per second.
  double readsPerSecond() const { return readsPerSecond_; }
  // The display's name (":N") and the viewer's top-level window.
  const std::string &display() const { return display_; }
  unsigned long window() const { return window_; }

 private:
  void poll(unsigned long window);

  Xvfb xvfb_;
  pid_t viewer_ = -1;
  std::string display_;
  unsigned long window_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread reader_;
  std::vector<double> changes_;
  double readsPerSecond_ = 0;
};

#endif
