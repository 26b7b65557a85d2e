// The LNA data of lnascope's benchmarks: utterances of the most frames a
// file may hold (written by the test support's writeFile and lnaBytes).
#ifndef BENCH_LNASCOPE_BENCH_FRAMES_H
#define BENCH_LNASCOPE_BENCH_FRAMES_H

#include <random>
#include <string>
#include <vector>

namespace bench {

const int benchFrames = 4999;

using Frames = std::vector<std::vector<unsigned char>>;

// A recogniser's output: a phone leads for 3 to 14 frames with a byte near
// 0, two to four rivals lie between 10 and 120, one phone in twelve is near
// 254, the rest is 255.
inline Frames peakedFrames(int phones, unsigned seed) {
  std::mt19937 random(seed);
  Frames frames(benchFrames, std::vector<unsigned char>(phones, 255));
  int leader = 0, left = 0;
  std::vector<int> rivals;
  for (auto &frame : frames) {
    if (left-- == 0) {
      leader = static_cast<int>(random() % phones);
      left = 3 + static_cast<int>(random() % 12);
      rivals.assign(2 + random() % 3, 0);
      for (int &r : rivals) r = static_cast<int>(random() % phones);
    }
    for (int p = 0; p < phones; p++)
      if (random() % 12 == 0) frame[p] = 248 + random() % 7;
    for (int r : rivals) frame[r] = 10 + random() % 111;
    frame[leader] = random() % 9;
  }
  return frames;
}

}  // namespace bench

#endif
