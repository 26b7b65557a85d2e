// What the benchmarks share: clocks and the median of repeated figures.
#ifndef SPEECHKIT_TESTS_SUPPORT_BENCH_H
#define SPEECHKIT_TESTS_SUPPORT_BENCH_H

#include <time.h>

#include <algorithm>
#include <vector>

namespace bench {

inline double secondsOf(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// Wall-clock seconds that only go forward.
inline double monotonic() {
  return secondsOf(CLOCK_MONOTONIC);
}

// Processor time (user and system) of this process: other work on a shared
// machine does not count, the system calls it makes do.
inline double processSeconds() {
  return secondsOf(CLOCK_PROCESS_CPUTIME_ID);
}

// Processor time of the calling thread.
inline double threadSeconds() {
  return secondsOf(CLOCK_THREAD_CPUTIME_ID);
}

// The middle value (the upper one of an even count); 0 when there is none.
// Advances next by periodNs and sleeps until then: a steady period, however
// long each round took.
inline void sleepToNextTick(timespec *next, long periodNs) {
  next->tv_nsec += periodNs;
  while (next->tv_nsec >= 1000000000L) {
    next->tv_sec++;
    next->tv_nsec -= 1000000000L;
  }
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, next, nullptr);
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace bench

#endif
