// Where livedecode puts its final words, against a forced alignment of the
// known words of the twelve referenced recordings of pocketsphinx-testdata
// (the five cards, the five librivox readings, goforward.raw and
// tidigits/dhd.2934z.raw).  The alignment: pocketsphinx with a grammar of
// exactly the reference's words, over the whole recording, no speech
// detection.  livedecode runs as people run it, with -lna_all and -word_all,
// in two ways:
//   one run each: every recording in a process of its own, so every
//                 utterance is a first one (decoded twice, cold_start.h);
//   one stream:   the twelve recordings as the inputs of one process.
// For every word recognised right (the recognised words and the reference
// lined up by edit distance) both boundaries are compared: the word's place
// in the input is the "from" of its utterance's comment line plus its begin
// (and its duration); every recording is padded to whole frames, so that
// the stream's frames are its frames too.  Printed per way: the boundaries'
// distance from the alignment (median, p90, mean signed), the words'
// confidences (median of the right ones and of the wrong ones), and the CTM
// and LNA utterance counts, which must be equal.  WORD_ALIGN_DETAIL=1 in the
// environment prints every right word's alignment and distances too.
// Run by hand: build/plain/bench/livedecode/livedecode_word_align_bench
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio_input.h"
#include "bench_common.h"
#include "decoder_setup.h"
#include "phone_set.h"
#include "word_file.h"

namespace {

const std::string kModels = LIVEDECODE_MODEL_DIR "/en-us/";

struct Word {
  std::string text;
  double begin, end;  // seconds in the input
  double confidence;
};

struct Recording {
  std::string path;
  std::vector<std::string> words;  // the reference
  std::vector<short> samples;      // padded with silence to whole frames
  std::vector<Word> aligned;       // the forced alignment, seconds in the recording
};

std::vector<short> samplesOf(const std::string &path) {
  AudioSource source;
  openAudio(path.c_str(), &source);
  std::vector<short> samples;
  short chunk[4096];
  for (int n; (n = readSamples(&source, chunk, 4096)) > 0;) samples.insert(samples.end(), chunk, chunk + n);
  closeAudio(&source);
  return samples;
}

// The reference's words on the recording's frames.
std::vector<Word> forcedAlignment(const Recording &r, const std::vector<short> &samples) {
  std::string grammar = "#JSGF V1.0;\ngrammar reference;\npublic <reference> =";
  for (const std::string &w : r.words) grammar += " " + w;
  grammar += ";\n";
  std::string grammarPath;
  const int fd = unnamedFile(grammar, "grammar", &grammarPath);
  DecoderSettings settings = {{"-hmm", kModels + "en-us"},
                              {"-dict", kModels + "cmudict-en-us.dict"},
                              {"-jsgf", grammarPath},
                              {"-remove_silence", "no"}};
  ps_decoder_t *decoder = startDecoder(decoderConfig(settings, 0), "aligner", {fd});
  ps_start_utt(decoder);
  ps_process_raw(decoder, samples.data(), samples.size(), FALSE, TRUE);
  ps_end_utt(decoder);
  std::vector<Word> words;
  for (ps_seg_t *s = ps_seg_iter(decoder); s != nullptr; s = ps_seg_next(s)) {
    const std::string name = ps_seg_word(s);
    if (isFiller(name)) continue;
    int first, last;
    ps_seg_frames(s, &first, &last);
    words.push_back({spokenWord(name), first * 0.01, (last + 1) * 0.01, -1});
  }
  ps_free(decoder);
  return words;
}

std::vector<Recording> recordings() {
  std::vector<Recording> all;
  for (const Transcribed &t : transcribedRecordings()) {
    Recording r;
    r.path = t.path;
    r.words = t.words;
    all.push_back(r);
  }
  for (Recording &r : all) {
    r.samples = samplesOf(r.path);
    r.aligned = forcedAlignment(r, r.samples);
    r.samples.resize((r.samples.size() + 159) / 160 * 160, 0);
    if (r.aligned.size() != r.words.size())
      fprintf(stderr, "%s: the alignment has %zu words of %zu\n", r.path.c_str(), r.aligned.size(), r.words.size());
  }
  return all;
}

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The final words of a word file, placed in the input; the utterance count.
std::vector<Word> finalWords(const std::string &ctm, int *utterances) {
  std::vector<Word> words;
  std::istringstream in(ctm);
  double from = 0;
  bool final = false;
  *utterances = 0;
  for (std::string line; std::getline(in, line);) {
    int n;
    char kind[16];
    if (sscanf(line.c_str(), ";; utterance %d %15s from %lf", &n, kind, &from) == 3) {
      final = std::string(kind) == "final";
      ++*utterances;
      continue;
    }
    std::istringstream fields(line);
    std::string file, channel, word;
    double begin, duration, confidence = -1;
    fields >> file >> channel >> begin >> duration >> word >> confidence;
    if (final) words.push_back({word, from + begin, from + begin + duration, confidence});
  }
  return words;
}

int lnaUtterances(const std::string &lna) {
  int count = 0;
  for (size_t at = 0; at < lna.size(); at += 1 + kPhoneCount)
    count += (static_cast<unsigned char>(lna[at]) & 0x80) != 0;
  return count;
}

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

// Pairs of equal words where the two sequences line up (edit distance).
std::vector<std::pair<size_t, size_t>> rightWords(const std::vector<Word> &want, const std::vector<Word> &got) {
  const size_t n = want.size(), m = got.size();
  std::vector<std::vector<int>> cost(n + 1, std::vector<int>(m + 1));
  for (size_t i = 0; i <= n; i++) cost[i][0] = static_cast<int>(i);
  for (size_t j = 0; j <= m; j++) cost[0][j] = static_cast<int>(j);
  for (size_t i = 1; i <= n; i++)
    for (size_t j = 1; j <= m; j++)
      cost[i][j] = std::min(
          {cost[i - 1][j] + 1, cost[i][j - 1] + 1, cost[i - 1][j - 1] + (want[i - 1].text != got[j - 1].text)});
  std::vector<std::pair<size_t, size_t>> pairs;
  for (size_t i = n, j = m; i > 0 && j > 0;) {
    if (cost[i][j] == cost[i - 1][j - 1] + (want[i - 1].text != got[j - 1].text)) {
      if (want[i - 1].text == got[j - 1].text) pairs.push_back({i - 1, j - 1});
      i--, j--;
    } else if (cost[i][j] == cost[i - 1][j] + 1) {
      i--;
    } else {
      j--;
    }
  }
  return pairs;
}

struct Figures {
  std::vector<double> distances, signedDistances, beginShifts, endShifts, rightConfidence, wrongConfidence;
  int words = 0, ctmUtterances = 0, lnaUtterances = 0;
};

// Compares the words of recordings [first, last) of one run, whose input
// began with recording `first` at second 0.
void compare(const std::vector<Recording> &all, size_t first, size_t last, const std::vector<Word> &words,
             Figures *figures) {
  double offset = 0;
  for (size_t r = first; r < last; r++) {
    const double length = static_cast<double>(all[r].samples.size()) / kSampleRate;
    std::vector<Word> got;
    for (const Word &w : words)
      if (w.begin >= offset && w.begin < offset + length)
        got.push_back({w.text, w.begin - offset, w.end - offset, w.confidence});
    figures->words += static_cast<int>(got.size());
    std::vector<bool> right(got.size(), false);
    for (const auto &pair : rightWords(all[r].aligned, got)) {
      const Word &a = all[r].aligned[pair.first], &g = got[pair.second];
      right[pair.second] = true;
      figures->beginShifts.push_back((g.begin - a.begin) * 1000);
      figures->endShifts.push_back((g.end - a.end) * 1000);
      for (double d : {g.begin - a.begin, g.end - a.end}) {
        figures->signedDistances.push_back(d * 1000);
        figures->distances.push_back(fabs(d) * 1000);
      }
    }
    if (getenv("WORD_ALIGN_DETAIL") != nullptr) {
      printf("%s:", all[r].path.c_str() + all[r].path.rfind('/') + 1);
      for (const auto &pair : rightWords(all[r].aligned, got))
        printf(" %s %.2f-%.2f %+.0f/%+.0f", got[pair.second].text.c_str(), all[r].aligned[pair.first].begin,
               all[r].aligned[pair.first].end, (got[pair.second].begin - all[r].aligned[pair.first].begin) * 1000,
               (got[pair.second].end - all[r].aligned[pair.first].end) * 1000);
      printf("\n");
    }
    for (size_t i = 0; i < got.size(); i++)
      (right[i] ? figures->rightConfidence : figures->wrongConfidence).push_back(got[i].confidence);
    offset += length;
  }
}

void run(const std::vector<Recording> &all, size_t first, size_t last, Figures *figures) {
  char folder[] = "/tmp/word_align_bench.XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    perror("mkdtemp");
    exit(1);
  }
  const std::string dir = folder;
  std::string command = std::string(LIVEDECODE_PROGRAM) + " -lna_all " + dir + "/all.lna -word_all " + dir + "/all.ctm";
  // Each recording as whole frames, so that the frames of the stream are
  // those of every recording, as the alignment's are.
  for (size_t r = first; r < last; r++) {
    const std::string path = dir + "/" + std::to_string(r) + ".raw";
    FILE *out = fopen(path.c_str(), "wb");
    if (out == nullptr || fwrite(all[r].samples.data(), 2, all[r].samples.size(), out) != all[r].samples.size() ||
        fclose(out) != 0) {
      perror(path.c_str());
      exit(1);
    }
    command += " " + path;
  }
  command += " > /dev/null";
  if (system(command.c_str()) != 0) {
    fprintf(stderr, "failed: %s\n", command.c_str());
    exit(1);
  }
  int utterances = 0;
  const std::vector<Word> words = finalWords(readFile(dir + "/all.ctm"), &utterances);
  figures->ctmUtterances += utterances;
  figures->lnaUtterances += lnaUtterances(readFile(dir + "/all.lna"));
  compare(all, first, last, words, figures);
  for (size_t r = first; r < last; r++) unlink((dir + "/" + std::to_string(r) + ".raw").c_str());
  unlink((dir + "/all.ctm").c_str());
  unlink((dir + "/all.lna").c_str());
  rmdir(folder);
}

double mean(const std::vector<double> &v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? NAN : sum / static_cast<double>(v.size());
}

void print(const char *way, const Figures &f) {
  printf(
      "%-14s %3zu boundaries of %3zu right words (of %3d): median %4.0f ms, p90 %4.0f ms, mean signed %+5.1f ms "
      "(median begin %+4.0f, end %+4.0f); confidence median right %.2f, wrong %.2f (%zu); CTM/LNA utterances %d/%d\n",
      way, f.distances.size(), f.distances.size() / 2, f.words, quantile(f.distances, 0.5), quantile(f.distances, 0.9),
      mean(f.signedDistances), quantile(f.beginShifts, 0.5), quantile(f.endShifts, 0.5),
      quantile(f.rightConfidence, 0.5), quantile(f.wrongConfidence, 0.5), f.wrongConfidence.size(), f.ctmUtterances,
      f.lnaUtterances);
}

}  // namespace

int main() {
  setLibraryLog(0);
  const std::vector<Recording> all = recordings();
  Figures alone, together;
  for (size_t r = 0; r < all.size(); r++) run(all, r, r + 1, &alone);
  run(all, 0, all.size(), &together);
  print("one run each", alone);
  print("one stream", together);
  return 0;
}
