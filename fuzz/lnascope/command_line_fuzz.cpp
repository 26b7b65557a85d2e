// procComLine (with updateArgs) on argument vectors built from the input,
// after the toolkit has taken its own options.  Each byte below 0x80 picks a
// word from a list (the options, near misses, numbers in and out of range,
// phone-name lists that are good, short, a folder or missing); a byte from
// 0x80 on starts a literal word, the bytes up to the next NUL byte, with '/'
// turned into '_' so that a literal names nothing outside the current folder.
// At most 64 words follow the program name.
//
// Checked against the option rules modelled here: the scan runs from the
// last word to the first, a flag sets its flag, a value option takes the
// nearest word to its right that is still there (so the leftmost of a
// repeated option wins, and a value option with nothing left after it is a
// usage error, status 255), -h prints the usage text (status 1) when the
// scan reaches it, and every other word stays where it was in the order
// given.  Then the value checks of the leftmost -num_phones (1 to 400),
// -utterance (from 1, or last), -frame_ms (1 to 1000) and -seconds (1 to
// 3600) with their messages (status 255), and the phone-name
// list: a path that is missing or not a regular file fails with its message
// (255), else the names are those of the list split at whitespace
// (start_up_model.h).  On success: every option variable, lnaFile pointing
// at the argument itself, the words left in argv (the same pointers, in
// order, the terminator untouched), the names, nothing on standard error but
// the list's warnings, -snapshot's and -word_file's values pointing at the
// arguments themselves,
// and a frame store of maxFrames rows of numPhones bytes.
//
//   command_line_fuzz -max_len=2000 CORPUS
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "command_line.h"
#include "fatal_capture.h"
#include "start_up_model.h"
#include "start_up_run.h"
#include "viewer.h"
#include "viewer_state.h"

namespace {

const char *const defaultList = LNASCOPE_DEFAULT_ORTHO_FILE;

// Two lists in memory, named by their /proc paths: 400 names p0 to p399, and
// three names.
std::string fullList, shortList;

std::string listInMemory(const std::string &text) {
  int fd = memfd_create("phones", 0);
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) abort();
  return "/proc/self/fd/" + std::to_string(fd);
}

const std::vector<std::string> &wordList() {
  static std::vector<std::string> words;
  if (!words.empty()) return words;
  if (fullList.empty()) {
    std::string names;
    for (int i = 0; i < 400; i++) names += "p" + std::to_string(i) + (i % 10 == 9 ? "\n" : " ");
    fullList = listInMemory(names);
    shortList = listInMemory("sil a b\n");
  }
  words = {"-h", "-num_phones", "-ortho_file", "-lna_file", "-log_lna", "-draw_seg", "-colour", "-warn", "-utterance",
           "-watch", "-frame_ms", "-snapshot", "last", "Last", "1000", "1001",
           // near misses, which stay as they are
           "-H", "-num_phone", "--colour", "-colour=1", "-num_phones=5", "-Colour", "-hh", "-", "",
           // numbers
           "1", "54", "61", "400", "401", "0", "+7", " 12", "-3", "12abc", "2147483647", "2147483648",
           "99999999999999999999", "3", "3600", "3601",
           // files
           fullList, shortList, "/proc/self", "/nonexistent-lnascope-list", defaultList, "a.lna",
           // options added later, kept at the end so that saved inputs keep their meaning above
           "-word_file", "-seconds", "w.ctm"};
  return words;
}

std::vector<std::string> wordsOf(const uint8_t *data, size_t size) {
  const std::vector<std::string> &list = wordList();
  std::vector<std::string> words{"lnascope"};
  size_t at = 0;
  while (at < size && words.size() <= 64) {
    uint8_t b = data[at++];
    if (b < 0x80) {
      words.push_back(list[b % list.size()]);
      continue;
    }
    std::string literal;
    for (; at < size && data[at] != 0; at++) literal += data[at] == '/' ? '_' : static_cast<char>(data[at]);
    at++;  // the NUL
    words.push_back(literal);
  }
  return words;
}

enum ValueOption {
  numPhonesOption,
  orthoFileOption,
  lnaFileOption,
  utteranceOption,
  frameMsOption,
  snapshotOption,
  wordFileOption,
  secondsOption,
  valueOptions
};

struct Expected {
  int status = -1;
  std::string message;
  int numPhones = 54, utterance = 1, frameMs = 10, seconds = 5, secondsGiven = 0;
  int logDomain = 0, drawSeg = 0, colour = 0, warn = 0, watching = 0;
  int value[valueOptions] = {-1, -1, -1, -1, -1, -1, -1, -1};  // the word each value option took, -1: not given
  std::vector<int> left;                                       // the words left after the program name
  model::Names names;
};

// A path's list as the viewer must find it: its problem, or its names.
bool readList(const std::string &path, int wanted, Expected &e) {
  struct stat status;
  const char *problem = nullptr;
  if (stat(path.c_str(), &status) != 0) {
    problem = strerror(errno);
  } else if (!S_ISREG(status.st_mode)) {
    problem = "Not a regular file";
  }
  if (problem != nullptr) {
    e.status = 255;
    e.message = path + ": " + problem + "\n";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  e.names = model::splitList(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), wanted, path);
  e.message = e.names.warnings;
  return true;
}

Expected expected(const std::vector<std::string> &words) {
  Expected e;
  auto usageError = [&](int status) {
    e.status = status;
    e.message = usage(words[0], defaultList);
    return e;
  };
  std::deque<int> right;  // the words after the current one that are still there
  for (int k = static_cast<int>(words.size()) - 1; k >= 1; k--) {
    const std::string &w = words[k];
    int value = w == "-num_phones"   ? numPhonesOption
                : w == "-ortho_file" ? orthoFileOption
                : w == "-lna_file"   ? lnaFileOption
                : w == "-utterance"  ? utteranceOption
                : w == "-frame_ms"   ? frameMsOption
                : w == "-snapshot"   ? snapshotOption
                : w == "-word_file"  ? wordFileOption
                : w == "-seconds"    ? secondsOption
                                     : -1;
    if (w == "-h") return usageError(1);
    if (value >= 0) {
      if (right.empty()) return usageError(255);
      e.value[value] = right.front();
      right.pop_front();
    } else if (w == "-log_lna") {
      e.logDomain = 1;
    } else if (w == "-draw_seg") {
      e.drawSeg = 1;
    } else if (w == "-colour") {
      e.colour = 1;
    } else if (w == "-warn") {
      e.warn = 1;
    } else if (w == "-watch") {
      e.watching = 1;
    } else {
      right.push_front(k);
    }
  }
  e.left.assign(right.begin(), right.end());
  if (e.value[numPhonesOption] >= 0) {
    const std::string &text = words[e.value[numPhonesOption]];
    if (!model::wholeNumber(text, 1, 400, &e.numPhones)) {
      e.status = 255;
      e.message = "-num_phones must be a number from 1 to 400, not \"" + text + "\"\n";
      return e;
    }
  }
  if (e.value[utteranceOption] >= 0) {
    const std::string &text = words[e.value[utteranceOption]];
    if (text == "last") {
      e.utterance = 0;
    } else if (!model::wholeNumber(text, 1, INT_MAX, &e.utterance)) {
      e.status = 255;
      e.message = "-utterance must be a whole number from 1 or last, not \"" + text + "\"\n";
      return e;
    }
  }
  if (e.value[frameMsOption] >= 0) {
    const std::string &text = words[e.value[frameMsOption]];
    if (!model::wholeNumber(text, 1, 1000, &e.frameMs)) {
      e.status = 255;
      e.message = "-frame_ms must be a whole number from 1 to 1000, not \"" + text + "\"\n";
      return e;
    }
  }
  if (e.value[secondsOption] >= 0) {
    const std::string &text = words[e.value[secondsOption]];
    e.secondsGiven = 1;
    if (!model::wholeNumber(text, 1, 3600, &e.seconds)) {
      e.status = 255;
      e.message = "-seconds must be a whole number from 1 to 3600, not \"" + text + "\"\n";
      return e;
    }
  }
  readList(e.value[orthoFileOption] >= 0 ? words[e.value[orthoFileOption]] : defaultList, e.numPhones, e);
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  wordList();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<std::string> words = wordsOf(data, size);
  const Expected want = expected(words);

  // argv as main gets it: exactly argc + 1 entries, the last one null.
  const int given = static_cast<int>(words.size());
  char **argv = static_cast<char **>(malloc(sizeof(char *) * (given + 1)));
  for (int k = 0; k < given; k++) argv[k] = &words[k][0];
  argv[given] = nullptr;
  int argc = given;

  // Values no run leaves, so that a variable not set is seen.
  numPhones = utterance = logDomain = drawSeg = colour = warn = watching = frameMs = -7;
  lnaFile = nullptr;
  snapshotPath = "unset";
  wordFile = "unset";
  plotSeconds = plotSecondsGiven = -7;
  phones = nullptr;
  lnaArray = nullptr;

  std::string message;
  const int status = fuzz::runStartUp(&argc, argv, message);

  if (status != want.status || message != want.message) abort();
  if (status != -1) {
    fuzz::releaseStartUp(0);
    free(argv);
    return 0;
  }
  if (numPhones != want.numPhones || utterance != want.utterance || logDomain != want.logDomain ||
      drawSeg != want.drawSeg || colour != want.colour || warn != want.warn || watching != want.watching ||
      frameMs != want.frameMs)
    abort();
  if (plotSeconds != want.seconds || plotSecondsGiven != want.secondsGiven) abort();
  int wordsAt = want.value[wordFileOption];
  if (wordsAt >= 0 ? wordFile != &words[wordsAt][0] : wordFile != nullptr) abort();
  int snapshot = want.value[snapshotOption];
  if (snapshot >= 0 ? snapshotPath != &words[snapshot][0] : snapshotPath != nullptr) abort();
  int lna = want.value[lnaFileOption];
  if (lna >= 0 ? lnaFile != &words[lna][0] : lnaFile == nullptr || strcmp(lnaFile, "tmp.lna") != 0) abort();
  if (argc != 1 + static_cast<int>(want.left.size()) || argv[0] != &words[0][0] || argv[given] != nullptr) abort();
  for (size_t i = 0; i < want.left.size(); i++) {
    if (argv[1 + i] != &words[want.left[i]][0]) abort();
  }
  for (int i = 0; i < numPhones; i++) {
    if (phones[i] == nullptr || want.names.names[i] != phones[i]) abort();
  }
  for (int f = 0; f < maxFrames; f++) {
    lnaArray[f][0] = 1;
    lnaArray[f][numPhones - 1] = 1;
  }
  fuzz::releaseStartUp(numPhones);
  free(argv);
  return 0;
}
