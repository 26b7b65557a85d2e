// SfreadFile and SfreadFileName on arbitrary bytes as a file's contents:
// SfreadFile from a stream in memory, a file or a pipe, at a starting
// position taken from the input; SfreadFileName on the file, on a name that
// does not exist and on a name below a plain file.  Every answer is checked
// against a model written here:
//   - a seekable stream at position s of a file of L bytes, s <= L: a block
//     of exactly L - s bytes (when the sanitizer can tell; one byte when
//     L = s) holding the file's bytes from s on, L - s stored through the
//     length pointer when there is one, the stream left open at its end;
//   - a file stream positioned past its end (s > L): the length L - s is
//     negative and Smalloc refuses it (its message, ENOMEM);
//   - a pipe: Sfseek's message for the seek to the end, status ESPIPE;
//   - SfreadFileName of the file: its whole contents, and no descriptor left
//     open; of a name that cannot be opened: three attempts a second apart
//     (counted through sleep, which returns at once here), then Sfopen's
//     message with the system's text and errno as the status (ENOENT,
//     ENOTDIR), again with no descriptor left open.
// Messages are captured from standard error and compared word for word.
//
// Input: byte 0 picks the case (bits 0-2), whether the command name is set
// (bit 3) and whether the length pointer is null (bit 4); bytes 1-2 are the
// starting position (little-endian); the rest is the file.  Every name lies
// in a private temporary folder, made afresh for each input and removed after
// it (so only a run stopped at a finding leaves one behind); the input only
// chooses among the names.
//
// No fatal end here comes after an allocation, so leak detection can stay on:
//   whole_file_fuzz -close_fd_mask=3 -max_total_time=300 CORPUS fuzz/corpus/whole_file
#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "fatal_capture.h"
#include "slib.h"

namespace {

char folder[] = "/tmp/whole-file-fuzz-XXXXXX";
char filePath[sizeof folder + 8];
char missingPath[sizeof folder + 12];
char belowFilePath[sizeof folder + 12];
char commandName[] = "wholecheck";

// Sleeps asked for by the library while a case runs; see sleep below.
thread_local bool countSleeps = false;
thread_local int sleeps = 0;
thread_local unsigned sleptSeconds = 0;

enum Case { inMemory, inFile, inPipe, byName, missingName, nameBelowFile };

// The lowest free descriptor: the same before and after a call that must
// leave no stream open.
int lowestFreeDescriptor() {
  const int fd = open("/dev/null", O_RDONLY);
  if (fd < 0) abort();
  close(fd);
  return fd;
}

void expectText(const char *message) {
  char wanted[512];
  snprintf(wanted, sizeof wanted, "%s%s%s", SlibCommandName != nullptr ? SlibCommandName : "",
           SlibCommandName != nullptr ? ": " : "", message);
  if (strcmp(fuzz::capturedText, wanted) != 0) abort();
}

unsigned long addressOf(const void *pointer) {
  return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pointer));
}

// The folder with the file "data" holding the input's file.
void makeFolder(const uint8_t *bytes, size_t length) {
  snprintf(folder, sizeof folder, "/tmp/whole-file-fuzz-XXXXXX");
  if (mkdtemp(folder) == nullptr) {
    perror("mkdtemp");
    abort();
  }
  snprintf(filePath, sizeof filePath, "%s/data", folder);
  snprintf(missingPath, sizeof missingPath, "%s/missing", folder);
  snprintf(belowFilePath, sizeof belowFilePath, "%s/data/below", folder);
  FILE *out = fopen(filePath, "wb");
  if (out == nullptr || (length > 0 && fwrite(bytes, 1, length, out) != length) || fclose(out) != 0) abort();
}

void removeFolder() {
  remove(filePath);
  remove(folder);
}

// A returned block against the bytes it must hold.
void expectBlock(const char *block, const uint8_t *bytes, size_t length, const int *stored, int storedLength) {
  if (block == nullptr || !fuzz::blockSizeIs(block, length == 0 ? 1 : length)) abort();
  if (length > 0 && memcmp(block, bytes, length) != 0) abort();
  if (stored != nullptr && storedLength != static_cast<int>(length)) abort();
}

}  // namespace

// Sfopen's retries sleep through this: counted, and without the wait, while a
// case runs on this thread; elsewhere (libFuzzer's own threads) a real sleep.
extern "C" unsigned int sleep(unsigned int seconds) {
  if (countSleeps) {
    sleeps++;
    sleptSeconds += seconds;
    return 0;
  }
  struct timespec wanted = {static_cast<time_t>(seconds), 0}, left = {0, 0};
  if (nanosleep(&wanted, &left) == 0) return 0;
  return static_cast<unsigned int>(left.tv_sec + (left.tv_nsec > 0 ? 1 : 0));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3 || size > 65536 + 3) return 0;
  static const Case cases[8] = {inMemory, inFile, inPipe, byName, missingName, nameBelowFile, inMemory, inFile};
  const Case which = cases[data[0] & 7];
  SlibCommandName = (data[0] & 8) != 0 ? commandName : nullptr;
  static int storedLength;
  storedLength = -7;
  int *const lengthOut = (data[0] & 16) != 0 ? nullptr : &storedLength;
  size_t start = static_cast<size_t>(data[1]) | static_cast<size_t>(data[2]) << 8;
  const uint8_t *file = data + 3;
  const size_t length = size - 3;

  static char *block;
  block = nullptr;
  sleeps = 0;
  sleptSeconds = 0;
  makeFolder(file, length);
  const int freeBefore = lowestFreeDescriptor();

  if (which == byName || which == missingName || which == nameBelowFile) {
    const char *path = which == byName ? filePath : which == missingName ? missingPath : belowFilePath;
    countSleeps = true;
    const int status = fuzz::runCaptured([&] { block = SfreadFileName(path, lengthOut); });
    countSleeps = false;
    if (which == byName) {
      if (status >= 0 || sleeps != 0) abort();
      expectBlock(block, file, length, lengthOut, storedLength);
      Sfree(block);
    } else {
      const int error = which == missingName ? ENOENT : ENOTDIR;
      char message[256];
      snprintf(message, sizeof message, "Sfopen(\"%s\", \"rb\"): %s\n", path, strerror(error));
      if (status != error || block != nullptr || sleeps != 3 || sleptSeconds != 3) abort();
      expectText(message);
    }
    if (lowestFreeDescriptor() != freeBefore) abort();
    removeFolder();
    SlibCommandName = nullptr;
    return 0;
  }

  static FILE *stream;
  char *memory = nullptr;
  if (which == inMemory) {
    start %= length + 1;  // a stream in memory cannot be placed past its end
    memory = static_cast<char *>(malloc(length + 1));
    if (length > 0) memcpy(memory, file, length);
    stream = fmemopen(memory, length, "rb");
  } else if (which == inFile) {
    stream = fopen(filePath, "rb");
  } else {
    int ends[2];
    if (pipe(ends) != 0) abort();
    if (length > 0 && write(ends[1], file, length) != static_cast<ssize_t>(length)) abort();
    close(ends[1]);
    stream = fdopen(ends[0], "rb");
    start = 0;
  }
  if (stream == nullptr || (which != inPipe && fseek(stream, static_cast<long>(start), SEEK_SET) != 0)) abort();

  const int status = fuzz::runCaptured([&] { block = SfreadFile(stream, lengthOut); });
  char message[256];
  if (which == inPipe) {
    snprintf(message, sizeof message, "Sfseek(%lx, 0, 2): %s\n", addressOf(stream), strerror(ESPIPE));
    if (status != ESPIPE || block != nullptr) abort();
    expectText(message);
  } else if (start > length) {
    snprintf(message, sizeof message, "Smalloc(%d) == NULL: %s\n", static_cast<int>(length) - static_cast<int>(start),
             strerror(ENOMEM));
    if (status != ENOMEM || block != nullptr) abort();
    expectText(message);
  } else {
    if (status >= 0) abort();
    expectBlock(block, file + start, length - start, lengthOut, storedLength);
    Sfree(block);
    // Left open, at its end.
    if (ftell(stream) != static_cast<long>(length) || fgetc(stream) != EOF || ferror(stream)) abort();
  }
  fclose(stream);
  free(memory);
  if (lowestFreeDescriptor() != freeBefore) abort();
  removeFolder();
  SlibCommandName = nullptr;
  return 0;
}
