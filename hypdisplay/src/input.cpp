// Reading the stream with read(2) into one buffer that the displays look
// into: a line that the buffer holds whole is shown where it lies.

#include "input.h"

#include <errno.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include "slib.h"

namespace {

constexpr size_t kBlock = size_t{1} << 16;

}  // namespace

void inputStart(Input *input, int fd) {
  input->fd = fd;
  input->bytes = static_cast<char *>(Smalloc(static_cast<int>(kBlock)));
  input->capacity = kBlock;
  input->start = input->end = 0;
  input->ended = false;
}

InputRead inputRead(Input *input) {
  if (input->ended) return kReadEnd;
  const size_t waiting = inputWaiting(input);
  if (input->start > 0) {
    memmove(input->bytes, input->bytes + input->start, waiting);
    input->start = 0;
    input->end = waiting;
  }
  // A line longer than the buffer: room for one more block of it.
  if (input->capacity - input->end < kBlock / 2) {
    size_t capacity = input->capacity + (input->capacity / 4 > kBlock ? input->capacity / 4 : kBlock);
    if (capacity > INT32_MAX) capacity = INT32_MAX;
    if (capacity - input->end < kBlock / 2) Spanic("too long an input line (%zu bytes)\n", waiting);
    input->bytes = static_cast<char *>(Srealloc(input->bytes, static_cast<int>(capacity)));
    input->capacity = capacity;
  }
  for (;;) {
    const ssize_t got = read(input->fd, input->bytes + input->end, input->capacity - input->end);
    if (got > 0) {
      input->end += static_cast<size_t>(got);
      return kReadSome;
    }
    if (got == 0) {
      input->ended = true;
      return kReadEnd;
    }
    if (errno != EINTR) return kReadFailed;
  }
}

void inputEnd(Input *input) {
  if (input->bytes != nullptr) Sfree(input->bytes);
  input->bytes = nullptr;
  input->capacity = input->start = input->end = 0;
}
