// What livedecode's benchmarks share: the recordings of
// pocketsphinx-testdata, the models and quantiles (the clocks and file
// reading are the test support's).
#ifndef LIVEDECODE_BENCH_COMMON_H
#define LIVEDECODE_BENCH_COMMON_H

#include <time.h>

#include <string>
#include <vector>

#include "decoder_setup.h"
#include "support/bench.h"
#include "support/files.h"

// The 14 recordings of pocketsphinx-testdata, names under its data folder.
extern const char *const kRecordings[14];

constexpr int kFrameSamples = 160;   // 10 ms
constexpr int kWindowSamples = 410;  // a frame's audio reaches this far past its start

using bench::monotonic;
using bench::processSeconds;
using bench::threadSeconds;
// The q-quantile (0..1) of v, one of its values; 0 when v is empty.
double quantile(std::vector<double> v, double q);

void writeSamples(const std::string &path, const std::vector<short> &samples);

// The samples of a recording (a name under the data folder): a WAV file's
// data chunk, or a headerless file.
std::vector<short> samplesOf(const char *name);
// The recordings, a second of silence after each.
std::vector<short> joinedRecordings();

// The default models, with further word-decoder settings (may be null).
DecoderModels benchModels(const char *decoderOptions);

// The 1-minute load average.
double loadAverage();

// A null-ended argument vector pointing into words.
std::vector<char *> argvOf(std::vector<std::string> &words);
// Processor time (user and system, all threads) of one run of livedecode
// with args, its standard output thrown away; fatal when it fails.
double programSeconds(const std::vector<std::string> &args);

#endif
