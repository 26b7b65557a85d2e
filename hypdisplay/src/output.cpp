// The pending output of one input line.  Standard output stays unbuffered in
// effect: the buffer is written out before the next input line is read, so
// nothing waits in it while the decoder is silent.

#include "output.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include "slib.h"

namespace {

// Once the pending bytes reach this size they are written out even in the
// middle of a line: only a line of megabytes gets there, and the buffer's size
// stays an int for Srealloc.
constexpr size_t kMaxPending = size_t{1} << 24;

// The one pending buffer, owned here; null until the first byte.
char *pending = nullptr;
size_t pendingLength = 0;
size_t pendingCapacity = 0;

void writeAll(const char *bytes, size_t count) {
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

// Makes room for count more bytes, writing out what is pending when the
// buffer is at its largest.
void reserve(size_t count) {
  if (pendingLength + count <= pendingCapacity) return;
  if (pendingLength + count > kMaxPending) {
    outputFlush();
    if (count > kMaxPending) return;  // the caller writes such a run itself
  }
  if (pendingLength + count <= pendingCapacity) return;
  size_t capacity = pendingCapacity == 0 ? 4096 : pendingCapacity;
  while (capacity < pendingLength + count) capacity *= 2;
  if (capacity > kMaxPending) capacity = kMaxPending;
  pending = static_cast<char *>(Srealloc(pending, static_cast<int>(capacity)));
  pendingCapacity = capacity;
}

}  // namespace

void outputBytes(const char *bytes, size_t count) {
  reserve(count);
  if (count > pendingCapacity - pendingLength) {
    writeAll(bytes, count);  // larger than the whole buffer: straight out
    return;
  }
  memcpy(pending + pendingLength, bytes, count);
  pendingLength += count;
}

void outputString(const char *text) {
  outputBytes(text, strlen(text));
}

void outputChar(char byte) {
  if (pendingLength == pendingCapacity) reserve(1);
  pending[pendingLength++] = byte;
}

void outputRepeat(char byte, int count) {
  while (count > 0) {
    size_t run = static_cast<size_t>(count);
    if (run > kMaxPending) run = kMaxPending;
    reserve(run);
    memset(pending + pendingLength, byte, run);
    pendingLength += run;
    count -= static_cast<int>(run);
  }
}

void outputFlush(void) {
  if (pendingLength == 0) return;
  writeAll(pending, pendingLength);
  pendingLength = 0;
}

void outputRelease(void) {
  if (pending != nullptr) Sfree(pending);
  pending = nullptr;
  pendingLength = pendingCapacity = 0;
}
