// The lines of an input, each at most a bounded length, read as they come
// (a live recogniser's pipe is read as soon as a line arrives, never in
// whole blocks).  A longer line is read through to its end but not held:
// it is reported as too long, so that no line can take the memory.
#ifndef HYPCONVERT_LINE_READER_H
#define HYPCONVERT_LINE_READER_H

#include <stddef.h>

#include <string>

class LineReader {
 public:
  LineReader(int fd, size_t maxLine) : fd_(fd), maxLine_(maxLine) {}
  // The next line without its newline (the last may have none) in *line;
  // *tooLong when it was longer than maxLine or could not be held, *line
  // then empty.  False at the end of the input, and after a read error
  // (errno says which: error() is then true).
  bool next(std::string *line, bool *tooLong);
  bool error() const { return error_; }

 private:
  bool fill();

  int fd_;
  size_t maxLine_;
  char buffer_[1 << 16];
  size_t at_ = 0, end_ = 0;
  bool eof_ = false, error_ = false;
};

#endif
