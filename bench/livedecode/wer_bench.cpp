// Word errors of a fresh livedecode against a warm one, on the twelve
// recordings of pocketsphinx-testdata whose words are known (the five cards,
// the five librivox readings, goforward.raw and tidigits/dhd.2934z.raw).
//   fresh: each recording decoded by a decoder of its own, as by a new
//          process;
//   warm:  each recording decoded after the other eleven, by one decoder
//          (its processor time that of the last recording).
// A new decoder's cepstral mean starts from the acoustic model's values, so
// a fresh process recognises its first utterance worse.  The ways of
// starting tried, each measured fresh (word errors, processor time of the
// word decoder per second of audio, and the median processor time taken by
// the utterance's end, where a second pass goes):
//   the library's start: the model's means, replaced by the first
//                       utterance's own when it ends (the program before
//                       cold_start.h);
//   a measured mean:    means measured once on other speech of the package
//                       (numbers.raw and something.raw, at their own
//                       level), set at the start as a -cmninit would be;
//   the previous run's: the means left by the previous process, as a state
//                       file would carry them across runs (the first
//                       recording gets those the last one leaves);
//   the model's as 5 s: the model's means counted as 5 s of speech;
// each with the first pass alone, and with the utterance decoded again at
// its end (from the library's start that is the first utterance's own
// mean).  The program starts from the model's means as 5 s and decodes its
// first utterances again (cold_start.h).  Means that are set count as 5 s
// of speech (the library's weight for them).
// All of it at the recordings' own level and 10.5 dB quieter (samples times
// 0.3), since a mean measured on one microphone fits another badly.
// Run by hand: build/plain/bench/livedecode/livedecode_wer_bench [loud|quiet]
#include <fcntl.h>
#include <sphinxbase/cmn.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio_input.h"
#include "bench_common.h"
#include "decoder_setup.h"
#include "stream_output.h"
#include "support/bench.h"
#include "word_decoder.h"

namespace {

const std::string kData = LIVEDECODE_TEST_DATA;

struct Recording {
  std::string path;
  std::vector<std::string> words;  // the reference
  std::vector<short> samples;
};

std::vector<short> samplesOf(const std::string &path, double gain) {
  AudioSource source;
  openAudio(path.c_str(), &source);
  std::vector<short> samples;
  short chunk[4096];
  for (int n; (n = readSamples(&source, chunk, 4096)) > 0;)
    for (int i = 0; i < n; i++) samples.push_back(static_cast<short>(chunk[i] * gain));
  closeAudio(&source);
  return samples;
}

std::vector<Recording> recordings(double gain) {
  std::vector<Recording> all;
  for (const Transcribed &t : transcribedRecordings()) all.push_back({t.path, t.words, samplesOf(t.path, gain)});
  return all;
}

int wordErrors(const std::vector<std::string> &want, const std::vector<std::string> &got) {
  std::vector<int> row(got.size() + 1);
  for (size_t j = 0; j <= got.size(); j++) row[j] = static_cast<int>(j);
  for (size_t i = 1; i <= want.size(); i++) {
    int diagonal = row[0];
    row[0] = static_cast<int>(i);
    for (size_t j = 1; j <= got.size(); j++) {
      const int next = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (want[i - 1] != got[j - 1])});
      diagonal = row[j];
      row[j] = next;
    }
  }
  return row[got.size()];
}

using bench::median;
using bench::threadSeconds;

// How a decoder's mean starts: as the library starts it, or as the program
// does; means set over either.
enum class Start { Library, Program };
constexpr int kCeps = 13;

// One decoder through the given recordings, as the program feeds them:
// 20 ms chunks, each recording's end ending its utterance.
struct Decoding {
  std::vector<std::string> lastWords;  // the final words of the last recording's utterances
  double seconds = 0;                  // processor time of the last recording
  double endSeconds = 0;               // of which its last utterance's end
  std::vector<mfcc_t> meansLeft;       // the cepstral means at the end
};

// means: the means set at the start, if any; again: whether the first
// utterances are decoded again.
Decoding decode(const std::vector<const Recording *> &inputs, Start start, const std::vector<mfcc_t> &means,
                bool again) {
  static const std::string model = LIVEDECODE_MODEL_DIR "/en-us/";
  static const std::string hmm = model + "en-us", lm = model + "en-us.lm.bin", dict = model + "cmudict-en-us.dict";
  const DecoderModels models = {hmm.c_str(), lm.c_str(), dict.c_str(), "", nullptr, 0};
  ps_decoder_t *decoder = startWordDecoder(models);
  cmn_t *cmn = ps_get_feat(decoder)->cmn_struct;
  const int fd = memfd_create("stream", 0);
  StreamOutput output(fd);
  Decoding result;
  off_t lastStart = 0;
  {
    WordStream stream(decoder, &output, nullptr);
    if (start == Start::Library) {
      // A new decoder's means count for nothing once frames are heard.
      cmn->nframe = 0;
      for (int i = 0; i < cmn->veclen; i++) cmn->sum[i] = 0;
    }
    if (!means.empty()) cmn_live_set(cmn, means.data());
    if (!again) stream.coldStart().noSecondPass();
    const int chunk = 20 * kSampleRate / 1000;
    for (const Recording *r : inputs) {
      lastStart = lseek(fd, 0, SEEK_CUR);
      const double began = threadSeconds();
      for (size_t at = 0; at < r->samples.size(); at += chunk)
        stream.feed(&r->samples[at], static_cast<int>(std::min<size_t>(chunk, r->samples.size() - at)));
      const double ending = threadSeconds();
      stream.endUtterance();
      result.seconds = threadSeconds() - began;
      result.endSeconds = threadSeconds() - ending;
    }
  }
  result.meansLeft.resize(kCeps);
  cmn_live_get(cmn, result.meansLeft.data());
  ps_free(decoder);
  // The final line of each utterance in the last recording's part.
  const off_t end = lseek(fd, 0, SEEK_CUR);
  std::string text(static_cast<size_t>(end - lastStart), '\0');
  if (pread(fd, &text[0], text.size(), lastStart) != static_cast<ssize_t>(text.size())) perror("pread");
  close(fd);
  std::istringstream lines(text);
  std::string line, last;
  for (; std::getline(lines, line); last = line)
    if (line == "0" && !last.empty() && last != "0") {
      const std::vector<std::string> words = wordsOf(last);
      result.lastWords.insert(result.lastWords.end(), words.begin() + 1, words.end());
    }
  if (!last.empty() && last != "0") {
    const std::vector<std::string> words = wordsOf(last);
    result.lastWords.insert(result.lastWords.end(), words.begin() + 1, words.end());
  }
  return result;
}

struct Figures {
  int errors = 0;
  int words = 0;
  std::vector<int> perRecording;
  double seconds = 0, audioSeconds = 0;
  std::vector<double> endSeconds;
};

void print(const char *way, const Figures &f) {
  printf("  %-28s %5.1f %% (%2d of %d)   ", way, 100.0 * f.errors / f.words, f.errors, f.words);
  if (f.audioSeconds > 0)
    printf("cpu %.3f s per s of audio, utterance end median %4.0f ms   ", f.seconds / f.audioSeconds,
           1e3 * median(f.endSeconds));
  printf("[");
  for (size_t i = 0; i < f.perRecording.size(); i++) printf(i ? " %d" : "%d", f.perRecording[i]);
  printf("]\n");
}

void add(Figures *f, const Recording &r, const Decoding &d) {
  const int errors = wordErrors(r.words, d.lastWords);
  f->errors += errors;
  f->words += static_cast<int>(r.words.size());
  f->perRecording.push_back(errors);
  f->seconds += d.seconds;
  f->audioSeconds += static_cast<double>(r.samples.size()) / kSampleRate;
  f->endSeconds.push_back(d.endSeconds);
}

void level(const char *name, double gain, const std::vector<mfcc_t> &measured) {
  const std::vector<Recording> all = recordings(gain);
  printf("%s: word errors of the %zu recordings (errors per recording in brackets)\n", name, all.size());
  Figures library, set, carried, weighted, libraryAgain, setAgain, program, warmLibrary, warm;
  std::vector<mfcc_t> left = decode({&all.back()}, Start::Library, {}, false).meansLeft;
  for (const Recording &r : all) {
    add(&library, r, decode({&r}, Start::Library, {}, false));
    add(&set, r, decode({&r}, Start::Library, measured, false));
    const Decoding c = decode({&r}, Start::Library, left, false);
    add(&carried, r, c);
    left = c.meansLeft;
    add(&weighted, r, decode({&r}, Start::Program, {}, false));
    add(&libraryAgain, r, decode({&r}, Start::Library, {}, true));
    add(&setAgain, r, decode({&r}, Start::Library, measured, true));
    add(&program, r, decode({&r}, Start::Program, {}, true));
    std::vector<const Recording *> inputs;
    for (const Recording &other : all)
      if (&other != &r) inputs.push_back(&other);
    inputs.push_back(&r);
    add(&warmLibrary, r, decode(inputs, Start::Library, {}, false));
    add(&warm, r, decode(inputs, Start::Program, {}, true));
  }
  printf(" fresh, first pass only, starting from\n");
  print("the library's start", library);
  print("a measured mean", set);
  print("the previous run's mean", carried);
  print("the model's means as 5 s", weighted);
  printf(" fresh, decoded again, starting from\n");
  print("the library's start", libraryAgain);
  print("a measured mean", setAgain);
  print("the model's means as 5 s", program);
  printf("   (the last is the program)\n warm, after the other recordings, starting from\n");
  print("the library's start", warmLibrary);
  print("the program's", warm);
}

}  // namespace

int main(int argc, char **argv) {
  const std::string which = argc > 1 ? argv[1] : "both";
  setLibraryLog(0);
  // The means of other speech of the package, measured once at its level.
  Recording numbers{kData + "/numbers.raw", {}, samplesOf(kData + "/numbers.raw", 1.0)};
  Recording something{kData + "/something.raw", {}, samplesOf(kData + "/something.raw", 1.0)};
  const std::vector<mfcc_t> measured = decode({&numbers, &something}, Start::Library, {}, false).meansLeft;
  if (which != "quiet") level("at the recordings' own level", 1.0, measured);
  if (which != "loud") level("10.5 dB quieter", 0.3, measured);
  return 0;
}
