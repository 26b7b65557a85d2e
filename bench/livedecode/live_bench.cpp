// livedecode's costs and how live it is, on the 14 recordings of
// pocketsphinx-testdata joined with a second of silence after each (61 s):
//  cpu     processor time per second of audio of the program itself, fed as
//          fast as it decodes (unpaced) and at real time (-pace), side by
//          side: words alone, with -lna_file and no partial pictures
//          (-lna_every 0), and with partial pictures (the default); the
//          start-up (models loaded, no audio) is measured the same way and
//          taken off; runs alternate; medians.  A busy machine changes the
//          figures of whole runs from one minute to the next, so the same is
//          also measured in this process with the program's parts, in 5 s
//          stretches of the audio fed alternately at real time and as fast as
//          they decode, twice, so that every stretch is measured both ways
//          under much the same load.
//  paced   paced at real time in this process with the program's own parts:
//          how long after a chunk's arrival its line is written (median,
//          p95), words alone and beside the phone decoder with partial
//          pictures; how long after an utterance's end its lattice picture
//          is in place; and of the partial pictures: a frame's delay from its
//          audio to its first publication, the share of published frames
//          whose best phone a later partial picture changes, and the share
//          whose first (and last) published best phone is the lattice's.
//  pixels  the same, with lnascope -watch on the LNA file on a virtual
//          display (Xvfb): a frame's delay from its audio to its pixels.
//  stop    the program fed a long utterance unpaced (the phone decoder
//          behind, its lattice ahead): the time from SIGTERM at 30 s of the
//          utterance to the program's end, and from a second SIGTERM 0.1 s
//          later; and paced, SIGTERM at 3 s, where the lattice picture should
//          be ready within the time a first signal leaves it.
// Run by hand:
//   build/plain/bench/livedecode/livedecode_bench [runs [parts [word-decoder settings]]]
// parts: a comma-separated choice of the above (default all; "stretches" is
// the second half of cpu alone); runs applies to cpu and stop (default 3).
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "audio_input.h"
#include "decoder_setup.h"
#include "lna_writer.h"
#include "phone_decoder.h"
#include "phone_set.h"
#include "stream_output.h"
#include "support/bench.h"
#include "support/files.h"
#include "word_decoder.h"
#ifdef LIVEDECODE_BENCH_PIXELS
#include "pixel_watch.h"
#endif

namespace {

const char *const kRecordings[] = {"cards/001.wav",
                                   "cards/002.wav",
                                   "cards/003.wav",
                                   "cards/004.wav",
                                   "cards/005.wav",
                                   "goforward.raw",
                                   "librivox/sense_and_sensibility_01_austen_64kb-0870.wav",
                                   "librivox/sense_and_sensibility_01_austen_64kb-0880.wav",
                                   "librivox/sense_and_sensibility_01_austen_64kb-0890.wav",
                                   "librivox/sense_and_sensibility_01_austen_64kb-0920.wav",
                                   "librivox/sense_and_sensibility_01_austen_64kb-0930.wav",
                                   "numbers.raw",
                                   "something.raw",
                                   "tidigits/dhd.2934z.raw"};
const char *const kLongSpeech[] = {"librivox/sense_and_sensibility_01_austen_64kb-0870.wav",
                                   "librivox/sense_and_sensibility_01_austen_64kb-0890.wav",
                                   "librivox/sense_and_sensibility_01_austen_64kb-0920.wav"};
constexpr int kFrameSamples = 160;   // 10 ms
constexpr int kWindowSamples = 410;  // a frame's audio reaches this far past its start

using bench::monotonic;
using bench::processSeconds;
using bench::threadSeconds;

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))];
}

// The samples of a recording: a WAV file's data chunk, or a headerless file.
std::vector<short> samplesOf(const char *name) {
  std::string bytes = readFile(std::string(LIVEDECODE_TEST_DATA) + "/" + name);
  if (bytes.compare(0, 4, "RIFF") == 0) {
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
      const unsigned char *b = reinterpret_cast<const unsigned char *>(&bytes[at + 4]);
      const size_t size = b[0] | b[1] << 8 | b[2] << 16 | static_cast<size_t>(b[3]) << 24;
      if (bytes.compare(at, 4, "data") == 0) {
        bytes = bytes.substr(at + 8, size);
        break;
      }
      at += 8 + size + (size & 1);
    }
  }
  std::vector<short> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); i++)
    samples[i] = static_cast<short>(static_cast<unsigned char>(bytes[2 * i]) | bytes[2 * i + 1] << 8);
  return samples;
}

// The recordings, a second of silence after each.
std::vector<short> joinedRecordings() {
  std::vector<short> samples;
  for (const char *name : kRecordings) {
    const std::vector<short> one = samplesOf(name);
    samples.insert(samples.end(), one.begin(), one.end());
    samples.insert(samples.end(), kSampleRate, 0);
  }
  return samples;
}

void writeSamples(const std::string &path, const std::vector<short> &samples) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
}

std::vector<char *> argvOf(std::vector<std::string> &words) {
  std::vector<char *> argv;
  for (std::string &word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  return argv;
}

// Processor time (user and system, all threads) of one run of the program.
double programSeconds(const std::vector<std::string> &args) {
  std::vector<std::string> words{LIVEDECODE_PROGRAM};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv = argvOf(words);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status;
  struct rusage usage;
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "livedecode failed\n");
    exit(1);
  }
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
}

DecoderModels benchModels(const char *decoderOptions) {
  static const std::string model = LIVEDECODE_MODEL_DIR "/en-us/";
  static const std::string hmm = model + "en-us", lm = model + "en-us.lm.bin", dict = model + "cmudict-en-us.dict",
                           phoneLm = model + "en-us-phone.lm.bin";
  return DecoderModels{hmm.c_str(), lm.c_str(), dict.c_str(), phoneLm.c_str(), decoderOptions, 0};
}

// Processor time of this process (every thread) for the samples fed in
// stretches of kStretchChunks chunks, alternately at real time and as fast
// as they decode; the phone decoder's queue is drained at the end of each
// stretch, so that its work counts where its audio was fed.  Two passes,
// the second with the stretches' ways swapped.  lnaPath null: words alone.
constexpr size_t kStretchChunks = 250;  // 5 s of 20 ms chunks

void interleaved(const std::vector<short> &samples, const DecoderModels &models, const char *lnaPath, int everyMs,
                 double *pacedSeconds, double *unpacedSeconds) {
  double spent[2] = {0, 0};
  const int chunk = 20 * kSampleRate / 1000;
  for (int pass = 0; pass < 2; pass++) {
    const int devNull = open("/dev/null", O_WRONLY);
    StreamOutput output(devNull);
    std::unique_ptr<LnaWriter> writer;
    std::unique_ptr<PhoneDecoder> phones;
    if (lnaPath != nullptr) {
      writer.reset(new LnaWriter(lnaPath, nullptr));
      phones.reset(new PhoneDecoder(models, writer.get(), everyMs));
    }
    ps_decoder_t *decoder = startWordDecoder(models);
    {
      WordStream stream(decoder, &output, phones.get());
      double stretchStart = 0, cpuStart = 0;
      int way = 0;
      for (size_t at = 0, i = 0; at < samples.size(); at += chunk, i++) {
        if (i % kStretchChunks == 0) {
          stretchStart = monotonic();
          cpuStart = processSeconds();
          way = static_cast<int>((i / kStretchChunks + pass) % 2);  // 1: at real time
        }
        const int count = static_cast<int>(std::min<size_t>(chunk, samples.size() - at));
        if (way == 1) {
          const double due = stretchStart + static_cast<double>((i % kStretchChunks + 1) * chunk) / kSampleRate;
          timespec wake = {static_cast<time_t>(due), static_cast<long>((due - static_cast<time_t>(due)) * 1e9)};
          clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);
        }
        stream.feed(&samples[at], count);
        const bool last = at + chunk >= samples.size();
        if (last) stream.endUtterance();
        if (last || i % kStretchChunks == kStretchChunks - 1) {
          if (phones) phones->drain();
          spent[way] += processSeconds() - cpuStart;
        }
      }
    }
    phones.reset();
    ps_free(decoder);
    close(devNull);
  }
  *pacedSeconds = spent[1];
  *unpacedSeconds = spent[0];
}

// 1. Processor time per second of audio, unpaced and paced.
void processorTime(const std::string &audioPath, double audioSeconds, int runs, const char *decoderOptions,
                   const std::string &folder) {
  const std::vector<std::string> extra =
      decoderOptions ? std::vector<std::string>{"-decoder_options", decoderOptions} : std::vector<std::string>{};
  const std::string empty = folder + "/empty.raw", lna = folder + "/cpu.lna";
  std::ofstream(empty).close();
  struct Setting {
    const char *name;
    std::vector<std::string> args;
  };
  const Setting settings[] = {{"words alone", {}},
                              {"-lna_file, -lna_every 0", {"-lna_file", lna, "-lna_every", "0"}},
                              {"-lna_file, partial pictures", {"-lna_file", lna}}};
  const int count = sizeof settings / sizeof settings[0];
  std::vector<double> startUp[count], unpaced[count], paced[count];
  const auto with = [&](const std::vector<std::string> &args, std::vector<std::string> more) {
    more.insert(more.begin(), args.begin(), args.end());
    more.insert(more.begin(), extra.begin(), extra.end());
    return more;
  };
  printf(
      "processor time per second of audio, %.1f s of audio, median of %d runs each (alternating; start-up "
      "taken off):\n",
      audioSeconds, runs);
  fflush(stdout);
  for (int r = 0; r < runs; r++)
    for (int s = 0; s < count; s++) {
      startUp[s].push_back(programSeconds(with(settings[s].args, {empty})));
      unpaced[s].push_back(programSeconds(with(settings[s].args, {audioPath})));
      paced[s].push_back(programSeconds(with(settings[s].args, {"-pace", audioPath})));
    }
  const double words = (quantile(unpaced[0], 0.5) - quantile(startUp[0], 0.5)) / audioSeconds;
  for (int s = 0; s < count; s++) {
    const double start = quantile(startUp[s], 0.5);
    const double u = (quantile(unpaced[s], 0.5) - start) / audioSeconds;
    const double p = (quantile(paced[s], 0.5) - start) / audioSeconds;
    printf(
        "  %-30s unpaced %.3f s   paced %.3f s   paced/unpaced %.2f   (start-up %.3f s; unpaced against words "
        "alone %.2f)\n",
        settings[s].name, u, p, p / u, start, u / words);
  }
  unlink(empty.c_str());
  unlink(lna.c_str());
}

// The same in this process, stretch by stretch.
void stretchTime(double audioSeconds, const char *decoderOptions, const std::string &folder) {
  const std::string lna = folder + "/cpu.lna";
  printf("the same in this process, 5 s stretches alternately paced and unpaced, each stretch both ways:\n");
  fflush(stdout);
  const std::vector<short> samples = joinedRecordings();
  const DecoderModels models = benchModels(decoderOptions);
  setLibraryLog(0);
  const struct {
    const char *name;
    const char *lna;
    int every;
  } parts[] = {{"words alone", nullptr, 0},
               {"-lna_file, -lna_every 0", lna.c_str(), 0},
               {"-lna_file, partial pictures", lna.c_str(), 200}};
  for (const auto &part : parts) {
    double paced = 0, unpaced = 0;
    interleaved(samples, models, part.lna, part.every, &paced, &unpaced);
    printf("  %-30s unpaced %.3f s   paced %.3f s   paced/unpaced %.2f\n", part.name, unpaced / audioSeconds,
           paced / audioSeconds, paced / unpaced);
  }
  unlink(lna.c_str());
}

// One published picture, as the benchmark keeps it: the best phone of each
// frame (-1 where nothing is known).
struct Picture {
  double at;
  int utterance;
  bool final;
  std::vector<signed char> best;
};

std::vector<signed char> bestPhones(const std::vector<unsigned char> &records) {
  const size_t record = 1 + kPhoneCount;
  std::vector<signed char> best(records.size() / record, -1);
  for (size_t f = 0; f < best.size(); f++) {
    int lowest = 255;
    for (int i = 0; i < kPhoneCount; i++) {
      const int b = records[f * record + 1 + static_cast<size_t>(i)];
      if (b < lowest) {
        lowest = b;
        best[f] = static_cast<signed char>(i);
      }
    }
  }
  return best;
}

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
PacedFigures paced(const std::vector<short> &samples, const DecoderModels &models, const char *lnaPath, int everyMs) {
  PacedFigures figures;
  const int devNull = open("/dev/null", O_WRONLY);
  StreamOutput output(devNull);
  std::unique_ptr<LnaWriter> writer;
  std::unique_ptr<PhoneDecoder> phones;
  std::mutex mutex;
  if (lnaPath != nullptr) {
    writer.reset(new LnaWriter(lnaPath, nullptr));
    phones.reset(new PhoneDecoder(models, writer.get(), everyMs));
    phones->onWritten = [&](const PhonePicture &picture) {
      Picture kept{monotonic(), picture.utterance, picture.final != 0, bestPhones(*picture.records)};
      std::lock_guard<std::mutex> lock(mutex);
      figures.pictures.push_back(std::move(kept));
    };
  }
  ps_decoder_t *decoder = startWordDecoder(models);
  std::vector<double> ends;
  {
    WordStream stream(decoder, &output, phones.get());
    const int chunk = 20 * kSampleRate / 1000;
    const double start = monotonic();
    figures.start = start;
    const double startSeconds = threadSeconds();
    for (size_t at = 0; at < samples.size(); at += chunk) {
      const int count = static_cast<int>(std::min<size_t>(chunk, samples.size() - at));
      const double due = start + static_cast<double>(at + count) / kSampleRate;
      timespec wake = {static_cast<time_t>(due), static_cast<long>((due - static_cast<time_t>(due)) * 1e9)};
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);
      const int before = stream.inUtterance();
      const int working = phones && phones->busy();
      const double workStart = threadSeconds();
      stream.feed(&samples[at], count);
      const double done = monotonic();
      const double worked = threadSeconds() - workStart;
      const int after = stream.inUtterance();
      if (!before && after) figures.utteranceStart[stream.utterances()] = stream.utteranceStart();
      if (before || after) figures.work.push_back(worked);
      if (before && !after) figures.finalWork.push_back(worked);
      if (before || after) (working || (phones && phones->busy()) ? figures.busy : figures.idle).push_back(done - due);
      if (before && !after) {
        figures.finals.push_back(done - due);
        ends.push_back(done);
      }
    }
    if (stream.inUtterance()) {
      stream.endUtterance();
      ends.push_back(monotonic());
    }
    figures.wordSeconds = threadSeconds() - startSeconds;
  }
  if (phones) phones->drain();
  figures.phoneSeconds = phones ? phones->processorSeconds() : 0;
  phones.reset();
  ps_free(decoder);
  close(devNull);
  for (const Picture &picture : figures.pictures)
    if (picture.final && picture.utterance - 1 < static_cast<int>(ends.size()))
      figures.lnaDelay.push_back(picture.at - ends[static_cast<size_t>(picture.utterance - 1)]);
  return figures;
}

void printDelays(const char *what, const std::vector<double> &v, const char *unit = "lines") {
  printf("  %-44s %6zu %-6s median %7.2f ms   p95 %7.2f ms   max %7.2f ms\n", what, v.size(), unit,
         1e3 * quantile(v, 0.5), 1e3 * quantile(v, 0.95), 1e3 * quantile(v, 1.0));
}

// When the audio of frame f of an utterance has all been heard.
double frameHeard(const PacedFigures &figures, int utterance, size_t f) {
  const auto start = figures.utteranceStart.find(utterance);
  const long long sample = (start == figures.utteranceStart.end() ? 0 : start->second) +
                           static_cast<long long>(f) * kFrameSamples + kWindowSamples;
  return figures.start + static_cast<double>(sample) / kSampleRate;
}

// The partial pictures' figures; with pixel change times, also each frame's
// delay to its pixels: a picture is on the screen at the last change of the
// window before the next picture is written.
void partialFigures(const PacedFigures &figures, const std::vector<double> *changes) {
  const std::vector<Picture> &pictures = figures.pictures;
  std::vector<double> shownAt(pictures.size(), -1), redrawBegins, redrawEnds;
  if (changes != nullptr)
    for (size_t i = 0; i < pictures.size(); i++) {
      const double until = i + 1 < pictures.size() ? pictures[i + 1].at : 1e300;
      double first = -1;
      for (double t : *changes)
        if (t >= pictures[i].at && t < until) {
          if (first < 0) first = t;
          shownAt[i] = t;
        }
      if (first >= 0) {
        redrawBegins.push_back(first - pictures[i].at);
        redrawEnds.push_back(shownAt[i] - pictures[i].at);
      }
    }
  std::vector<double> firstDelay, anyFirstDelay, pixelDelay;
  long published = 0, revised = 0, firstFinal = 0, lastFinal = 0, compared = 0, unshown = 0, finalOnly = 0;
  size_t begin = 0;
  while (begin < pictures.size()) {
    // One utterance: its pictures, in order, the final one last.
    const int utterance = pictures[begin].utterance;
    size_t end = begin;
    while (end < pictures.size() && pictures[end].utterance == utterance) end++;
    const Picture *final = pictures[end - 1].final ? &pictures[end - 1] : nullptr;
    const size_t frames = final ? final->best.size() : pictures[end - 1].best.size();
    for (size_t f = 0; f < frames; f++) {
      size_t first = begin;
      while (first < end && pictures[first].best.size() <= f) first++;
      if (first == end) continue;
      const double heard = frameHeard(figures, utterance, f);
      anyFirstDelay.push_back(pictures[first].at - heard);
      // Shown with the first picture that holds it and reaches the screen.
      size_t shown = first;
      while (shown < end && shownAt[shown] < 0) shown++;
      if (changes != nullptr) {
        if (shown < end)
          pixelDelay.push_back(shownAt[shown] - heard);
        else
          unshown++;
      }
      if (pictures[first].final) {
        finalOnly++;
        continue;
      }
      published++;
      firstDelay.push_back(pictures[first].at - heard);
      const signed char phone = pictures[first].best[f];
      signed char lastPartial = phone;
      bool changed = false;
      for (size_t p = first + 1; p < end; p++)
        if (!pictures[p].final) {
          changed = changed || pictures[p].best[f] != phone;
          lastPartial = pictures[p].best[f];
        }
      revised += changed;
      if (final != nullptr && f < final->best.size()) {
        compared++;
        firstFinal += phone == final->best[f];
        lastFinal += lastPartial == final->best[f];
      }
    }
    begin = end;
  }
  printf(
      "partial pictures: %zu pictures written; frames first published in a partial picture: %ld, in the lattice "
      "picture only: %ld\n",
      pictures.size(), published, finalOnly);
  printDelays("a frame's audio to its first partial picture", firstDelay, "frames");
  printDelays("the same, frames of lattice pictures included", anyFirstDelay, "frames");
  printf("  best phone changed by a later partial picture: %.1f %% of published frames\n",
         published ? 100.0 * revised / published : 0.0);
  printf(
      "  first published best phone equal to the lattice's: %.1f %% of frames; the last partial picture's: %.1f "
      "%%\n",
      compared ? 100.0 * firstFinal / compared : 0.0, compared ? 100.0 * lastFinal / compared : 0.0);
  if (changes != nullptr) {
    printDelays("a frame's audio to its pixels in lnascope -watch", pixelDelay, "frames");
    printf("  (%zu changes of the window's pixels; %ld frames never on the screen)\n", changes->size(), unshown);
    printDelays("a picture written to the window's first change", redrawBegins, "pics");
    printDelays("a picture written to the window's last change", redrawEnds, "pics");
  }
}

void lineFigures(const PacedFigures &alone, const PacedFigures &both, double audioSeconds) {
  printDelays("words alone", alone.idle);
  printDelays("with -lna_file, phones decoding beside", both.idle);
  printDelays("with -lna_file, phones on a lattice", both.busy);
  printDelays("final lines, words alone", alone.finals);
  printDelays("final lines, with -lna_file", both.finals);
  printf("processor time of the word decoder's thread per line (what the program adds to a line's delay):\n");
  printDelays("all lines, words alone", alone.work);
  printDelays("all lines, with -lna_file", both.work);
  printDelays("final lines, words alone", alone.finalWork);
  printDelays("final lines, with -lna_file", both.finalWork);
  printf(
      "  processor time per second of audio: word decoder %.3f s alone, %.3f s beside the phone decoder; "
      "phone decoder %.3f s\n",
      alone.wordSeconds / audioSeconds, both.wordSeconds / audioSeconds, both.phoneSeconds / audioSeconds);
  printDelays("lattice picture in place after the utterance's end", both.lnaDelay, "utts");
}

// 2. and 3. Paced in this process.
void pacedFigures(const std::vector<short> &samples, double audioSeconds, const char *decoderOptions,
                  const std::string &folder, bool lines, bool pixels) {
  const DecoderModels models = benchModels(decoderOptions);
  setLibraryLog(0);
  const std::string lna = folder + "/last.lna";
  if (lines) {
    printf("paced at real time, 20 ms chunks, %.1f s of audio: a line's delay after its chunk's arrival\n",
           audioSeconds);
    fflush(stdout);
    const PacedFigures alone = paced(samples, models, nullptr, 0);
    const PacedFigures both = paced(samples, models, lna.c_str(), 200);
    lineFigures(alone, both, audioSeconds);
    partialFigures(both, nullptr);
    unlink(lna.c_str());
  }
  if (pixels) {
#ifdef LIVEDECODE_BENCH_PIXELS
    printf("paced at real time, with lnascope -watch on a virtual display:\n");
    fflush(stdout);
    PixelWatch watch;
    if (watch.start(LNASCOPE_PROGRAM, LIVEDECODE_PHONE_LIST, lna)) {
      const PacedFigures both = paced(samples, models, lna.c_str(), 200);
      watch.stop();
      printf("  (the window read %.0f times a second)\n", watch.readsPerSecond());
      partialFigures(both, &watch.changes());
    }
    unlink(lna.c_str());
#else
    printf("end to end: not built (lnascope or the X shared-memory extension's library is missing)\n");
#endif
  }
}

// The time from SIGTERM, sent once the stream shows an utterance of
// `frames` frames, to the program's end; with `twice`, from a second
// SIGTERM 0.1 s after the first; with `pace`, the audio fed at real time.
// Also whether the LNA file is the final (flagged) picture at the end.
double stopLatency(const std::string &audioPath, const std::string &lna, int frames, bool twice, bool pace,
                   bool *final) {
  std::vector<std::string> words{LIVEDECODE_PROGRAM, "-decoder_options", "-vad_postspeech 300", "-lna_file", lna};
  if (pace) words.push_back("-pace");
  words.push_back(audioPath);
  std::vector<char *> argv = argvOf(words);
  int out[2];
  if (pipe(out) != 0) exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  FILE *stream = fdopen(out[0], "r");
  char line[4096];
  double signalled = -1;
  while (fgets(line, sizeof line, stream) != nullptr)
    if (signalled < 0 && atoi(line) >= frames) {
      kill(pid, SIGTERM);
      signalled = monotonic();
      if (twice) {
        usleep(100000);
        kill(pid, SIGTERM);
        signalled = monotonic();
      }
    }
  fclose(stream);
  waitpid(pid, nullptr, 0);
  const double ended = monotonic();
  const std::string bytes = readFile(lna);
  *final = bytes.size() >= 41 && (static_cast<unsigned char>(bytes[bytes.size() - 41]) & 0x80) != 0;
  return signalled < 0 ? -1 : ended - signalled;
}

// 4. Stop signals.
void stopFigures(const std::string &folder, int runs) {
  std::vector<short> speech;
  for (int i = 0; i < 2; i++)
    for (const char *name : kLongSpeech) {
      const std::vector<short> one = samplesOf(name);
      speech.insert(speech.end(), one.begin(), one.end());
    }
  const std::string audio = folder + "/long.raw", lna = folder + "/stop.lna";
  writeSamples(audio, speech);
  printf("stop signals, one utterance of %.0f s (utterances end only after 3 s of silence):\n",
         static_cast<double>(speech.size()) / kSampleRate);
  struct Case {
    const char *what;
    int frames;
    bool twice, pace;
  };
  const Case cases[] = {{"SIGTERM at 30 s of the utterance, unpaced", 3000, false, false},
                        {"a second SIGTERM, 0.1 s after the first", 3000, true, false},
                        {"SIGTERM at 3 s of the utterance, paced", 300, false, true}};
  for (const Case &c : cases) {
    std::vector<double> latency;
    int finals = 0;
    for (int r = 0; r < runs; r++) {
      bool final = false;
      latency.push_back(stopLatency(audio, lna, c.frames, c.twice, c.pace, &final));
      finals += final;
    }
    printf("  %-42s to the program's end: median %4.0f ms   max %4.0f ms   lattice picture written: %d of %d\n", c.what,
           1e3 * quantile(latency, 0.5), 1e3 * quantile(latency, 1.0), finals, runs);
  }
  unlink(audio.c_str());
  unlink(lna.c_str());
}

}  // namespace

int main(int argc, char **argv) {
  const int runs = argc > 1 ? atoi(argv[1]) : 3;
  const std::string parts = argc > 2 ? argv[2] : "cpu,paced,pixels,stop";
  const char *decoderOptions = argc > 3 ? argv[3] : nullptr;  // further word-decoder settings
  if (runs < 1) {
    fprintf(stderr, "usage: %s [runs [cpu,stretches,paced,pixels,stop [word-decoder settings]]]\n", argv[0]);
    return 2;
  }
  const std::vector<short> samples = joinedRecordings();
  const double audioSeconds = static_cast<double>(samples.size()) / kSampleRate;
  ScratchFolder scratch;
  const std::string folder = scratch.path();
  const std::string audioPath = folder + "/joined.raw";
  writeSamples(audioPath, samples);
  const auto wants = [&](const char *part) { return parts.find(part) != std::string::npos; };

  if (wants("cpu")) processorTime(audioPath, audioSeconds, runs, decoderOptions, folder);
  if (wants("cpu") || wants("stretches")) stretchTime(audioSeconds, decoderOptions, folder);
  if (wants("paced") || wants("pixels"))
    pacedFigures(samples, audioSeconds, decoderOptions, folder, wants("paced"), wants("pixels"));
  if (wants("stop")) stopFigures(folder, runs);
  return 0;
}
