// The decoder text stream on standard output: every line goes out whole, in
// one write, as soon as it is known.  When the reader has gone (EPIPE), or
// there is no standard output at all, the stream is closed quietly and the
// program winds down.
#ifndef LIVEDECODE_STREAM_OUTPUT_H
#define LIVEDECODE_STREAM_OUTPUT_H

#include <string>

class StreamOutput {
 public:
  explicit StreamOutput(int fd) : fd_(fd) {}

  // Writes text and a newline.  Any other write error is fatal.
  void line(const std::string &text);

  // 1 once the reader has gone; later lines are dropped.
  int closed() const { return closed_; }

 private:
  int fd_;
  int closed_ = 0;
};

#endif
