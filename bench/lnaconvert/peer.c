/* The benchmark's peer: lnaconvert's work on a .npy of float32
 * probabilities (little-endian, C order, frames by classes), written as a
 * plain C program would write it.  It maps the file, takes each float
 * through a 64K-entry table on its top 16 bits (a bucket's byte, or, where
 * a bin edge falls inside the bucket, the byte worked out for the value by
 * floor(-24 ln p)), and does the same checks: every value a probability
 * (-1e-4 to 1 + 1e-4, clamped to 0..1), each frame's sum within 0.05 of 1
 * (the frames that are not are counted and said), utterances of more than
 * 4999 frames split; it writes the same LNA bytes to standard output.
 *   lnaconvert_peer FILE.npy > FILE.lna */
#define _GNU_SOURCE /* memmem */
#include <fcntl.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#define MAX_FRAMES 4999
#define ROUNDING 1e-4
#define EDGE 0xFFFF   /* this bucket holds a bin edge */
#define REFUSE 0xFFFE /* no value of this bucket is a probability */

static uint16_t table[1 << 16];

static float float_of(uint32_t bits) {
  float f;
  memcpy(&f, &bits, sizeof f);
  return f;
}

static int is_probability(double v) {
  return v >= -ROUNDING && v <= 1 + ROUNDING;
}

static int byte_of(double v) {
  double b;
  if (v > 1) v = 1;
  if (!(v > 0)) return 255;
  b = floor(-24.0 * log(v));
  return b < 0 ? 0 : b > 255 ? 255 : (int)b;
}

static void make_table(void) {
  uint32_t top;
  for (top = 0; top < (1u << 16); top++) {
    const float low = float_of(top << 16), high = float_of(top << 16 | 0xFFFF);
    if (!is_probability(low) && !is_probability(high))
      table[top] = REFUSE;
    else if (!is_probability(low) || !is_probability(high) || byte_of(low) != byte_of(high))
      table[top] = EDGE;
    else
      table[top] = (uint16_t)byte_of(low);
  }
}

static void fail(const char *what) {
  fprintf(stderr, "lnaconvert_peer: %s\n", what);
  exit(1);
}

int main(int argc, char **argv) {
  struct stat st;
  const unsigned char *file;
  const char *shape;
  unsigned long long rows, columns, r, c, off = 0;
  size_t header, used = 0;
  static unsigned char out[1 << 16];
  unsigned char *record;
  int fd;
  if (argc != 2) fail("usage: lnaconvert_peer FILE.npy");
  fd = open(argv[1], O_RDONLY);
  if (fd < 0 || fstat(fd, &st) != 0 || st.st_size < 10) fail("cannot read the file");
  file = mmap(NULL, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (file == MAP_FAILED) fail("cannot map the file");
  madvise((void *)file, (size_t)st.st_size, MADV_SEQUENTIAL);
  if (memcmp(file, "\x93NUMPY\x01", 7) != 0) fail("not a NumPy array of version 1");
  header = 10 + (size_t)(file[8] | file[9] << 8);
  shape = memmem(file, header, "'shape': (", 10);
  if (shape == NULL || memmem(file, header, "'<f4'", 5) == NULL || memmem(file, header, "False", 5) == NULL ||
      sscanf(shape + 10, "%llu, %llu)", &rows, &columns) != 2 || columns == 0 || columns > 400 ||
      (unsigned long long)st.st_size - header < rows * columns * 4)
    fail("not float32 frames by classes in C order");
  make_table();
  record = malloc(1 + columns);
  for (r = 0; r < rows; r++) {
    const unsigned char *p = file + header + r * columns * 4;
    double sum = 0;
    record[0] = (r + 1) % MAX_FRAMES == 0 || r + 1 == rows ? 0x80 : 0;
    for (c = 0; c < columns; c++) {
      uint32_t bits;
      float v;
      uint16_t entry;
      memcpy(&bits, p + c * 4, 4);
      v = float_of(bits);
      sum += v;
      entry = table[bits >> 16];
      if (entry == REFUSE || (entry == EDGE && !is_probability(v))) fail("a value is not a probability");
      record[1 + c] = (unsigned char)(entry == EDGE ? byte_of(v < 0 ? 0 : v) : entry);
    }
    if (fabs(sum - 1) > 0.05) off++;
    if (used + 1 + columns > sizeof out) {
      if (fwrite(out, 1, used, stdout) != used) fail("cannot write");
      used = 0;
    }
    memcpy(out + used, record, 1 + columns);
    used += 1 + columns;
  }
  if (fwrite(out, 1, used, stdout) != used || fflush(stdout) != 0) fail("cannot write");
  if (off > 0) fprintf(stderr, "lnaconvert_peer: %llu of %llu frames do not sum to 1\n", off, rows);
  free(record);
  return 0;
}
