// The one place where the display's bytes leave the program.

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include "output.h"
#include "slib.h"

void outputWriteAll(const char *bytes, size_t count) {
  while (count > 0) {
    const ssize_t written = write(STDOUT_FILENO, bytes, count);
    if (written > 0) {
      bytes += written;
      count -= static_cast<size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A terminal left in non-blocking mode by another program: wait until
      // it takes bytes again rather than lose the update.
      struct pollfd ready = {STDOUT_FILENO, POLLOUT, 0};
      if (poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
    }
    if (written == 0) errno = EIO;
    Sperror("write to standard output");
  }
}
