// The pending output of the lines read so far.  Standard output stays
// unbuffered in effect: the buffer is written out whenever the next line is
// not already waiting in the input's buffer, so nothing waits in it while
// the decoder is silent.

#include "output.h"

#include "slib.h"

// Null and empty until the first byte.
PendingOutput pendingOutput = {nullptr, 0, 0};

namespace {

// Once the pending bytes reach this size (the buffer is full) they are
// written out even in the middle of a line: a backlog of 64 KiB of input
// changes far fewer bytes, so only a very long line gets there, and then its
// output costs no more memory than this.
constexpr size_t kMaxPending = size_t{1} << 18;

// Makes room for count more bytes (at most kMaxPending), writing out what is
// pending first when the buffer would grow past kMaxPending.
void reserve(size_t count) {
  PendingOutput &out = pendingOutput;
  if (count <= out.capacity - out.length) return;
  if (out.length + count > kMaxPending) outputFlush();
  if (count <= out.capacity - out.length) return;
  size_t capacity = out.capacity == 0 ? 4096 : out.capacity;
  while (capacity < out.length + count) capacity *= 2;
  if (capacity > kMaxPending) capacity = kMaxPending;
  out.bytes = static_cast<char *>(Srealloc(out.bytes, static_cast<int>(capacity)));
  out.capacity = capacity;
}

}  // namespace

void outputBytesSlow(const char *bytes, size_t count) {
  PendingOutput &out = pendingOutput;
  if (count == 0) return;
  if (count > kMaxPending) {  // larger than the whole buffer: straight out
    outputFlush();
    outputWriteAll(bytes, count);
    return;
  }
  reserve(count);
  memcpy(out.bytes + out.length, bytes, count);
  out.length += count;
}

void outputCharSlow(char byte) {
  outputBytesSlow(&byte, 1);
}

namespace {

// Appends count copies of byte.
void outputRepeat(char byte, size_t count) {
  PendingOutput &out = pendingOutput;
  while (count > 0) {
    const size_t run = count < kMaxPending ? count : kMaxPending;
    reserve(run);
    memset(out.bytes + out.length, byte, run);
    out.length += run;
    count -= run;
  }
}

}  // namespace

void outputErase(int count) {
  if (count <= 0) return;
  PendingOutput &out = pendingOutput;
  const size_t k = static_cast<size_t>(count);
  if (2 * k <= out.capacity - out.length) {  // the usual case: both runs fit
    memset(out.bytes + out.length, ' ', k);
    memset(out.bytes + out.length + k, '\b', k);
    out.length += 2 * k;
    return;
  }
  outputRepeat(' ', k);
  outputRepeat('\b', k);
}

void outputWrite(void) {
  PendingOutput &out = pendingOutput;
  outputWriteAll(out.bytes, out.length);
  out.length = 0;
}

void outputRelease(void) {
  PendingOutput &out = pendingOutput;
  if (out.bytes != nullptr) Sfree(out.bytes);
  out = {nullptr, 0, 0};
}
