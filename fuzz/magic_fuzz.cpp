// ScheckMagic on arbitrary bytes and an arbitrary magic string, called one to
// four times in a row on the same stream (in memory or a pipe), each answer
// and the stream's position checked against a model written here: with n the
// magic's length and p the bytes read so far,
//   - n = 0, or fewer than n bytes left: the end through Sfread's message
//     for one item of n bytes ("Sfread(<block>, n, 1, <stream>) == 0"),
//     status 1;
//   - the next n bytes equal the magic: null, and p moves on by n;
//   - otherwise a block of exactly n + 1 bytes (when the sanitizer can tell)
//     holding those n bytes and a NUL, and p moves on by n.
// After the last call that returned, the stream is at p: ftell says so on a
// stream in memory, and what is left to read is exactly the bytes after p.
//
// Input: byte 0 holds the stream kind (bit 0: a pipe), whether the command
// name is set (bit 1) and the number of calls less one (bits 2-3); then the
// magic up to the first NUL, then the stream's bytes.  Without a NUL the whole
// rest is the magic and the stream is empty.
//
// A fatal path leaves the magic's block behind: run with -detect_leaks=0:
//   magic_fuzz -detect_leaks=0 -close_fd_mask=3 -max_total_time=300 CORPUS fuzz/corpus/magic
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "fatal_capture.h"
#include "slib.h"

namespace {

char commandName[] = "magiccheck";

// Sfread's message for one item of n bytes of which none was read; the
// address of the block is the library's own, so any is taken.
bool isShortReadMessage(const char *text, size_t n, const FILE *stream) {
  if (SlibCommandName != nullptr) {
    const size_t prefix = strlen(SlibCommandName);
    if (strncmp(text, SlibCommandName, prefix) != 0 || strncmp(text + prefix, ": ", 2) != 0) return false;
    text += prefix + 2;
  }
  unsigned long block = 0;
  int consumed = -1;
  if (sscanf(text, "Sfread(%lx, %*d, 1, %*x) == 0\n%n", &block, &consumed) != 1 || consumed < 0) return false;
  char wanted[128];
  snprintf(wanted, sizeof wanted, "Sfread(%lx, %zu, 1, %lx) == 0\n", block, n,
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(stream)));
  return strcmp(text, wanted) == 0;
}

// A stream over bytes: in memory, or the read end of a pipe that already
// holds them all (the input is far below a pipe's capacity).
FILE *openStream(bool overPipe, const uint8_t *bytes, size_t length, char *memory) {
  if (!overPipe) {
    if (length > 0) memcpy(memory, bytes, length);
    return fmemopen(memory, length, "rb");
  }
  int ends[2];
  if (pipe(ends) != 0) abort();
  if (length > 0 && write(ends[1], bytes, length) != static_cast<ssize_t>(length)) abort();
  close(ends[1]);
  return fdopen(ends[0], "rb");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > 32768) return 0;
  const bool overPipe = (data[0] & 1) != 0;
  SlibCommandName = (data[0] & 2) != 0 ? commandName : nullptr;
  const int calls = 1 + ((data[0] >> 2) & 3);

  const uint8_t *rest = data + 1;
  const size_t restLength = size - 1;
  const uint8_t *nul = static_cast<const uint8_t *>(memchr(rest, 0, restLength));
  const size_t n = nul != nullptr ? static_cast<size_t>(nul - rest) : restLength;
  char *magic = static_cast<char *>(malloc(n + 1));
  memcpy(magic, rest, n);
  magic[n] = '\0';
  const uint8_t *bytes = nul != nullptr ? nul + 1 : rest + restLength;
  const size_t length = static_cast<size_t>(rest + restLength - bytes);

  char *memory = static_cast<char *>(malloc(length + 1));
  static FILE *stream;
  stream = openStream(overPipe, bytes, length, memory);
  if (stream == nullptr) abort();

  size_t p = 0;
  bool ended = false;
  for (int call = 0; call < calls && !ended; call++) {
    static char *found;
    found = reinterpret_cast<char *>(1);
    const int status = fuzz::runCaptured([&] { found = ScheckMagic(stream, magic); });
    if (n == 0 || length - p < n) {
      if (status != 1 || !isShortReadMessage(fuzz::capturedText, n, stream)) abort();
      ended = true;
    } else if (status >= 0) {
      abort();
    } else if (memcmp(bytes + p, magic, n) == 0) {
      if (found != nullptr) abort();
      p += n;
    } else {
      if (found == nullptr || !fuzz::blockSizeIs(found, n + 1)) abort();
      if (memcmp(found, bytes + p, n) != 0 || found[n] != '\0') abort();
      Sfree(found);
      p += n;
    }
  }

  if (!ended) {
    if (!overPipe && ftell(stream) != static_cast<long>(p)) abort();
    for (size_t at = p; at < length; at++)
      if (fgetc(stream) != bytes[at]) abort();
    if (fgetc(stream) != EOF) abort();
  }
  fclose(stream);
  SlibCommandName = nullptr;
  free(memory);
  free(magic);
  return 0;
}
