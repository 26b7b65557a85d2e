// A repeatable random sequence for the benchmarks' generated input; the
// clocks and medians are the shared ones of the test support.
#ifndef BENCH_SLIB_BENCH_UTIL_H
#define BENCH_SLIB_BENCH_UTIL_H

#include <stdint.h>

#include "support/bench.h"

namespace bench {

// xorshift64 with a fixed seed, so that runs read the same input.
class Random {
 public:
  uint64_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }

 private:
  uint64_t state_ = 0x9e3779b97f4a7c15u;
};

}  // namespace bench

#endif
