/*
 * Reads newline-ended lines from a descriptor through a fixed buffer: fill() reloads the buffer
 * from read(), and next() scans it for a newline, holding at most maxLine_ bytes of each line and
 * reading the rest through to its end.
 */
#include "line_reader.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <new>

bool LineReader::fill() {
  if (eof_ || error_) return false;
  for (;;) {
    const ssize_t n = read(fd_, buffer_, sizeof buffer_);
    if (n > 0) {
      at_ = 0;
      end_ = static_cast<size_t>(n);
      return true;
    }
    if (n == 0) {
      eof_ = true;
      return false;
    }
    // EINTR retries; any other error sets error_, so every later fill() returns false.
    if (errno != EINTR) {
      error_ = true;
      return false;
    }
  }
}

bool LineReader::next(std::string *line, bool *tooLong) {
  line->clear();
  *tooLong = false;
  bool any = false;  // a byte of this line was read
  for (;;) {
    // An unterminated last line still counts: input "ab" yields "ab" once, then false.
    if (at_ == end_ && !fill()) return any && !error_;
    any = true;
    const char *from = buffer_ + at_;
    const char *newline = static_cast<const char *>(memchr(from, '\n', end_ - at_));
    const size_t n = newline != nullptr ? static_cast<size_t>(newline - from) : end_ - at_;
    if (!*tooLong) {
      if (line->size() + n > maxLine_) {
        *tooLong = true;
      } else {
        try {
          line->append(from, n);
        } catch (const std::bad_alloc &) {
          *tooLong = true;
        }
      }
      // Swapping with an empty string releases the capacity, which clear() would keep.
      if (*tooLong) std::string().swap(*line);
    }
    at_ += n;
    if (newline != nullptr) {
      // Steps past the newline so the next call starts on the following line.
      at_++;
      return true;
    }
  }
}
