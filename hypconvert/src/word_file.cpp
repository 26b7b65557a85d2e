#include "word_file.h"

#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "slib.h"

namespace {

bool blankSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool filler(const std::string &w) {
  return w.size() >= 2 && ((w.front() == '<' && w.back() == '>') || (w.front() == '[' && w.back() == ']'));
}

// Seconds to hundredths, the CTM's resolution.
long long hundredths(double seconds) {
  return llround(seconds * 100);
}

std::string seconds(long long hundredths) {
  char text[32];
  snprintf(text, sizeof text, "%lld.%02lld", hundredths / 100, hundredths % 100);
  return text;
}

bool sameFile(const struct stat &a, int fd) {
  struct stat b;
  return fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::string ctmWord(const std::string &word) {
  std::string w;
  size_t i = 0;
  while (i < word.size() && blankSpace(static_cast<unsigned char>(word[i]))) i++;
  size_t last = word.size();
  while (last > i && blankSpace(static_cast<unsigned char>(word[last - 1]))) last--;
  for (; i < last; i++) {
    const unsigned char c = static_cast<unsigned char>(word[i]);
    if (blankSpace(c)) {
      if (!w.empty() && w.back() != '_') w += '_';
    } else if (c < 0x20 || c == 0x7F) {
      w += '?';
    } else {
      w += static_cast<char>(c);
    }
  }
  return filler(w) ? std::string() : w;
}

std::string ctmUtterance(long number, const LineResult &result, double unit) {
  const long long start = result.hasStart ? hundredths(result.start * unit) : 0;
  const std::string n = std::to_string(number);
  std::string ctm = ";; utterance " + n + " final from " + seconds(start) + "\n";
  for (const TimedWord &t : result.words) {
    const std::string word = ctmWord(t.word);
    if (word.empty()) continue;
    // Times from the utterance's start; a word the result puts before it
    // begins at its start.
    const long long begin = std::max(hundredths(t.start * unit) - start, 0LL);
    const long long end = std::max(hundredths(t.end * unit) - start, begin);
    ctm += n + " A " + seconds(begin) + " " + seconds(end - begin) + " " + word;
    if (t.hasConf && t.conf >= 0 && t.conf <= 1) {
      char conf[16];
      snprintf(conf, sizeof conf, " %.2f", t.conf);
      ctm += conf;
    }
    ctm += '\n';
  }
  return ctm;
}

WordFile::WordFile(const char *path, int inputFd) : path_(path) {
  fd_ = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) Sperror("-word_file %s", path);
  struct stat st;
  if (fstat(fd_, &st) != 0) Sperror("-word_file %s", path);
  regular_ = S_ISREG(st.st_mode);
  if (!regular_) return;  // a pipe, a terminal, /dev/null: written as it is
  if (sameFile(st, inputFd)) Spanic("-word_file %s: the input; not replaced\n", path);
  if (sameFile(st, STDOUT_FILENO)) Spanic("-word_file %s: standard output; not replaced\n", path);
  // An existing file is replaced only when it is a word file already (its
  // first line a CTM comment) or empty.
  if (st.st_size > 0) {
    char first[2] = {0, 0};
    const int in = open(path, O_RDONLY | O_CLOEXEC);
    const bool words = in >= 0 && pread(in, first, sizeof first, 0) == 2 && first[0] == ';' && first[1] == ';';
    if (in >= 0) close(in);
    if (!words) Spanic("-word_file %s: exists and is not a word file (CTM); not replaced\n", path);
  }
  if (ftruncate(fd_, 0) != 0) Sperror("-word_file %s", path);
}

WordFile::~WordFile() {
  close(fd_);
}

void WordFile::write(const std::string &bytes) {
  const off_t before = regular_ ? lseek(fd_, 0, SEEK_CUR) : -1;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A full disk or a limit on the file's size: the utterance is taken
      // back, so that the file ends with whole ones.
      const int error = n < 0 ? errno : ENOSPC;
      if (before >= 0 && ftruncate(fd_, before) == 0) lseek(fd_, before, SEEK_SET);
      errno = error;
      Sperror("-word_file %s", path_.c_str());
    }
  }
}
