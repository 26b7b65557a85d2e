// What Xlib sends to the X server on one connection: every byte handed to the
// connection between start and stop, taken from Xlib's flush hook (it sees
// the output buffer and every block sent beside it), and split into requests.
#ifndef BENCH_LNASCOPE_WIRE_LOG_H
#define BENCH_LNASCOPE_WIRE_LOG_H

#include <X11/Xlib.h>
#include <stddef.h>
#include <string.h>

#include <vector>

struct WireRequest {
  int opcode;
  size_t offset, length;  // within the logged bytes, header included
  size_t header;          // 4, or 8 for a request of the big-requests form
};

class WireLog {
 public:
  explicit WireLog(Display *display);
  // Logs from here on; what Xlib holds unsent is flushed first, unlogged.
  void start();
  // Flushes and stops logging.
  void stop();
  const std::vector<unsigned char> &bytes() const { return bytes_; }
  void take(const char *data, long length) {
    size_t at = bytes_.size();
    bytes_.resize(at + length);
    memcpy(&bytes_[at], data, length);
  }
  std::vector<WireRequest> requests() const;
  // The segments of a PolySegment request (4 shorts each) and its GC.
  static unsigned long gcOf(const std::vector<unsigned char> &bytes, const WireRequest &r);
  static size_t segmentCount(const WireRequest &r);
  static const short *segments(const std::vector<unsigned char> &bytes, const WireRequest &r);

 private:
  Display *display_;
  std::vector<unsigned char> bytes_;
};

const int polySegmentOpcode = 66;

#endif
