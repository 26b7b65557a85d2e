// The library's fatal reporters and the checked wrappers round the system's
// stream, descriptor and heap calls.  Every wrapper either succeeds or ends
// the process with one diagnostic naming the call and its arguments.

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "exit.h"
#include "slib.h"

// Set by Sgetargs to the base name of argv[0]; owned by the caller's argv.
char *SlibCommandName = nullptr;

// Addresses print in full as lowercase hexadecimal.
static unsigned long addressOf(const void *pointer) {
  return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pointer));
}

static void writePrefixed(const char *format, va_list arguments) {
  if (SlibCommandName != nullptr) fprintf(stderr, "%s: ", SlibCommandName);
  vfprintf(stderr, format, arguments);
}

void Spanic(const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  writePrefixed(format, arguments);
  va_end(arguments);
  SlibExit(1);
}

void Sperror(const char *format, ...) {
  // Taken first: writing the message may itself change errno.
  const int error = errno;
  va_list arguments;
  va_start(arguments, format);
  writePrefixed(format, arguments);
  va_end(arguments);
  fprintf(stderr, ": %s\n", strerror(error));
  // An errno of 0 would end a failure with the status of success.
  SlibExit(error != 0 ? error : 1);
}

FILE *Sfopen(const char *path, const char *mode) {
  int error = 0;
  for (int attempt = 0; attempt < 3; attempt++) {
    FILE *stream = fopen(path, mode);
    if (stream != nullptr) return stream;
    error = errno;
    sleep(1);
  }
  errno = error;
  Sperror("Sfopen(\"%s\", \"%s\")", path, mode);
}

int Sfclose(FILE *stream) {
  // The address is taken before fclose; GCC moves the conversion past the
  // call when it analyses the failure path and then warns of a use after free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
  const unsigned long address = addressOf(stream);
  if (fclose(stream) == EOF) Sperror("Sfclose(0x%lx)", address);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  return 0;
}

int Sfread(void *buffer, int size, int count, FILE *stream) {
  // A negative size or count cannot be read; it never reaches fread, whose
  // unsigned arguments would turn it into a huge transfer.
  int got = 0;
  if (size >= 0 && count >= 0) got = static_cast<int>(fread(buffer, size, count, stream));
  if (size < 0 || count < 0 || got != count)
    Spanic("Sfread(%lx, %d, %d, %lx) == %d\n", addressOf(buffer), size, count, addressOf(stream), got);
  return count;
}

int Sfwrite(const void *buffer, int size, int count, FILE *stream) {
  int put = 0;
  if (size >= 0 && count >= 0) put = static_cast<int>(fwrite(buffer, size, count, stream));
  if (size < 0 || count < 0 || put != count)
    Spanic("Sfwrite(%lx, %d, %d, %lx) == %d\n", addressOf(buffer), size, count, addressOf(stream), put);
  return count;
}

int Sfseek(FILE *stream, int offset, int whence) {
  if (fseek(stream, offset, whence) == -1) Sperror("Sfseek(%lx, %d, %d)", addressOf(stream), offset, whence);
  return 0;
}

void *Smalloc(int size) {
  if (size == 0) size = 1;
  void *block = nullptr;
  if (size > 0) {
    block = malloc(static_cast<size_t>(size));
  } else {
    errno = ENOMEM;  // a negative size is a request no allocator can meet
  }
  if (block == nullptr) Sperror("Smalloc(%d) == NULL", size);
  return block;
}

void *Srealloc(void *pointer, int size) {
  // realloc(p, 0) frees p and may return null: the caller's block would be
  // gone and a valid call would look like a failure.  Keep a minimal block.
  void *block = nullptr;
  if (size >= 0) {
    const size_t bytes = size == 0 ? 1 : static_cast<size_t>(size);
    block = pointer == nullptr ? malloc(bytes) : realloc(pointer, bytes);
  }
  if (block == nullptr) Spanic("Srealloc(%lx, %d) == NULL\n", addressOf(pointer), size);
  return block;
}

void Sfree(void *pointer) {
  if (pointer == nullptr) Spanic("Sfree(NULL)\n");
  free(pointer);
}

char *Sstrdup(const char *string) {
  const size_t length = strlen(string);
  char *copy = static_cast<char *>(Smalloc(static_cast<int>(length + 1)));
  memcpy(copy, string, length + 1);
  return copy;
}

int Sopen(const char *path, int flags, int mode) {
  const int fd = open(path, flags, mode);
  if (fd == -1) Sperror("Sopen(\"%s\", 0x%x, 0x%x)", path, flags, mode);
  return fd;
}

int Sclose(int fd) {
  if (close(fd) != 0) Sperror("Sclose(%d)", fd);
  return 0;
}

int Sread(int fd, void *buffer, int size) {
  ssize_t got = -1;
  if (size >= 0) {
    got = read(fd, buffer, static_cast<size_t>(size));
  } else {
    errno = EINVAL;
  }
  if (got == -1) Sperror("Sread(%d, 0x%lx, %d)", fd, addressOf(buffer), size);
  return static_cast<int>(got);
}

int Swrite(int fd, const void *buffer, int size) {
  ssize_t put = -1;
  if (size >= 0) {
    put = write(fd, buffer, static_cast<size_t>(size));
  } else {
    errno = EINVAL;
  }
  if (put == -1) Sperror("Swrite(%d, 0x%lx, %d)", fd, addressOf(buffer), size);
  return static_cast<int>(put);
}
