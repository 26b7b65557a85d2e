// Fuzzes the check that livedecode makes of an existing file before it
// writes LNA records over it, on arbitrary file bytes read in pieces of
// varying size.  A model here decides on the whole bytes at once: taken
// when empty, or whole 41-byte records whose flag bytes are 0x00 or 0x80
// with the last flagged, or unflagged records each with its probabilities
// 255 but for at most one 0 (a partial picture); anything else refused with
// a message that says what the file holds or what its records lack.  A file
// taken is read to its end; the reader never reads past it.
//   lna_target_fuzz -max_total_time=600 CORPUS fuzz/corpus/lna_target
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "lna_targets.h"

namespace {

constexpr size_t kRecord = 41;

struct Input {
  const uint8_t *data;
  size_t size;
  size_t at;
  size_t piece;  // the most a read returns, as a pipe or a slow disk might
};

size_t readPiece(void *context, char *buffer, size_t count) {
  Input *input = static_cast<Input *>(context);
  size_t n = 0;
  // A short read is not the end: the reader is asked again until the count
  // or the end of the input.
  while (n < count && input->at < input->size) {
    size_t part = count - n;
    if (part > input->piece) part = input->piece;
    if (part > input->size - input->at) part = input->size - input->at;
    memcpy(buffer + n, input->data + input->at, part);
    input->at += part;
    n += part;
  }
  return n;
}

bool taken(const uint8_t *d, size_t n) {
  if (n == 0) return true;
  if (n % kRecord != 0) return false;
  bool partial = true;
  for (size_t at = 0; at < n; at += kRecord) {
    if (d[at] != 0x00 && d[at] != 0x80) return false;
    int zeros = 0, others = 0;
    for (size_t i = 1; i < kRecord; i++) {
      zeros += d[at + i] == 0;
      others += d[at + i] != 0 && d[at + i] != 255;
    }
    partial = partial && d[at] == 0 && zeros <= 1 && others == 0;
  }
  return d[n - kRecord] == 0x80 || partial;
}

}  // namespace

#define check(condition)                                              \
  do {                                                                \
    if (!(condition)) {                                               \
      fprintf(stderr, "lna_target_fuzz: not true: %s\n", #condition); \
      abort();                                                        \
    }                                                                 \
  } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The first byte chooses the size of the reads; the rest is the file.
  if (size == 0) return 0;
  Input input = {data + 1, size - 1, 0, static_cast<size_t>(data[0] % 64) + 1};
  const std::string problem = lnaRecordsProblem(readPiece, &input);
  check(input.at <= input.size);
  const bool want = taken(input.data, input.size);
  check(problem.empty() == want);
  if (want) check(input.at == input.size);
  if (!want)
    check(problem.compare(0, 6, "holds ") == 0 || problem.compare(0, 33, "is not LNA records of 40 phones (") == 0);
  return 0;
}
