#include "lna_targets.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "phone_set.h"
#include "slib.h"
#include "wave_header.h"

namespace {

constexpr long long kRecordBytes = 1 + kPhoneCount;

bool sameFile(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The first bytes of a regular file, as many as tell audio from LNA
// records; empty when it cannot be read.
std::string firstBytes(const char *path) {
  std::string bytes;
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return bytes;
  bytes.resize(12);
  for (size_t want = bytes.size(), got = 0;;) {
    const ssize_t n = read(fd, &bytes[got], want - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      bytes.resize(got);
      break;
    }
    got += static_cast<size_t>(n);
    if (got < want) continue;
    want = bytesToTellAudio(bytes);
    if (want == got) break;
    bytes.resize(want);
  }
  close(fd);
  return bytes;
}

}  // namespace

// replaced: the file is replaced by renaming (-lna_file), not written into.
void checkOutputTarget(const char *option, const char *path, bool replaced, const OutputKind &kind,
                       const std::vector<std::string> &inputs) {
  struct stat target;
  if (stat(path, &target) != 0) return;  // a new file; a folder that is not there is said when it is made
  if (S_ISDIR(target.st_mode)) Spanic("%s %s: is a folder, not %s\n", option, path, kind.file);
  for (const std::string &input : inputs) {
    struct stat audio;
    const int found = input == "-" ? fstat(0, &audio) : stat(input.c_str(), &audio);
    if (found == 0 && sameFile(audio, target))
      Spanic("%s %s: is an audio input of this run, not %s\n", option, path, kind.file);
  }
  if (!S_ISREG(target.st_mode)) {
    // -lna_all may write into a pipe or a device; -lna_file renames a new
    // file over its name.
    if (replaced) Spanic("%s %s: is not a regular file, so it cannot be replaced\n", option, path);
    return;
  }
  const std::string start = firstBytes(path);
  const char *holds = start.compare(0, 4, "RIFF") == 0 ? "WAV audio" : otherAudioKind(start);
  if (holds != nullptr) Spanic("%s %s: holds %s, not %s; it is left as it is\n", option, path, holds, kind.contents);
  if (kind.records && target.st_size % kRecordBytes != 0)
    Spanic("%s %s: is not LNA records of %d phones (%lld bytes, not a multiple of %lld); it is left as it is\n", option,
           path, kPhoneCount, static_cast<long long>(target.st_size), kRecordBytes);
}

void checkLnaTargets(const char *lnaFile, const char *lnaAll, const std::vector<std::string> &inputs) {
  const OutputKind lna = {"an LNA file", "LNA records", true};
  if (lnaFile != nullptr) checkOutputTarget("-lna_file", lnaFile, true, lna, inputs);
  if (lnaAll != nullptr) checkOutputTarget("-lna_all", lnaAll, false, lna, inputs);
  if (lnaFile == nullptr || lnaAll == nullptr) return;
  struct stat a, b;
  const int aFound = stat(lnaFile, &a) == 0, bFound = stat(lnaAll, &b) == 0;
  if ((aFound && bFound && sameFile(a, b)) || (!aFound && !bFound && std::string(lnaFile) == lnaAll))
    Spanic("-lna_file %s and -lna_all %s: the same file\n", lnaFile, lnaAll);
}
