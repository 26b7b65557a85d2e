/*
 * Gives the livedecode benchmarks their shared inputs and process helpers. It reads the test
 * recordings (a WAV data chunk, or a headerless file of 16-bit little-endian samples) and their
 * transcriptions from LIVEDECODE_TEST_DATA, and joins the recordings with a second of silence
 * after each. It builds the model paths and runs livedecode and hypdisplay as child processes.
 * argvOf serves both programSeconds and spawn, and pipeIntoHypdisplay builds on spawn, relaying
 * the bytes between two pipes itself so that it can time their first arrival.
 */
#include "bench_common.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "audio_input.h"

const char *const kRecordings[14] = {"cards/001.wav",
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

// v is taken by value so that sorting leaves the caller's vector alone. The index is floor(q *
// size) clamped to the last element: with 5 values, q 0.5 gives index 2 (the median) and q 1 gives
// 5, clamped to 4.
double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))];
}

std::vector<std::string> wordsOf(const std::string &text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;)
    if (word != "<s>" && word != "</s>") words.push_back(word);
  return words;
}

std::vector<Transcribed> transcribedRecordings() {
  const std::string data = LIVEDECODE_TEST_DATA;
  std::vector<Transcribed> all;
  for (const auto &list :
       {std::make_pair("cards/cards.transcription", "cards/"), std::make_pair("librivox/transcription", "librivox/")}) {
    std::ifstream in(data + "/" + list.first);
    for (std::string line; std::getline(in, line);) {
      // The id comes from the last parentheses on the line and the words from the text before
      // them. Lines without both parentheses are skipped, and a file that cannot be opened adds
      // nothing. For example, "<s> one two </s> (001)" under cards gives data/cards/001.wav with
      // the words one and two.
      const size_t open = line.rfind('('), close = line.rfind(')');
      if (open == std::string::npos || close == std::string::npos) continue;
      all.push_back(
          {data + "/" + list.second + line.substr(open + 1, close - open - 1) + ".wav", wordsOf(line.substr(0, open))});
    }
  }
  all.push_back({data + "/goforward.raw", wordsOf("go forward ten meters")});
  all.push_back({data + "/tidigits/dhd.2934z.raw", wordsOf("two nine three four zero")});
  return all;
}

void writeSamples(const std::string &path, const std::vector<short> &samples) {
  // Writes the shorts in host byte order, two bytes each; the temporary stream is flushed and
  // closed at the end of the statement.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
}

std::vector<short> samplesOf(const char *name) {
  std::string bytes = readFile(std::string(LIVEDECODE_TEST_DATA) + "/" + name);
  // Chunks start after the 12-byte RIFF header, and each has a 4-byte id and a 4-byte
  // little-endian size, padded to an even length. A chunk of size 17 moves at on by 8 + 17 + 1 =
  // 26. When no data chunk is found, the whole file, header included, is read as samples.
  if (bytes.compare(0, 4, "RIFF") == 0) {
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
      const unsigned char *b = reinterpret_cast<const unsigned char *>(&bytes[at + 4]);
      // The top byte is widened to size_t before its shift of 24, so it is not shifted within a
      // signed int.
      const size_t size = b[0] | b[1] << 8 | b[2] << 16 | static_cast<size_t>(b[3]) << 24;
      if (bytes.compare(at, 4, "data") == 0) {
        // substr clamps a size that runs past the end of the file to the bytes that remain.
        bytes = bytes.substr(at + 8, size);
        break;
      }
      at += 8 + size + (size & 1);
    }
  }
  // Samples are assembled low byte first; an odd final byte is dropped.
  std::vector<short> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); i++)
    samples[i] = static_cast<short>(static_cast<unsigned char>(bytes[2 * i]) |
                                    static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  return samples;
}

std::vector<short> joinedRecordings() {
  std::vector<short> samples;
  for (const char *name : kRecordings) {
    const std::vector<short> one = samplesOf(name);
    samples.insert(samples.end(), one.begin(), one.end());
    // kSampleRate zeros are one second of silence, and they follow the last recording too.
    samples.insert(samples.end(), kSampleRate, 0);
  }
  return samples;
}

DecoderModels benchModels(const char *decoderOptions) {
  // The strings are static so that the c_str pointers stored in DecoderModels stay valid after the
  // return.
  static const std::string model = LIVEDECODE_MODEL_DIR "/en-us/";
  static const std::string hmm = model + "en-us", lm = model + "en-us.lm.bin", dict = model + "cmudict-en-us.dict",
                           phoneLm = model + "en-us-phone.lm.bin";
  return DecoderModels{hmm.c_str(), lm.c_str(), dict.c_str(), phoneLm.c_str(), decoderOptions, 0};
}

double loadAverage() {
  double load = -1;
  if (FILE *f = fopen("/proc/loadavg", "r")) {
    // Stays -1 where /proc/loadavg is missing or unreadable.
    if (fscanf(f, "%lf", &load) != 1) load = -1;
    fclose(f);
  }
  return load;
}

std::vector<char *> argvOf(std::vector<std::string> &words) {
  std::vector<char *> argv;
  // The pointers point into words, which must outlive argv and stay unresized; this is why words
  // is not const.
  for (std::string &word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  return argv;
}

double programSeconds(const std::vector<std::string> &args) {
  std::vector<std::string> words{LIVEDECODE_PROGRAM};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv = argvOf(words);
  const pid_t pid = fork();
  if (pid == 0) {
    // Only standard output goes to /dev/null; standard error stays the caller's. execv does no
    // PATH search, and exit 127 on an exec failure counts as a failed run below.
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
  // wait4's usage covers the waited child alone, user and system time.
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
}

pid_t spawn(const std::vector<std::string> &words, int in, int out) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (in >= 0) dup2(in, 0);
    if (out >= 0) dup2(out, 1);
    // The child copies words because argvOf needs writable strings.
    std::vector<std::string> copy = words;
    std::vector<char *> argv = argvOf(copy);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

double pipeIntoHypdisplay(const std::vector<std::string> &livedecode) {
  int fromProgram[2], toDisplay[2];
  // Close-on-exec keeps each child from inheriting the other pipe ends, which would hold a writer
  // open and keep a reader from ever seeing end of file. dup2 clears the flag on descriptors 0 and
  // 1.
  if (pipe2(fromProgram, O_CLOEXEC) != 0 || pipe2(toDisplay, O_CLOEXEC) != 0) return -1;
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t program = spawn(livedecode, -1, fromProgram[1]);
  const pid_t display = spawn({HYPDISPLAY_PROGRAM}, toDisplay[0], devNull);
  // The parent closes the ends its children use, so its read ends when livedecode exits, and
  // hypdisplay sees end of file once toDisplay[1] is closed below.
  close(fromProgram[1]);
  close(toDisplay[0]);
  close(devNull);
  double start = -1;
  char buffer[4096];
  for (ssize_t n; (n = read(fromProgram[0], buffer, sizeof buffer)) > 0;) {
    // The time is taken only at the first read that returns bytes.
    if (start < 0) start = monotonic();
    // A short or failed write stops the relay; closing the pipes then ends both sides.
    if (write(toDisplay[1], buffer, static_cast<size_t>(n)) != n) break;
  }
  close(fromProgram[0]);
  close(toDisplay[1]);
  waitpid(program, nullptr, 0);
  waitpid(display, nullptr, 0);
  return start;
}
