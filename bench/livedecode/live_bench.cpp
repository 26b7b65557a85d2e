// livedecode's costs, on the recordings of pocketsphinx-testdata joined with
// a second of silence between them:
//  1. processor time per second of audio, of the program itself run
//     unpaced: words alone against -lna_file, alternating runs, medians;
//     the start-up (models loaded, no audio) is measured the same way and
//     taken off;
//  2. paced at real time, in this process with the program's own parts: how
//     long after a chunk's arrival its line is written (median, p95), with
//     the phone decoder idle, with it working on a lattice, and without it;
//     and how long after an utterance's end its LNA file is in place.
// Run by hand: build/plain/bench/livedecode/livedecode_bench [runs [cpu|paced [word-decoder settings]]]
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "audio_input.h"
#include "decoder_setup.h"
#include "lna_writer.h"
#include "phone_decoder.h"
#include "stream_output.h"
#include "word_decoder.h"

namespace {

const char *const kRecordings[] = {
    "librivox/sense_and_sensibility_01_austen_64kb-0870.wav", "librivox/sense_and_sensibility_01_austen_64kb-0880.wav",
    "librivox/sense_and_sensibility_01_austen_64kb-0890.wav", "librivox/sense_and_sensibility_01_austen_64kb-0920.wav",
    "librivox/sense_and_sensibility_01_austen_64kb-0930.wav", "goforward.raw"};

double seconds(const timespec &t) {
  return t.tv_sec + t.tv_nsec * 1e-9;
}

double monotonic() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return seconds(t);
}

double threadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return seconds(t);
}

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))];
}

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The samples of the recordings, a second of silence after each.
std::vector<short> joinedRecordings() {
  std::vector<short> samples;
  for (const char *name : kRecordings) {
    std::string bytes = readFile(std::string(LIVEDECODE_TEST_DATA) + "/" + name);
    if (bytes.compare(0, 4, "RIFF") == 0) bytes = bytes.substr(44);  // these files have the plain 44-byte header
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      samples.push_back(static_cast<short>(static_cast<unsigned char>(bytes[i]) | bytes[i + 1] << 8));
    samples.insert(samples.end(), kSampleRate, 0);
  }
  return samples;
}

// Processor time (user and system, all threads) of one run of the program.
double programSeconds(const std::vector<std::string> &args) {
  std::vector<std::string> words{LIVEDECODE_PROGRAM};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "w", stdout);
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

void processorTime(const std::string &audioPath, double audioSeconds, int runs, const std::vector<std::string> &extra) {
  const auto with = [&](std::vector<std::string> args) {
    args.insert(args.begin(), extra.begin(), extra.end());
    return args;
  };
  const std::string empty = audioPath + ".empty";
  std::ofstream(empty).close();
  const std::string lna = audioPath + ".lna";
  std::vector<double> startWords, startPhones, words, phones;
  for (int i = 0; i < runs; i++) {
    startWords.push_back(programSeconds(with({empty})));
    startPhones.push_back(programSeconds(with({"-lna_file", lna, empty})));
    words.push_back(programSeconds(with({audioPath})));
    phones.push_back(programSeconds(with({"-lna_file", lna, audioPath})));
  }
  unlink(empty.c_str());
  unlink(lna.c_str());
  const double w = quantile(words, 0.5), p = quantile(phones, 0.5);
  const double sw = quantile(startWords, 0.5), sp = quantile(startPhones, 0.5);
  printf("processor time, %.1f s of audio unpaced, median of %d runs each (alternating):\n", audioSeconds, runs);
  printf("  start-up alone:      words %.3f s   with -lna_file %.3f s\n", sw, sp);
  printf("  whole run:           words %.3f s   with -lna_file %.3f s\n", w, p);
  printf("  per second of audio: words %.3f s   with -lna_file %.3f s   (start-up taken off; ratio %.2f)\n",
         (w - sw) / audioSeconds, (p - sp) / audioSeconds, (p - sp) / (w - sw));
}

struct PacedFigures {
  std::vector<double> idle, busy;       // line latencies, phone decoder idle or working
  std::vector<double> finals;           // the latencies of the utterances' final lines
  std::vector<double> work, finalWork;  // processor time of the word thread per line, per final line
  std::vector<double> lnaDelay;         // utterance end to LNA file in place
  double wordSeconds = 0;               // processor time of the word decoder's thread
  double phoneSeconds = 0;              // and of the phone decoder's
};

// Feeds the samples at real time, chunk by chunk, as the program does with
// -pace, and times each line from its chunk's arrival.
PacedFigures paced(const std::vector<short> &samples, const DecoderModels &models, const char *lnaPath) {
  PacedFigures figures;
  const int devNull = open("/dev/null", O_WRONLY);
  StreamOutput output(devNull);
  std::unique_ptr<LnaWriter> writer;
  std::unique_ptr<PhoneDecoder> phones;
  std::mutex mutex;
  std::vector<double> ends, written;
  if (lnaPath != nullptr) {
    writer.reset(new LnaWriter(lnaPath, nullptr));
    phones.reset(new PhoneDecoder(models, writer.get(), 0));
    phones->onWritten = [&](const PhonePicture &) {
      std::lock_guard<std::mutex> lock(mutex);
      written.push_back(monotonic());
    };
  }
  ps_decoder_t *decoder = startWordDecoder(models);
  {
    WordStream stream(decoder, &output, phones.get());
    const int chunk = 20 * kSampleRate / 1000;
    const double start = monotonic();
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
      if (before || after) figures.work.push_back(worked);
      if (before && !after) figures.finalWork.push_back(worked);
      if (before || after) (working || (phones && phones->busy()) ? figures.busy : figures.idle).push_back(done - due);
      if (before && !after) {
        figures.finals.push_back(done - due);
        std::lock_guard<std::mutex> lock(mutex);
        ends.push_back(done);
      }
    }
    if (stream.inUtterance()) {
      stream.endUtterance();
      std::lock_guard<std::mutex> lock(mutex);
      ends.push_back(monotonic());
    }
    figures.wordSeconds = threadSeconds() - startSeconds;
  }
  if (phones) phones->drain();
  figures.phoneSeconds = phones ? phones->processorSeconds() : 0;
  phones.reset();
  ps_free(decoder);
  close(devNull);
  for (size_t i = 0; i < ends.size() && i < written.size(); i++) figures.lnaDelay.push_back(written[i] - ends[i]);
  return figures;
}

void printLatency(const char *what, const std::vector<double> &v) {
  printf("  %-38s %5zu lines   median %6.2f ms   p95 %6.2f ms   max %6.2f ms\n", what, v.size(), 1e3 * quantile(v, 0.5),
         1e3 * quantile(v, 0.95), 1e3 * quantile(v, 1.0));
}

void pacedFigures(const std::vector<short> &samples, double audioSeconds, const char *decoderOptions,
                  const char *folder) {
  const std::string model = LIVEDECODE_MODEL_DIR "/en-us/";
  const std::string hmm = model + "en-us", lm = model + "en-us.lm.bin", dict = model + "cmudict-en-us.dict",
                    phoneLm = model + "en-us-phone.lm.bin";
  const DecoderModels models = {hmm.c_str(), lm.c_str(), dict.c_str(), phoneLm.c_str(), decoderOptions, 0};
  setLibraryLog(0);
  const std::string lna = std::string(folder) + "/last.lna";
  printf("paced at real time, 20 ms chunks, %.1f s of audio: a line's delay after its chunk's arrival\n", audioSeconds);
  const PacedFigures alone = paced(samples, models, nullptr);
  printLatency("words alone", alone.idle);
  const PacedFigures both = paced(samples, models, lna.c_str());
  printLatency("with -lna_file, phones decoding beside", both.idle);
  printLatency("with -lna_file, phones on a lattice", both.busy);
  printLatency("final lines, words alone", alone.finals);
  printLatency("final lines, with -lna_file", both.finals);
  printf("processor time of the word decoder's thread per line (what the program adds to a line's delay):\n");
  printLatency("all lines, words alone", alone.work);
  printLatency("all lines, with -lna_file", both.work);
  printLatency("final lines, words alone", alone.finalWork);
  printLatency("final lines, with -lna_file", both.finalWork);
  printf(
      "  processor time per second of audio: word decoder %.3f s alone, %.3f s beside the phone decoder; "
      "phone decoder %.3f s\n",
      alone.wordSeconds / audioSeconds, both.wordSeconds / audioSeconds, both.phoneSeconds / audioSeconds);
  printf("  LNA file in place after the utterance's end: %zu utterances   median %.0f ms   max %.0f ms\n",
         both.lnaDelay.size(), 1e3 * quantile(both.lnaDelay, 0.5), 1e3 * quantile(both.lnaDelay, 1.0));
  unlink(lna.c_str());
}

}  // namespace

int main(int argc, char **argv) {
  const int runs = argc > 1 ? atoi(argv[1]) : 3;
  const std::string parts = argc > 2 ? argv[2] : "cpu,paced";
  const char *decoderOptions = argc > 3 ? argv[3] : nullptr;  // further word-decoder settings
  const std::vector<short> samples = joinedRecordings();
  const double audioSeconds = static_cast<double>(samples.size()) / kSampleRate;
  char folder[] = "/tmp/livedecode-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::string audioPath = std::string(folder) + "/joined.raw";
  std::ofstream(audioPath, std::ios::binary)
      .write(reinterpret_cast<const char *>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));

  if (parts.find("cpu") != std::string::npos)
    processorTime(
        audioPath, audioSeconds, runs,
        decoderOptions ? std::vector<std::string>{"-decoder_options", decoderOptions} : std::vector<std::string>{});
  if (parts.find("paced") != std::string::npos) pacedFigures(samples, audioSeconds, decoderOptions, folder);
  unlink(audioPath.c_str());
  rmdir(folder);
  return 0;
}
