#include "input_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string systemError(const std::string &what) {
  return what + ": " + strerror(errno);
}

// Copies descriptor in to an unnamed temporary file; returns its descriptor,
// or -1 with errno set.
int spool(int in) {
  const char *folder = getenv("TMPDIR");
  if (folder == nullptr || *folder == '\0') folder = "/tmp";
  int out = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (out < 0) {
    FILE *f = tmpfile();
    if (f == nullptr) return -1;
    out = dup(fileno(f));
    fclose(f);
    if (out < 0) return -1;
  }
  static char buffer[1 << 16];
  for (;;) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      close(out);
      errno = e;
      return -1;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        const int e = errno;
        close(out);
        errno = e;
        return -1;
      }
      done += w;
    }
  }
  return out;
}

// The mapping of the input being read, and how far it has been let go.
const unsigned char *mappingStart = nullptr, *mappingEnd = nullptr, *released = nullptr;
const size_t kReleaseStep = 4u << 20;

}  // namespace

void releaseMappedBefore(const void *point) {
  const uintptr_t p = reinterpret_cast<uintptr_t>(point), start = reinterpret_cast<uintptr_t>(mappingStart);
  const uintptr_t end = reinterpret_cast<uintptr_t>(mappingEnd), done = reinterpret_cast<uintptr_t>(released);
  if (start == 0 || p < start || p > end || p < done || p - done < kReleaseStep) return;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t before = p / page * page;
  if (before > start) madvise(const_cast<unsigned char *>(mappingStart), before - start, MADV_DONTNEED);
  released = static_cast<const unsigned char *>(point);
}

bool InputFile::open(const char *path, std::string *error) {
  const bool standardInput = strcmp(path, "-") == 0;
  label_ = standardInput ? "standard input" : path;
  int fd = standardInput ? STDIN_FILENO : ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = systemError(label_);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *error = systemError(label_);
    if (!standardInput) close(fd);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    *error = label_ + ": is a folder";
    if (!standardInput) close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    const int copy = spool(fd);
    if (!standardInput) close(fd);
    if (copy < 0 || fstat(copy, &st) != 0) {
      *error = systemError(label_);
      if (copy >= 0) close(copy);
      return false;
    }
    fd = copy;
  }
  size_ = static_cast<size_t>(st.st_size);
  if (size_ > 0) {
    mapped_ = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped_ == MAP_FAILED) {
      mapped_ = nullptr;
      *error = systemError(label_);
      if (fd != STDIN_FILENO) close(fd);
      return false;
    }
    // Read once from start to end; pages behind can go.
    madvise(mapped_, size_, MADV_SEQUENTIAL);
    data_ = static_cast<const unsigned char *>(mapped_);
    mappingStart = released = data_;
    mappingEnd = data_ + size_;
  } else {
    static const unsigned char nothing = 0;
    data_ = &nothing;
  }
  if (fd != STDIN_FILENO) close(fd);
  return true;
}

InputFile::~InputFile() {
  if (mapped_ == nullptr) return;
  if (mappingStart == mapped_) mappingStart = mappingEnd = released = nullptr;
  munmap(mapped_, size_);
}
