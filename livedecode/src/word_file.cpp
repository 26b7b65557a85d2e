#include "word_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "audio_input.h"
#include "lna_targets.h"
#include "slib.h"

namespace {

// What every word file this program writes begins with.
const char kFirstWords[] = ";; utterance ";

// Writes text whole; 0 with errno set on failure.
int writeAll(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 0;
    done += static_cast<size_t>(n);
  }
  return 1;
}

// Hundredths as seconds with two decimals.
std::string seconds(long long hundredths) {
  char text[32];
  snprintf(text, sizeof text, "%s%lld.%02lld", hundredths < 0 ? "-" : "", llabs(hundredths) / 100,
           llabs(hundredths) % 100);
  return text;
}

// The temporary word file being written, removed however the program ends
// on an error.
char temporaryInFlight[PATH_MAX];
std::mutex temporaryMutex;

void removeTemporaryInFlight() {
  std::lock_guard<std::mutex> lock(temporaryMutex);
  if (temporaryInFlight[0] != '\0') unlink(temporaryInFlight);
  temporaryInFlight[0] = '\0';
}

bool sameFile(const char *a, const char *b) {
  struct stat sa, sb;
  const int aFound = stat(a, &sa) == 0, bFound = stat(b, &sb) == 0;
  if (aFound && bFound) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return !aFound && !bFound && std::string(a) == b;
}

// An existing regular file that holds something, but not words this program
// wrote, is left alone: a name given by mistake must not destroy it.
void checkHoldsWords(const char *option, const char *path) {
  struct stat target;
  if (stat(path, &target) != 0 || !S_ISREG(target.st_mode) || target.st_size == 0) return;
  std::string start(sizeof kFirstWords - 1, '\0');
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ssize_t got = fd < 0 ? -1 : read(fd, &start[0], start.size());
  if (fd >= 0) close(fd);
  if (got != static_cast<ssize_t>(start.size()) || start != kFirstWords)
    Spanic("%s %s: does not begin with \"%s\", so it is not a word file; it is left as it is\n", option, path,
           kFirstWords);
}

}  // namespace

int isFiller(const std::string &word) {
  if (word.size() < 2) return 0;
  return (word.front() == '<' && word.back() == '>') || (word.front() == '[' && word.back() == ']');
}

std::string spokenWord(const std::string &word) {
  if (word.size() < 3 || word.back() != ')') return word;
  const size_t open = word.rfind('(');
  if (open == std::string::npos || open == 0 || open + 2 >= word.size()) return word;
  for (size_t i = open + 1; i + 1 < word.size(); i++)
    if (word[i] < '0' || word[i] > '9') return word;
  return word.substr(0, open);
}

std::string ctmUtterance(int fileUtterance, const UtteranceWords &words) {
  constexpr long long kSamplesPerHundredth = kSampleRate / 100;
  std::string text = ";; utterance " + std::to_string(words.utterance) + (words.final ? " final" : " partial") +
                     " from " + seconds((words.startSample + kSamplesPerHundredth / 2) / kSamplesPerHundredth) + "\n";
  for (const TimedWord &word : words.words) {
    text += std::to_string(fileUtterance) + " A " + seconds(word.first) + " " + seconds(word.last - word.first + 1) +
            " " + word.word;
    if (words.final && word.confidence >= 0) {
      char confidence[16];
      snprintf(confidence, sizeof confidence, " %.3f", word.confidence > 1 ? 1.0 : word.confidence);
      text += confidence;
    }
    text += "\n";
  }
  return text;
}

void checkWordTargets(const char *wordFile, const char *wordAll, const char *lnaFile, const char *lnaAll,
                      const std::vector<std::string> &inputs) {
  if (wordFile != nullptr && lnaFile == nullptr)
    Spanic("-word_file %s: needs -lna_file, beside which it goes\n", wordFile);
  if (wordAll != nullptr && lnaAll == nullptr) Spanic("-word_all %s: needs -lna_all, beside which it goes\n", wordAll);
  const OutputKind words = {"a word file", "words", false};
  if (wordFile != nullptr) {
    checkOutputTarget("-word_file", wordFile, true, words, inputs);
    checkHoldsWords("-word_file", wordFile);
  }
  if (wordAll != nullptr) {
    checkOutputTarget("-word_all", wordAll, false, words, inputs);
    checkHoldsWords("-word_all", wordAll);
  }
  const struct {
    const char *option, *path;
  } targets[] = {{"-word_file", wordFile}, {"-word_all", wordAll}, {"-lna_file", lnaFile}, {"-lna_all", lnaAll}};
  for (int i = 0; i < 2; i++)
    for (int j = i + 1; j < 4; j++)
      if (targets[i].path != nullptr && targets[j].path != nullptr && sameFile(targets[i].path, targets[j].path))
        Spanic("%s %s and %s %s: the same file\n", targets[i].option, targets[i].path, targets[j].option,
               targets[j].path);
}

WordFiles::WordFiles(const char *replacedFile, const char *appendedFile) {
  const mode_t mask = umask(0);
  umask(mask);
  fileMode_ = 0666 & ~mask;
  if (replacedFile != nullptr) {
    replaced_ = replacedFile;
    static const int registered = atexit(removeTemporaryInFlight);
    (void)registered;
    // A folder in which no file can be made is said now, not at the first
    // picture.
    std::string probe;
    close(temporaryFile(&probe));
    removeTemporaryInFlight();
  }
  if (appendedFile != nullptr) {
    appended_ = appendedFile;
    appendFd_ = open(appendedFile, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
    if (appendFd_ < 0) Sperror("-word_all %s", appendedFile);
  }
}

WordFiles::~WordFiles() {
  if (appendFd_ >= 0) close(appendFd_);
}

void WordFiles::publish(const UtteranceWords &words) {
  std::lock_guard<std::mutex> lock(mutex_);
  known_[words.utterance] = words;
}

void WordFiles::beforePicture(int utterance, int final, int replaced, int appended) {
  UtteranceWords words;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = known_.find(utterance);
    if (found != known_.end()) words = found->second;
    words.utterance = utterance;
    if (final) known_.erase(known_.begin(), known_.upper_bound(utterance));
  }
  if (replaced && !replaced_.empty()) replace(ctmUtterance(1, words));
  if (appended && appendFd_ >= 0 && !writeAll(appendFd_, ctmUtterance(utterance, words)))
    Sperror("-word_all %s", appended_.c_str());
}

int WordFiles::temporaryFile(std::string *path) const {
  const size_t slash = replaced_.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : replaced_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? replaced_ : replaced_.substr(slash + 1);
  *path = folder + "." + base + ".XXXXXX";
  const int fd = mkostemp(&(*path)[0], O_CLOEXEC);
  if (fd < 0) Sperror("-word_file %s: cannot create a file in its folder", replaced_.c_str());
  std::lock_guard<std::mutex> lock(temporaryMutex);
  snprintf(temporaryInFlight, sizeof temporaryInFlight, "%s", path->c_str());
  return fd;
}

// Written under a new name in the same folder, then renamed over the file.
void WordFiles::replace(const std::string &text) {
  std::string temporary;
  const int fd = temporaryFile(&temporary);
  int done = writeAll(fd, text) && fchmod(fd, fileMode_) == 0;
  int error = errno;
  if (close(fd) != 0 && done) {
    done = 0;
    error = errno;
  }
  if (done && rename(temporary.c_str(), replaced_.c_str()) != 0) {
    done = 0;
    error = errno;
  }
  if (!done) {
    removeTemporaryInFlight();
    errno = error;
    Sperror("-word_file %s", replaced_.c_str());
  }
  std::lock_guard<std::mutex> lock(temporaryMutex);
  temporaryInFlight[0] = '\0';
}
