// SfreadWave on arbitrary bytes as a waveform file, with a header length and
// a window length taken from the input, read from a stream in memory, from a
// real file, or from a pipe (which cannot seek).  Every answer is checked
// against a model of the format written here:
//   - the file is `header` bytes of anything, then 16-bit samples in the
//     host's byte order up to the end;
//   - the checks in their order: a negative window, a negative header, no
//     seek, a header longer than the file, an odd number of bytes after it,
//     fewer samples than the window; each ends in its own message and status
//     (captured from standard error and compared word for word);
//   - otherwise n is stored, the array is a block of exactly n + w floats
//     (when the sanitizer can tell), element k is sample h - k before the
//     samples (h = w / 2), sample k - h among them and sample n - 2 - j after
//     them (j = k - h - n), each sample exactly as a float; a window of 1 over
//     a single sample repeats that sample;
//   - the stream it was given is closed on success (its descriptor is gone)
//     and open after a fatal end.
//
// Input: byte 0 picks the stream (bits 0-1: 0 and 3 memory, 1 a file, 2 a
// pipe) and whether the command name is set (bit 2); bytes 1-4 are the header
// length and bytes 5-6 the window length, little-endian two's complement; the
// rest is the file.  The file is an unnamed temporary one (tmpfile), so a
// run leaves nothing behind, even when it stops at a finding.
//
// Every check comes before the reader allocates, so a fatal end leaves no
// block behind and leak detection can stay on.  The library's diagnostics are
// captured; -close_fd_mask=3 quiets the rest:
//   wave_fuzz -close_fd_mask=3 -max_total_time=300 CORPUS fuzz/corpus/wave
#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "fatal_capture.h"
#include "slib.h"

namespace {

char commandName[] = "wavecheck";

// The sample at byte offset `at`, in the host's byte order.
int sampleAt(const uint8_t *bytes, size_t at) {
  const uint16_t one = 1;
  const bool littleEndian = *reinterpret_cast<const uint8_t *>(&one) == 1;
  const unsigned lo = littleEndian ? bytes[at] : bytes[at + 1];
  const unsigned hi = littleEndian ? bytes[at + 1] : bytes[at];
  const int value = static_cast<int>(hi << 8 | lo);
  return value >= 32768 ? value - 65536 : value;
}

long signedField(const uint8_t *bytes, int width) {
  unsigned long value = 0;
  for (int i = width - 1; i >= 0; i--) value = value << 8 | bytes[i];
  const unsigned long top = 1UL << (8 * width - 1);
  return value >= top ? static_cast<long>(value) - static_cast<long>(2 * top) : static_cast<long>(value);
}

bool descriptorOpen(int fd) {
  return fcntl(fd, F_GETFD) != -1;
}

// The message a fatal end must have written, with the command name's prefix.
void expectText(const char *message) {
  char wanted[512];
  snprintf(wanted, sizeof wanted, "%s%s%s", SlibCommandName != nullptr ? SlibCommandName : "",
           SlibCommandName != nullptr ? ": " : "", message);
  if (strcmp(fuzz::capturedText, wanted) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 7) return 0;
  const int kind = data[0] & 3;
  SlibCommandName = (data[0] & 4) != 0 ? commandName : nullptr;
  const long header = signedField(data + 1, 4);
  const long w = signedField(data + 5, 2);
  const uint8_t *file = data + 7;
  const long fileLength = static_cast<long>(size - 7);

  static FILE *stream;
  static char *memory;
  int fd = -1;
  memory = nullptr;
  if (kind == 1) {
    stream = tmpfile();
    if (stream == nullptr || fwrite(file, 1, fileLength, stream) != static_cast<size_t>(fileLength) ||
        fseek(stream, 0, SEEK_SET) != 0)
      abort();
    fd = fileno(stream);
  } else if (kind == 2) {
    int ends[2];
    if (pipe(ends) != 0) abort();
    close(ends[1]);
    stream = fdopen(ends[0], "rb");
    if (stream == nullptr) abort();
    fd = ends[0];
  } else {
    memory = static_cast<char *>(malloc(fileLength + 1));
    if (fileLength > 0) memcpy(memory, file, fileLength);
    stream = fmemopen(memory, fileLength, "rb");
    if (stream == nullptr) abort();
  }

  static float *wave;
  static int n;
  wave = nullptr;
  n = -7;
  const int status =
      fuzz::runCaptured([&] { wave = SfreadWave(stream, static_cast<int>(header), static_cast<int>(w), &n); });

  // The model's verdict, in the reader's order of checks.
  char message[128] = "";
  int wantedStatus = 1;
  const long dataLength = fileLength - header;
  if (w < 0) {
    snprintf(message, sizeof message, "SfreadWave: negative window length: %ld\n", w);
  } else if (header < 0) {
    snprintf(message, sizeof message, "SfreadWave: negative header length: %ld\n", header);
  } else if (kind == 2) {
    snprintf(message, sizeof message, "Sfseek(%lx, 0, 2): %s\n",
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(stream)), strerror(ESPIPE));
    wantedStatus = ESPIPE;
  } else if (dataLength < 0) {
    snprintf(message, sizeof message, "SfreadWave: header greater than total file\n");
  } else if (dataLength % 2 != 0) {
    snprintf(message, sizeof message, "SfreadWave: extra bytes\n");
  } else if (dataLength / 2 < w) {
    snprintf(message, sizeof message, "SfreadWave: less than one window of samples\n");
  }

  if (message[0] != '\0') {
    if (status < 0 || wave != nullptr) abort();
    if (status != wantedStatus) abort();
    expectText(message);
    if (fd >= 0 && !descriptorOpen(fd)) abort();
    fclose(stream);
  } else {
    if (status >= 0 || wave == nullptr) abort();
    const long samples = dataLength / 2;
    const long h = w / 2;
    const long total = samples + w;
    if (n != samples) abort();
    if (!fuzz::blockSizeIs(wave, total == 0 ? 1 : static_cast<size_t>(total) * sizeof(float))) abort();
    for (long k = 0; k < total; k++) {
      long from;
      if (k < h) {
        from = h - k;
      } else if (k < h + samples) {
        from = k - h;
      } else {
        from = samples - 2 - (k - h - samples);
        if (from < 0) from = 0;  // one sample, a window of 1: its own mirror
      }
      if (wave[k] != static_cast<float>(sampleAt(file, header + 2 * from))) abort();
    }
    if (fd >= 0 && descriptorOpen(fd)) abort();
    Sfree(wave);
  }
  SlibCommandName = nullptr;
  free(memory);
  return 0;
}
