/*
 * Writes each line and its newline in a loop over partial writes; a gone reader or missing
 * descriptor closes the stream quietly.
 */
#include "stream_output.h"

#include <errno.h>
#include <unistd.h>

#include "slib.h"

void StreamOutput::line(const std::string &text) {
  if (closed_) return;
  const std::string bytes = text + "\n";
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n >= 0) {
      done += static_cast<size_t>(n);
    } else if (errno == EPIPE || errno == EBADF) {
      closed_ = 1;
      return;
    } else if (errno != EINTR && errno != EAGAIN) {
      Sperror("standard output");
    }
  }
}
