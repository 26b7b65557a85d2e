/*
 * Turns phone probabilities into LNA records and writes them to up to two targets: a file replaced
 * whole, through ReplacedFile, and a locked file appended to. The constructor checks and opens
 * both; start() then keeps and empties the appended file, or abandon() removes it if this run made
 * it. write() sends each utterance to both targets, and the destructor closes the descriptor.
 */
#include "lna_writer.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lna_targets.h"
#include "phone_set.h"
#include "replaced_file.h"
#include "slib.h"

namespace {}  // namespace

unsigned char probabilityByte(double p) {
  // The negated test also catches zero, negative values and NaN, which all give 255.
  if (!(p > 0)) return 255;
  // For example, p = 0.5 gives floor(16.64) = 16; p above 1 gives a negative value, clamped to 0.
  const double value = floor(-24.0 * log(p));
  if (value < 0) return 0;
  if (value > 255) return 255;
  return static_cast<unsigned char>(value);
}

std::vector<unsigned char> lnaRecords(const std::vector<double> &probabilities, int frames) {
  std::vector<unsigned char> records;
  // frames must be at least 0, and probabilities must hold frames × kPhoneCount values.
  records.reserve(static_cast<size_t>(frames) * (1 + kPhoneCount));
  for (int f = 0; f < frames; f++) {
    records.push_back(f == frames - 1 ? 0x80 : 0);
    for (int i = 0; i < kPhoneCount; i++)
      records.push_back(probabilityByte(probabilities[static_cast<size_t>(f) * kPhoneCount + i]));
  }
  return records;
}

LnaWriter::LnaWriter(const char *replacedFile, const char *appendedFile) {
  if (replacedFile != nullptr) replaced_.reset(new ReplacedFile("-lna_file", replacedFile));
  if (appendedFile != nullptr) {
    appended_ = appendedFile;
    appendFd_ = openAppendedTarget("-lna_all", appendedFile, kLnaRecords);
    struct stat status;
    // Only a regular file is emptied in start() and cut back after a failed write; a pipe or
    // device is written as it is.
    appendRegular_ = fstat(appendFd_, &status) == 0 && S_ISREG(status.st_mode);
  }
}

void LnaWriter::start() {
  if (appendFd_ >= 0) keepMadeTarget(appendFd_);
  if (appendRegular_ && ftruncate(appendFd_, 0) != 0) Sperror("-lna_all %s", appended_.c_str());
}

void LnaWriter::abandon() {
  if (appendFd_ >= 0) removeMadeTarget(appendFd_);
}

LnaWriter::~LnaWriter() {
  if (appendFd_ >= 0) close(appendFd_);
}

void LnaWriter::write(const std::vector<unsigned char> &records) {
  replace(records);
  append(records);
}

void LnaWriter::replace(const std::vector<unsigned char> &records) {
  if (replaced_) replaced_->replace(records.data(), records.size());
}

// Under the file's lock this run is its only writer, so its length before
// the write is where the utterance begins.
void LnaWriter::append(const std::vector<unsigned char> &records) {
  if (appendFd_ < 0) return;
  struct stat before;
  // before.st_size is the length that a failed write is cut back to.
  if (appendRegular_ && fstat(appendFd_, &before) != 0) Sperror("-lna_all %s", appended_.c_str());
  if (writeAll(appendFd_, records.data(), records.size())) return;
  // errno is saved because ftruncate may overwrite it, then restored so that Sperror reports the
  // failed write.
  const int error = errno;
  if (appendRegular_ && ftruncate(appendFd_, before.st_size) != 0)
    Sperror("-lna_all %s: an utterance is cut short at its end, and cannot be taken back", appended_.c_str());
  errno = error;
  Sperror("-lna_all %s: the utterance is left out, the file ends with the one before", appended_.c_str());
}
