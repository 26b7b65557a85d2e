/*
 * Writes output to standard output, in place to an existing file that is neither regular nor a
 * folder, or to a hidden temporary in the target's folder that commit renames over the target.
 * Writes collect in a buffer that is flushed when full and at commit. The temporary is registered
 * through watchTemporary while stop signals are held, and forgotten once it is renamed or removed.
 * The expected order is open, any number of writes, then commit or abandon.
 */
#include "output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_identity.h"
#include "stop_cleanup.h"

namespace {

std::string failure(const std::string &label) {
  // errno is kept before strerror and building the string can change it.
  const int e = errno;
  std::string s = label + ": " + strerror(e);
  if (e == EFBIG) s += " (the file size limit, ulimit -f)";
  return s;
}

}  // namespace

bool OutputFile::open(const char *path, std::string *error) {
  if (path == nullptr || strcmp(path, "-") == 0) {
    fd_ = STDOUT_FILENO;
    label_ = "standard output";
    return true;
  }
  label_ = path;
  // Through links, dangling or not, to the file they name: that is the file
  // replaced, in its own folder, and the links keep pointing at it.
  path_ = followLinks(path);
  struct stat st;
  // If the path is still a link after followLinks, the links could not be resolved.
  if (lstat(path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    *error = label_ + ": symbolic links that lead round in a loop, or too far";
    return false;
  }
  const bool exists = stat(path_.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    // Such a file, a pipe or a device for instance, is written in place with no temporary.
    fd_ = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) {
      *error = failure(label_);
      return false;
    }
    direct_ = true;
    return true;
  }
  const size_t slash = path_.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  if (base.empty()) {
    *error = label_ + ": names a folder, not a file";
    return false;
  }
  // "out/x.lna" gives "out/.x.lna.XXXXXX", in the same folder, so that the rename stays within one
  // file system.
  std::string pattern = folder + "." + base + ".XXXXXX";
  {
    // Held so that no stop signal can fall between creating the file and registering it.
    StopSignalsHeld held;
    fd_ = mkostemp(&pattern[0], O_CLOEXEC);
    if (fd_ >= 0) {
      temporary_ = pattern;
      slot_ = watchTemporary(temporary_.c_str());
    }
  }
  if (fd_ < 0) {
    *error = label_ + ": cannot create a file in its folder: " + strerror(errno);
    return false;
  }
  if (exists && S_ISREG(st.st_mode)) {
    // The file replaced keeps its permissions (and, where the system lets
    // the user give them, its owner and group).
    fchmod(fd_, st.st_mode & 0777);
    // chown can clear the set-user-ID and set-group-ID bits, so the mode is set again after it.
    if ((st.st_uid != geteuid() || st.st_gid != getegid()) && fchown(fd_, st.st_uid, st.st_gid) == 0)
      fchmod(fd_, st.st_mode & 0777);
  } else {
    // What a new file gets under the user's umask (mkostemp gives 0600).
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
  }
  return true;
}

bool OutputFile::flush(std::string *error) {
  size_t done = 0;
  while (done < used_) {
    const ssize_t n = ::write(fd_, buffer_ + done, used_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = failure(label_);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  used_ = 0;
  return true;
}

bool OutputFile::write(const void *bytes, size_t count, std::string *error) {
  const char *p = static_cast<const char *>(bytes);
  while (count > 0) {
    // Flushes only when the buffer is full; a large write is copied in buffer-sized pieces.
    if (used_ == sizeof buffer_ && !flush(error)) return false;
    const size_t n = count < sizeof buffer_ - used_ ? count : sizeof buffer_ - used_;
    memcpy(buffer_ + used_, p, n);
    used_ += n;
    p += n;
    count -= n;
  }
  return true;
}

bool OutputFile::commit(std::string *error) {
  if (!flush(error)) return false;
  if (temporary_.empty() && !direct_) return true;  // standard output
  const int fd = fd_;
  // fd_ is cleared first so that a later abandon does not close the descriptor a second time.
  fd_ = -1;
  if (close(fd) != 0) {
    *error = failure(label_);
    return false;
  }
  if (direct_) return true;
  StopSignalsHeld held;
  if (rename(temporary_.c_str(), path_.c_str()) != 0) {
    *error = failure(label_);
    return false;
  }
  forgetTemporary(slot_);
  slot_ = -1;
  temporary_.clear();
  return true;
}

// A direct file is only closed; a temporary is closed and removed, and its registration dropped,
// while stop signals are held.
void OutputFile::abandon() {
  if (direct_ && fd_ >= 0) close(fd_);
  if (direct_) fd_ = -1;
  if (temporary_.empty()) return;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  StopSignalsHeld held;
  unlink(temporary_.c_str());
  forgetTemporary(slot_);
  slot_ = -1;
  temporary_.clear();
}
