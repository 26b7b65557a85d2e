#include "lna_writer.h"

#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "phone_set.h"
#include "slib.h"

namespace {

void writeAll(int fd, const std::vector<unsigned char> &bytes, const std::string &path) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Sperror("%s", path.c_str());
    done += static_cast<size_t>(n);
  }
}

}  // namespace

unsigned char probabilityByte(double p) {
  if (!(p > 0)) return 255;
  const double value = floor(-24.0 * log(p));
  if (value < 0) return 0;
  if (value > 254) return 254;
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
    std::string probe;
    const int fd = temporaryFile(&probe);
    close(fd);
    unlink(probe.c_str());
  }
  if (appendedFile != nullptr) {
    appended_ = appendedFile;
    appendFd_ = open(appendedFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (appendFd_ < 0) Sperror("-lna_all %s", appendedFile);
  }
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
  *path = pattern;
  return fd;
}

void LnaWriter::write(const std::vector<unsigned char> &records) {
  replace(records);
  append(records);
}

void LnaWriter::replace(const std::vector<unsigned char> &records) {
  if (!replaced_.empty()) {
    std::string temporary;
    const int fd = temporaryFile(&temporary);
    writeAll(fd, records, temporary);
    if (fchmod(fd, fileMode_) != 0) Sperror("%s", temporary.c_str());
    if (close(fd) != 0) Sperror("%s", temporary.c_str());
    if (rename(temporary.c_str(), replaced_.c_str()) != 0) {
      const int renameError = errno;
      unlink(temporary.c_str());
      errno = renameError;
      Sperror("-lna_file %s", replaced_.c_str());
    }
  }
}

void LnaWriter::append(const std::vector<unsigned char> &records) {
  if (appendFd_ >= 0) writeAll(appendFd_, records, appended_);
}
