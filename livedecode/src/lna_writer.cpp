#include "lna_writer.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "lna_targets.h"
#include "phone_set.h"
#include "slib.h"

namespace {

// Writes bytes, in one write unless the system takes fewer; 0 with errno
// set on failure.
int writeAll(int fd, const std::vector<unsigned char> &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 0;
    done += static_cast<size_t>(n);
  }
  return 1;
}

// The temporary file being written, if any, so that however the program
// ends on an error (here, or in another thread) it is removed.
std::mutex temporaryMutex;
char temporaryInFlight[PATH_MAX];

void setTemporaryInFlight(const std::string &path) {
  std::lock_guard<std::mutex> lock(temporaryMutex);
  snprintf(temporaryInFlight, sizeof temporaryInFlight, "%s", path.c_str());
}

// Removes the temporary file, unless it has been renamed (kept 0).
void endTemporaryInFlight(int removed) {
  std::lock_guard<std::mutex> lock(temporaryMutex);
  if (removed && temporaryInFlight[0] != '\0') unlink(temporaryInFlight);
  temporaryInFlight[0] = '\0';
}

void removeTemporaryInFlight() {
  endTemporaryInFlight(1);
}

}  // namespace

unsigned char probabilityByte(double p) {
  if (!(p > 0)) return 255;
  const double value = floor(-24.0 * log(p));
  if (value < 0) return 0;
  if (value > 255) return 255;
  return static_cast<unsigned char>(value);
}

std::vector<unsigned char> lnaRecords(const std::vector<double> &probabilities, int frames) {
  std::vector<unsigned char> records;
  records.reserve(static_cast<size_t>(frames) * (1 + kPhoneCount));
  for (int f = 0; f < frames; f++) {
    records.push_back(f == frames - 1 ? 0x80 : 0);
    for (int i = 0; i < kPhoneCount; i++)
      records.push_back(probabilityByte(probabilities[static_cast<size_t>(f) * kPhoneCount + i]));
  }
  return records;
}

LnaWriter::LnaWriter(const char *replacedFile, const char *appendedFile) {
  const mode_t mask = umask(0);
  umask(mask);
  fileMode_ = 0666 & ~mask;
  if (replacedFile != nullptr) {
    replaced_ = replacedFile;
    struct stat existing;
    if (stat(replacedFile, &existing) == 0 && S_ISREG(existing.st_mode)) fileMode_ = existing.st_mode & 07777;
    static const int registered = atexit(removeTemporaryInFlight);
    (void)registered;
    std::string probe;
    const int fd = temporaryFile(&probe);
    close(fd);
    removeTemporaryInFlight();
  }
  if (appendedFile != nullptr) {
    appended_ = appendedFile;
    appendFd_ = openAppendedTarget("-lna_all", appendedFile, kLnaRecords);
    struct stat status;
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

int LnaWriter::temporaryFile(std::string *path) const {
  const size_t slash = replaced_.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : replaced_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? replaced_ : replaced_.substr(slash + 1);
  std::string pattern = folder + "." + base + ".XXXXXX";
  const int fd = mkostemp(&pattern[0], O_CLOEXEC);
  if (fd < 0) Sperror("-lna_file %s: cannot create a file in its folder", replaced_.c_str());
  setTemporaryInFlight(pattern);
  *path = pattern;
  return fd;
}

void LnaWriter::write(const std::vector<unsigned char> &records) {
  replace(records);
  append(records);
}

void LnaWriter::replace(const std::vector<unsigned char> &records) {
  if (replaced_.empty()) return;
  std::string temporary;
  const int fd = temporaryFile(&temporary);
  int done = writeAll(fd, records) && fchmod(fd, fileMode_) == 0;
  int error = errno;
  if (close(fd) != 0 && done) {
    done = 0;
    error = errno;
  }
  if (done && rename(temporary.c_str(), replaced_.c_str()) != 0) {
    done = 0;
    error = errno;
  }
  endTemporaryInFlight(!done);
  if (!done) {
    errno = error;
    Sperror("-lna_file %s", replaced_.c_str());
  }
}

// Under the file's lock this run is its only writer, so its length before
// the write is where the utterance begins.
void LnaWriter::append(const std::vector<unsigned char> &records) {
  if (appendFd_ < 0) return;
  struct stat before;
  if (appendRegular_ && fstat(appendFd_, &before) != 0) Sperror("-lna_all %s", appended_.c_str());
  if (writeAll(appendFd_, records)) return;
  const int error = errno;
  if (appendRegular_ && ftruncate(appendFd_, before.st_size) != 0)
    Sperror("-lna_all %s: an utterance is cut short at its end, and cannot be taken back", appended_.c_str());
  errno = error;
  Sperror("-lna_all %s: the utterance is left out, the file ends with the one before", appended_.c_str());
}
