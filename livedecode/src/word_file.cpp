/*
 * Turns the word decoder's words of each utterance into CTM text and writes them to the two word
 * files, after the targets are checked. Words arrive through publish() on the word decoder's
 * thread and are kept in known_ under mutex_. beforePicture(), on the phone decoder's thread,
 * copies one utterance's latest words under the lock and writes them outside it: to the replaced
 * file as utterance 1, and to -word_all under the stream's number. wordsProblem decides whether an
 * existing file may be overwritten.
 */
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
#include "wave_header.h"

namespace {

// What every word file this program writes begins with.
const char kFirstWords[] = ";; utterance ";

// Hundredths as seconds with two decimals.
std::string seconds(long long hundredths) {
  // The sign is written apart and the parts come from the absolute value, so -5 gives "-0.05" and
  // 1234 gives "12.34".
  char text[32];
  snprintf(text, sizeof text, "%s%lld.%02lld", hundredths < 0 ? "-" : "", llabs(hundredths) / 100,
           llabs(hundredths) % 100);
  return text;
}

}  // namespace

int isFiller(const std::string &word) {
  // One character could otherwise match itself as both brackets, as "<" would.
  if (word.size() < 2) return 0;
  return (word.front() == '<' && word.back() == '>') || (word.front() == '[' && word.back() == ']');
}

std::string spokenWord(const std::string &word) {
  // For "read(2)": size 7, back ')', open 4, and 4 + 2 < 7, so the digit at 5 is checked and
  // "read" is returned. "(2)" (open 0) and "a()" (no digit) stay as they are.
  if (word.size() < 3 || word.back() != ')') return word;
  const size_t open = word.rfind('(');
  if (open == std::string::npos || open == 0 || open + 2 >= word.size()) return word;
  for (size_t i = open + 1; i + 1 < word.size(); i++)
    if (word[i] < '0' || word[i] > '9') return word;
  return word.substr(0, open);
}

std::string ctmUtterance(int fileUtterance, const UtteranceWords &words) {
  constexpr long long kSamplesPerHundredth = kSampleRate / 100;
  // The start is rounded to the nearest hundredth. With 160 samples a hundredth, startSample 2440
  // gives (2440 + 80) / 160 = 15, so "0.15".
  std::string text = ";; utterance " + std::to_string(words.utterance) + (words.final ? " final" : " partial") +
                     " from " + seconds((words.startSample + kSamplesPerHundredth / 2) / kSamplesPerHundredth) + "\n";
  for (const TimedWord &word : words.words) {
    // Frames are inclusive, so a word on frames 3 to 7 begins at 0.03 and lasts 0.05.
    text += std::to_string(fileUtterance) + " A " + seconds(word.first) + " " + seconds(word.last - word.first + 1) +
            " " + word.word;
    if (words.final && word.confidence >= 0) {
      char confidence[16];
      // A confidence above 1 is written as 1.000.
      snprintf(confidence, sizeof confidence, " %.3f", word.confidence > 1 ? 1.0 : word.confidence);
      text += confidence;
    }
    text += "\n";
  }
  return text;
}

// An existing file that holds something, but not words this program wrote,
// is left alone: a name given by mistake must not destroy it.
std::string wordsProblem(ReadBytes read, void *context) {
  // Up to 64 bytes are read in a loop, because a read may return fewer bytes than asked before the
  // end.
  std::string start(64, '\0');
  size_t got = 0;
  while (got < start.size()) {
    const size_t n = read(context, &start[got], start.size() - got);
    if (n == 0) break;
    got += n;
  }
  start.resize(got);
  // An empty file, or one that starts like this program's output, has no problem; the empty string
  // says so.
  if (start.empty() || start.compare(0, sizeof kFirstWords - 1, kFirstWords) == 0) return "";
  if (start.compare(0, 4, "RIFF") == 0) return "holds WAV audio, not words";
  if (const char *audio = otherAudioKind(start)) return "holds " + std::string(audio) + ", not words";
  return std::string("does not begin with \"") + kFirstWords + "\", so it is not a word file";
}

// The description and the check that the target helpers use for both word files.
const TargetKind kWordFile = {"a word file", wordsProblem};

void checkWordTargets(const char *wordFile, const char *wordAll, const char *lnaFile, const char *lnaAll,
                      const std::vector<std::string> &inputs) {
  // A word file goes beside its LNA file, so it is refused without one.
  if (wordFile != nullptr && lnaFile == nullptr)
    Spanic("-word_file %s: needs -lna_file, beside which it goes\n", wordFile);
  if (wordAll != nullptr && lnaAll == nullptr) Spanic("-word_all %s: needs -lna_all, beside which it goes\n", wordAll);
  if (wordFile != nullptr) checkTarget("-word_file", wordFile, true, inputs, kWordFile);
  if (wordAll != nullptr) checkTarget("-word_all", wordAll, false, inputs, kWordFile);
  // No file may be named by two of the four targets.
  checkDistinctTargets(
      {{"-word_file", wordFile}, {"-word_all", wordAll}, {"-lna_file", lnaFile}, {"-lna_all", lnaAll}});
}

WordFiles::WordFiles(const char *replacedFile, const char *appendedFile) {
  if (replacedFile != nullptr) replaced_.reset(new ReplacedFile("-word_file", replacedFile));
  if (appendedFile != nullptr) {
    appended_ = appendedFile;
    appendFd_ = openAppendedTarget("-word_all", appendedFile, kWordFile);
    struct stat status;
    // Only a regular file is emptied at start and cut back after a failed write.
    appendRegular_ = fstat(appendFd_, &status) == 0 && S_ISREG(status.st_mode);
  }
}

void WordFiles::start() {
  if (appendFd_ >= 0) keepMadeTarget(appendFd_);
  // A pipe or terminal is left as it is.
  if (appendRegular_ && ftruncate(appendFd_, 0) != 0) Sperror("-word_all %s", appended_.c_str());
}

void WordFiles::abandon() {
  if (appendFd_ >= 0) removeMadeTarget(appendFd_);
}

WordFiles::~WordFiles() {
  if (appendFd_ >= 0) close(appendFd_);
}

void WordFiles::publish(const UtteranceWords &words) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A later publish of the same utterance replaces the earlier words.
  known_[words.utterance] = words;
}

void WordFiles::beforePicture(int utterance, int final, int replaced, int appended) {
  UtteranceWords words;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = known_.find(utterance);
    // An utterance that was never published still gets its comment line, with no words, start 0
    // and "partial".
    if (found != known_.end()) words = found->second;
    words.utterance = utterance;
    // Older utterances that never had a final picture are dropped too.
    if (final) known_.erase(known_.begin(), known_.upper_bound(utterance));
  }
  if (replaced && replaced_) {
    const std::string text = ctmUtterance(1, words);
    replaced_->replace(text.data(), text.size());
  }
  if (appended && appendFd_ >= 0) {
    // An utterance is whole or absent: a write that fails (a full file
    // system, a size limit) is taken back.
    const off_t before = appendRegular_ ? lseek(appendFd_, 0, SEEK_END) : 0;
    const std::string text = ctmUtterance(utterance, words);
    if (!writeAll(appendFd_, text.data(), text.size())) {
      // errno is saved because ftruncate may change it before Sperror reports it.
      const int error = errno;
      if (appendRegular_ && before >= 0) {
        // Taking it back may fail too; the write's error is the one said.
        const int takenBack = ftruncate(appendFd_, before);
        (void)takenBack;
      }
      errno = error;
      Sperror("-word_all %s: the utterance is left out, the file ends with the one before", appended_.c_str());
    }
  }
}
