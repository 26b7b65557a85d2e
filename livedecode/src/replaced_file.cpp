/*
 * Writes a file whole by writing a hidden temporary beside it and renaming that over the file's
 * name. Each ReplacedFile takes one of four slots in a mutex-guarded table that holds the path of
 * its current temporary. The path is recorded when the temporary is created and cleared after the
 * rename, or the file is unlinked on failure. An atexit handler unlinks whatever is still
 * recorded, so the program's exit leaves no temporary behind.
 */
#include "replaced_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "slib.h"

namespace {

// The temporary files being written, one place for each replaced file, so
// that however the program ends on an error (here, or in another thread)
// they are removed.
constexpr int kMostFiles = 4;
std::mutex inFlightMutex;
char inFlight[kMostFiles][PATH_MAX];
int filesKnown = 0;

void setInFlight(int slot, const std::string &path) {
  std::lock_guard<std::mutex> lock(inFlightMutex);
  snprintf(inFlight[slot], sizeof inFlight[slot], "%s", path.c_str());
}

// Forgets the temporary file, removing it unless it has been renamed.
void endInFlight(int slot, int remove) {
  std::lock_guard<std::mutex> lock(inFlightMutex);
  if (remove && inFlight[slot][0] != '\0') unlink(inFlight[slot]);
  inFlight[slot][0] = '\0';
}

void removeEveryInFlight() {
  for (int slot = 0; slot < kMostFiles; slot++) endInFlight(slot, 1);
}

}  // namespace

int writeAll(int fd, const void *bytes, size_t size) {
  const char *at = static_cast<const char *>(bytes);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, at + done, size - done);
    // A write cut short by a signal is retried; a partial write continues from where it stopped.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 0;
    done += static_cast<size_t>(n);
  }
  return 1;
}

ReplacedFile::ReplacedFile(const char *option, const char *path) : option_(option), path_(path) {
  // The umask can only be read by setting it, so it is set to 0 and put straight back; with mask
  // 022 a new file gets 0644.
  const mode_t mask = umask(0);
  umask(mask);
  mode_ = 0666 & ~mask;
  struct stat existing;
  if (stat(path, &existing) == 0 && S_ISREG(existing.st_mode)) mode_ = existing.st_mode & 07777;
  // A function-local static, so the exit handler is registered only once, on the first
  // construction.
  static const int registered = atexit(removeEveryInFlight);
  (void)registered;
  {
    std::lock_guard<std::mutex> lock(inFlightMutex);
    if (filesKnown == kMostFiles) Spanic("%s %s: too many replaced files\n", option, path);
    slot_ = filesKnown++;
  }
  std::string probe;
  // A probe temporary is created, closed and unlinked, so a folder where no file can be made is
  // fatal here rather than at the first replace.
  close(temporaryFile(&probe));
  endInFlight(slot_, 1);
}

int ReplacedFile::temporaryFile(std::string *path) {
  const size_t slash = path_.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  *path = folder + "." + base + ".XXXXXX";
  const int fd = mkostemp(&(*path)[0], O_CLOEXEC);
  if (fd < 0) Sperror("%s %s: cannot create a file in its folder", option_.c_str(), path_.c_str());
  setInFlight(slot_, *path);
  return fd;
}

void ReplacedFile::replace(const void *bytes, size_t size) {
  std::string temporary;
  const int fd = temporaryFile(&temporary);
  int done = writeAll(fd, bytes, size) && fchmod(fd, mode_) == 0;
  // errno is taken before close, which could overwrite it.
  int error = errno;
  if (close(fd) != 0 && done) {
    done = 0;
    error = errno;
  }
  if (done && rename(temporary.c_str(), path_.c_str()) != 0) {
    done = 0;
    error = errno;
  }
  // The temporary is unlinked only when it was not renamed; after a rename its name is simply
  // forgotten.
  endInFlight(slot_, !done);
  if (!done) {
    errno = error;
    Sperror("%s %s", option_.c_str(), path_.c_str());
  }
}
