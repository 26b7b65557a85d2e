// What the fuzz targets that check a parser against a model share: check(),
// which names the condition that does not hold (and where) before it
// aborts, and the input read a byte at a time to steer the model.
#ifndef FUZZ_MODEL_CHECK_H
#define FUZZ_MODEL_CHECK_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#define check(condition)                                                        \
  do {                                                                          \
    if (!(condition)) {                                                         \
      fprintf(stderr, "%s:%d: not true: %s\n", __FILE__, __LINE__, #condition); \
      abort();                                                                  \
    }                                                                           \
  } while (0)

namespace fuzz {

// The input's bytes one at a time; zeros once they run out.
class Bytes {
 public:
  Bytes(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  unsigned take() { return at_ < size_ ? data_[at_++] : 0; }
  bool more() const { return at_ < size_; }

 private:
  const uint8_t *data_;
  size_t size_, at_ = 0;
};

}  // namespace fuzz

#endif
