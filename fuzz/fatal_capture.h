// What a library call left behind, for targets that check it: the text that
// it wrote to standard error (its diagnostic, when it ended through the exit
// hook) and, under AddressSanitizer, the exact size of a block that it
// returned.
#ifndef FUZZ_FATAL_CAPTURE_H
#define FUZZ_FATAL_CAPTURE_H

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "exit_trap.h"

#if defined(__SANITIZE_ADDRESS__)
#define FUZZ_HAVE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FUZZ_HAVE_ASAN 1
#endif
#endif
#ifdef FUZZ_HAVE_ASAN
// The size that was asked for when the block was allocated (the sanitizer's
// allocator interface; not every compiler ships its header).
extern "C" size_t __sanitizer_get_allocated_size(const volatile void *block);
#endif

namespace fuzz {

// The diagnostic of the last runCaptured, NUL-terminated (cut at the end of
// the buffer, which no message of the library comes near).
inline char capturedText[4096];

// runTrapped with standard error sent into capturedText.  Returns the exit
// status, or -1 when the body returned.
template <typename Body>
int runCaptured(Body body) {
  FILE *sink = fmemopen(capturedText, sizeof capturedText, "w");
  if (sink == nullptr) abort();
  FILE *screen = stderr;
  stderr = sink;
  const int status = runTrapped(body);
  stderr = screen;
  fflush(sink);
  long length = ftell(sink);
  if (length < 0) length = 0;
  if (length > static_cast<long>(sizeof capturedText) - 1) length = sizeof capturedText - 1;
  capturedText[length] = '\0';
  fclose(sink);
  return status;
}

// runTrapped with standard error gathered whole into message, however long.
// Returns the exit status, or -1 when the body returned.
template <typename Body>
int runCapturedWhole(Body body, std::string &message) {
  char *text = nullptr;
  size_t size = 0;
  FILE *sink = open_memstream(&text, &size);
  if (sink == nullptr) abort();
  FILE *screen = stderr;
  stderr = sink;
  const int status = runTrapped(body);
  stderr = screen;
  fclose(sink);
  message.assign(text, size);
  free(text);
  return status;
}

// True when block is a heap block of exactly size bytes; always true where
// the allocator cannot tell.
inline bool blockSizeIs(const void *block, size_t size) {
#ifdef FUZZ_HAVE_ASAN
  return __sanitizer_get_allocated_size(block) == size;
#else
  (void)block;
  (void)size;
  return true;
#endif
}

}  // namespace fuzz

#endif
