// Fuzzes livedecode's audio header reader.  The input's first byte says
// whether the input is a regular file (a WAV data size of 0 is believed) or
// a pipe; the rest is the input.  Every outcome is checked:
//   - accepted: nothing to say about what it holds; headerless input keeps
//     the bytes it looked at (its first 12 or fewer) and its length is
//     unknown; a WAV file's samples follow its header;
//   - refused: a description, and "cut short" only when the input ended
//     inside the header, all of it read.
//   wave_header_fuzz -close_fd_mask=3 -max_total_time=600 CORPUS fuzz/corpus/wave_header
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "wave_header.h"

namespace {

struct Input {
  const uint8_t *data;
  size_t size;
  size_t at;
};

size_t readPiece(void *context, char *buffer, size_t count) {
  Input *input = static_cast<Input *>(context);
  const size_t left = input->size - input->at;
  const size_t n = count < left ? count : left;
  memcpy(buffer, input->data + input->at, n);
  input->at += n;
  return n;
}

}  // namespace

// A broken expectation names itself, then aborts (a finding).
#define check(condition)                                               \
  do {                                                                 \
    if (!(condition)) {                                                \
      fprintf(stderr, "wave_header_fuzz: not true: %s\n", #condition); \
      abort();                                                         \
    }                                                                  \
  } while (0)

namespace {}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const int regular = data[0] & 1;
  Input input = {data + 1, size - 1, 0};
  const AudioHeader header = readAudioHeader(readPiece, &input, regular);
  check(input.at <= input.size);
  const bool riff = input.size >= 4 && memcmp(input.data, "RIFF", 4) == 0;
  if (header.accepted) {
    check(header.holds.empty() && !header.cutShort);
    if (!riff) {
      check(header.sampleBytes == -1);
      check(header.pending.size() == (input.size < 12 ? input.size : 12));
      check(memcmp(header.pending.data(), input.data, header.pending.size()) == 0);
    } else {
      check(header.pending.empty());
      check(header.sampleBytes >= -1 && header.sampleBytes <= 0xFFFFFFFELL);
      check(input.at >= 44);  // RIFF, WAVE, a format chunk and a data chunk header
    }
  } else {
    check(!header.holds.empty());
    check(header.cutShort == (header.holds == "a WAV header that is cut short"));
    if (header.cutShort) check(input.at == input.size);
  }
  return 0;
}
