// What the library's benchmarks share: processor time, a repeatable random
// sequence for generated input, and the median of repeated timings.
#ifndef BENCH_SLIB_BENCH_UTIL_H
#define BENCH_SLIB_BENCH_UTIL_H

#include <stdint.h>
#include <time.h>

#include <algorithm>
#include <vector>

namespace bench {

// Processor time (user and system) of this process: other work on a shared
// machine does not count, the reading system calls do.
inline double now() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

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

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace bench

#endif
