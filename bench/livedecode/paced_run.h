// A run of the program's parts paced at real time in this process, as
// the live benchmark's figures see it.
#ifndef LIVEDECODE_BENCH_PACED_RUN_H
#define LIVEDECODE_BENCH_PACED_RUN_H

#include <map>
#include <vector>

#include "decoder_setup.h"

// One published picture, as the benchmark keeps it: the best phone of each
// frame (-1 where nothing is known).
struct Picture {
  double at;
  int utterance;
  bool final;
  std::vector<signed char> best;
};

struct PacedFigures {
  std::vector<double> idle, busy;           // line latencies, phone decoder idle or on a lattice
  std::vector<double> finals;               // the latencies of the utterances' final lines
  std::vector<double> work, finalWork;      // processor time of the word thread per line, per final line
  std::vector<double> lnaDelay;             // utterance end to its lattice picture in place
  double wordSeconds = 0;                   // processor time of the word decoder's thread
  double phoneSeconds = 0;                  // and of the phone decoder's
  double start = 0;                         // when the audio began
  std::map<int, long long> utteranceStart;  // sample at which each utterance's phone audio begins
  std::vector<Picture> pictures;            // in the order written
};

// Feeds the samples at real time, chunk by chunk, as the program does with
// -pace, and times each line from its chunk's arrival.  lnaPath null: words
// alone.
PacedFigures paced(const std::vector<short> &samples, const DecoderModels &models, const char *lnaPath, int everyMs);

// Each frame's delay from its audio: to the first partial picture that
// holds it, to the first picture of any kind, to its pixels.
struct FrameDelays {
  std::vector<double> toPartial, toPicture, toPixels;
};

// Prints the partial pictures' figures; with the times at which the
// window's pixels changed, also each frame's delay to its pixels.
FrameDelays partialFigures(const PacedFigures &figures, const std::vector<double> *changes);

// A figure's line: the count, median, p95 and largest of v.
void printDelays(const char *what, const std::vector<double> &v, const char *unit = "lines");

#endif
