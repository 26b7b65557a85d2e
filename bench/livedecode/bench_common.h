// What livedecode's benchmarks share: the recordings of
// pocketsphinx-testdata, the models and quantiles (the clocks and file
// reading are the test support's).
#ifndef LIVEDECODE_BENCH_COMMON_H
#define LIVEDECODE_BENCH_COMMON_H

#include <sys/types.h>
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

// A recording of the test data with its reference words.
struct Transcribed {
  std::string path;
  std::vector<std::string> words;
};
// The 12 recordings that come with their words: those of the cards' and the
// librivox readings' transcription files ("<s> words </s> (id)" a line),
// goforward.raw and the tidigits number (their words are in their names).
std::vector<Transcribed> transcribedRecordings();
// A text's words, without the sentence marks <s> and </s>.
std::vector<std::string> wordsOf(const std::string &text);

// The default models, with further word-decoder settings (may be null).
DecoderModels benchModels(const char *decoderOptions);

// The 1-minute load average.
double loadAverage();

// A null-ended argument vector pointing into words.
std::vector<char *> argvOf(std::vector<std::string> &words);
// Processor time (user and system, all threads) of one run of livedecode
// with args, its standard output thrown away; fatal when it fails.
double programSeconds(const std::vector<std::string> &args);

// Starts the program words[0] with words as its arguments, its standard
// input from in and output to out where they are not -1.
pid_t spawn(const std::vector<std::string> &words, int in, int out);

// Runs livedecode with args piped into hypdisplay (its output thrown away)
// as people run them, through a relay that notes when the stream's first
// bytes come (the start of paced audio); returns that time (monotonic), -1
// when nothing came, once both have ended.
double pipeIntoHypdisplay(const std::vector<std::string> &livedecode);

#endif
