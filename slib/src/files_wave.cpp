// Whole files into memory, skipping bytes of a stream that may not seek, and
// raw waveform files as float samples with a mirrored window at both ends.

#include <limits.h>
#include <stdint.h>
#include <stdio.h>

#include "slib.h"

static unsigned long addressOf(const void *pointer) {
  return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pointer));
}

// Positions and lengths travel as int (Sfseek, Smalloc, the length
// out-argument); a file that does not fit cannot be loaded.
static int positionAsInt(const char *function, FILE *stream, long position) {
  if (position > INT_MAX) Spanic("%s(0x%lx): file too long: %ld bytes\n", function, addressOf(stream), position);
  return static_cast<int>(position);
}

char *SfreadFile(FILE *stream, int *length) {
  const long start = ftell(stream);
  Sfseek(stream, 0, SEEK_END);  // fatal on a stream that cannot seek
  const int end = positionAsInt("SfreadFile", stream, ftell(stream));
  const int size = end - static_cast<int>(start);
  char *buffer = static_cast<char *>(Smalloc(size));
  Sfseek(stream, static_cast<int>(start), SEEK_SET);
  Sfread(buffer, 1, size, stream);
  if (length != nullptr) *length = size;
  return buffer;
}

char *SfreadFileName(const char *path, int *length) {
  FILE *stream = Sfopen(path, "rb");
  char *buffer = SfreadFile(stream, length);
  Sfclose(stream);
  return buffer;
}

void Sfskip(FILE *stream, int count) {
  char chunk[1024];
  int done = 0;
  while (done < count) {
    const int want = count - done < 1024 ? count - done : 1024;
    const int got = static_cast<int>(fread(chunk, 1, static_cast<size_t>(want), stream));
    done += got;
    if (got != want) Spanic("Sfskip(0x%lx, %d): EOF after %d bytes\n", addressOf(stream), count, done);
  }
}

float *SfreadWave(FILE *stream, int header, int w, int *n) {
  // A negative window would make the array shorter than the samples; a
  // negative header would count samples before the start of the file (up to
  // 2^30 of them, all allocated before the seek to the header fails).
  if (w < 0) Spanic("SfreadWave: negative window length: %d\n", w);
  if (header < 0) Spanic("SfreadWave: negative header length: %d\n", header);
  const int h = w / 2;
  Sfseek(stream, 0, SEEK_END);
  const long end = ftell(stream);
  const long data = end - header;
  if (data < 0) Spanic("SfreadWave: header greater than total file\n");
  if (data % 2 != 0) Spanic("SfreadWave: extra bytes\n");
  const long samples = data / 2;
  if (samples < w) Spanic("SfreadWave: less than one window of samples\n");
  if (samples > INT_MAX - w) Spanic("SfreadWave(0x%lx): file too long: %ld bytes\n", addressOf(stream), end);
  const int count = static_cast<int>(samples);
  const int total = count + w;

  short *wave = Sshort1d(total);
  Sfseek(stream, header, SEEK_SET);
  Sfread(wave + h, 2, count, stream);
  Sfclose(stream);

  // Reflected about the first and the last sample; neither is repeated.
  for (int i = 1; i <= h; i++) wave[h - i] = wave[h + i];
  for (int j = 0; j < w - h; j++) {
    // Only a window of 1 over a single sample reaches before the first
    // sample here; the mirror of the only sample is the sample itself.
    int from = h + count - 2 - j;
    if (from < h) from = h;
    wave[h + count + j] = wave[from];
  }

  float *result = Sfloat1d(total);
  Sshort2float(wave, result, total);
  Sfree(wave);
  *n = count;
  return result;
}
