/*
 * Opens input files without blocking and refuses anything but a regular file. The type is checked
 * with fstat on the open descriptor, so the check and the later reads concern the same file.
 */
#include "regular_file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

const char *const notRegularText = "Not a regular file";

int openRegularDescriptor(const char *path, struct stat *status, const char **problem) {
  // O_NONBLOCK makes the open of a fifo return at once; on a regular file it
  // changes nothing.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *problem = strerror(errno);
    return -1;
  }
  if (fstat(fd, status) != 0) {
    *problem = strerror(errno);
    // Every failure closes the descriptor before returning -1, so the caller holds a descriptor
    // only on success.
    close(fd);
    return -1;
  }
  if (!S_ISREG(status->st_mode)) {
    *problem = notRegularText;
    close(fd);
    return -1;
  }
  return fd;
}

FILE *openRegularFile(const char *path, const char **problem) {
  struct stat status;
  int fd = openRegularDescriptor(path, &status, problem);
  if (fd < 0) return nullptr;
  // On success the stream owns the descriptor: closing the stream closes it too.
  FILE *stream = fdopen(fd, "r");
  if (stream == nullptr) {
    *problem = strerror(errno);
    close(fd);
  }
  return stream;
}
