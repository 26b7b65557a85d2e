/*
 * Gives an input as one mapped block of bytes. A regular file is mapped directly. Any other input
 * that is not a folder is first copied by spool into an unnamed temporary file. The copy is
 * checked by the caller's start test, by the byte limit, and by the room left on the temporary
 * folder's file system. One module-wide record holds the watched mapping, and readers call
 * releaseMappedBefore as they go so that pages already read are dropped. InputFile::open registers
 * its mapping, and the destructor unregisters it before unmapping.
 */
#include "input_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

std::string systemError(const std::string &what) {
  const int e = errno;
  return what + ": " + strerror(e) + (e == EFBIG ? " (the file size limit, ulimit -f)" : "");
}

const size_t kStartBytes = 64 << 10;
const uint64_t kCheckSpaceEvery = 64u << 20;

std::string sizeText(uint64_t bytes) {
  // Sizes are shown in whole units rounded down, so 1.5 GiB is shown as "1 GiB".
  if (bytes >= (1u << 30)) return std::to_string(bytes >> 30) + " GiB";
  if (bytes >= (1u << 20)) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

const char *temporaryFolder() {
  const char *folder = getenv("TMPDIR");
  return folder == nullptr || *folder == '\0' ? "/tmp" : folder;
}

}  // namespace

int temporaryFile(const std::string &label, std::string *error) {
  const char *folder = temporaryFolder();
  // O_TMPFILE makes a file with no name, so nothing is left behind. When it fails, tmpfile's
  // descriptor is duplicated, so the file stays open after the FILE is closed.
  int fd = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    FILE *f = tmpfile();
    fd = f == nullptr ? -1 : dup(fileno(f));
    if (f != nullptr) fclose(f);
    if (fd < 0) *error = systemError(label + ": a temporary file in " + folder);
  }
  return fd;
}

bool roomLeft(int fd, const std::string &label, std::string *error) {
  struct statvfs fs;
  // When the file system cannot be asked, copying goes on.
  if (fstatvfs(fd, &fs) != 0) return true;
  const uint64_t total = static_cast<uint64_t>(fs.f_blocks) * fs.f_frsize;
  const uint64_t free = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
  // The reserve is the smaller of a tenth of the file system and 1 GiB: a 4 GiB file system keeps
  // about 410 MiB free, and one of 100 GiB keeps 1 GiB.
  const uint64_t reserve = total / 10 < (1ull << 30) ? total / 10 : 1ull << 30;
  if (free >= reserve) return true;
  *error = label + ": it would fill " + temporaryFolder() +
           " (which keeps 1 GiB, or a tenth, free); set TMPDIR to a folder with room";
  return false;
}

namespace {

// Copies descriptor in to an unnamed temporary file; returns its
// descriptor, or -1 with *error set (label is the stream's name).
int spool(int in, const std::string &label, const StreamLimits &limits, std::string *error) {
  const int out = temporaryFile(label, error);
  if (out < 0) return -1;
  static unsigned char buffer[kStartBytes];
  uint64_t copied = 0, checked = 0;
  for (bool end = false; !end;) {
    // Whole pieces, so that the first can be judged.
    size_t have = 0;
    // The buffer is filled fully unless the stream ends, because pipes can return short reads;
    // this way the start test always sees a full 64 KiB.
    while (have < sizeof buffer) {
      const ssize_t n = read(in, buffer + have, sizeof buffer - have);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        *error = systemError(label);
        close(out);
        return -1;
      }
      if (n == 0) {
        end = true;
        break;
      }
      have += static_cast<size_t>(n);
    }
    // Only the first piece is judged, and only when no end was met while filling it; a stream
    // shorter than 64 KiB never reaches the start test.
    if (copied == 0 && !end && limits.start) {
      const std::string refusal = limits.start(buffer, have);
      if (!refusal.empty()) {
        *error = label + ": " + refusal;
        close(out);
        return -1;
      }
    }
    // The limit is checked before the piece is written, so the copy never grows past maxBytes.
    if (copied + have > limits.maxBytes) {
      *error = label + ": more than " + sizeText(limits.maxBytes) +
               " from a stream, the most that is copied aside; save it to a file and name the file";
      close(out);
      return -1;
    }
    // Room is checked before the first write, and again each time 64 MiB more has been copied
    // since the last check.
    if (copied == 0 || copied - checked >= kCheckSpaceEvery) {
      checked = copied;
      if (!roomLeft(out, label + ": copying the stream aside", error)) {
        close(out);
        return -1;
      }
    }
    for (size_t done = 0; done < have;) {
      const ssize_t w = write(out, buffer + done, have - done);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        *error = systemError(label);
        close(out);
        return -1;
      }
      done += static_cast<size_t>(w);
    }
    copied += have;
  }
  return out;
}

// The mapping of the input being read, and how far it has been let go.
const unsigned char *mappingStart = nullptr, *mappingEnd = nullptr, *released = nullptr;
const size_t kReleaseStep = 4u << 20;

}  // namespace

void watchMapping(const void *start, size_t size) {
  mappingStart = released = static_cast<const unsigned char *>(start);
  mappingEnd = start == nullptr ? nullptr : mappingStart + size;
}

void unwatchMapping(const void *start) {
  if (start != nullptr && start == mappingStart) watchMapping(nullptr, 0);
}

bool isWatchedMapping(const void *start) {
  return start != nullptr && start == mappingStart;
}

void releaseMappedBefore(const void *point) {
  const uintptr_t p = reinterpret_cast<uintptr_t>(point), start = reinterpret_cast<uintptr_t>(mappingStart);
  const uintptr_t end = reinterpret_cast<uintptr_t>(mappingEnd), done = reinterpret_cast<uintptr_t>(released);
  // Nothing is done for a point outside the watched mapping, a point behind what was already
  // released, or a point less than 4 MiB past the last release.
  if (start == 0 || p < start || p > end || p < done || p - done < kReleaseStep) return;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // Rounding down to a page boundary drops only the whole pages behind the point. With 4096-byte
  // pages, a point 10000 bytes into a page-aligned mapping drops the first 8192 bytes.
  const uintptr_t before = p / page * page;
  if (before > start) madvise(const_cast<unsigned char *>(mappingStart), before - start, MADV_DONTNEED);
  released = static_cast<const unsigned char *>(point);
}

bool InputFile::open(const char *path, std::string *error, const StreamLimits &limits) {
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
  // A pipe, terminal or device is copied aside. The copy's fstat then gives the size to map.
  if (!S_ISREG(st.st_mode)) {
    const int copy = spool(fd, label_, limits, error);
    if (!standardInput) close(fd);
    if (copy < 0) return false;
    if (fstat(copy, &st) != 0) {
      *error = systemError(label_);
      close(copy);
      return false;
    }
    fd = copy;
  }
  size_ = static_cast<size_t>(st.st_size);
  // A file of size zero is not mapped; data_ points at a static byte instead, so data() is never
  // null.
  if (size_ > 0) {
    mapped_ = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped_ == MAP_FAILED) {
      mapped_ = nullptr;
      *error = systemError(label_ + ": cannot be mapped") + (errno == ENOMEM ? " (a memory limit, ulimit -v?)" : "");
      if (fd != STDIN_FILENO) close(fd);
      return false;
    }
    // Read once from start to end; pages behind can go.
    madvise(mapped_, size_, MADV_SEQUENTIAL);
    data_ = static_cast<const unsigned char *>(mapped_);
    watchMapping(data_, size_);
  } else {
    static const unsigned char nothing = 0;
    data_ = &nothing;
  }
  // Closing the descriptor leaves the mapping in place, and an unnamed copy lasts as long as its
  // mapping.
  if (fd != STDIN_FILENO) close(fd);
  return true;
}

InputFile::~InputFile() {
  if (mapped_ == nullptr) return;
  // The mapping is unwatched before it is unmapped, so releaseMappedBefore never advises on a
  // range that is gone.
  unwatchMapping(mapped_);
  munmap(mapped_, size_);
}
