#include "lna_targets.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "phone_set.h"
#include "slib.h"

namespace {

constexpr size_t kRecordBytes = 1 + kPhoneCount;
// A symbolic link that points nowhere is followed this many times at most
// to find the name a new file will get (the system's own limit is 40).
constexpr int kLongestLinkChain = 40;

bool sameFile(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Reads an open file from where it stands.
size_t readDescriptor(void *context, char *buffer, size_t count) {
  const int fd = *static_cast<int *>(context);
  size_t got = 0;
  while (got < count) {
    const ssize_t n = read(fd, buffer + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

// The first bytes of a file, as many as tell audio from other bytes.
std::string firstBytes(ReadBytes read, void *context) {
  std::string bytes(12, '\0');
  bytes.resize(read(context, &bytes[0], bytes.size()));
  const size_t want = bytesToTellAudio(bytes);
  if (want > bytes.size()) {
    const size_t had = bytes.size();
    bytes.resize(want);
    bytes.resize(had + read(context, &bytes[had], want - had));
  }
  return bytes;
}

// What a name stands for: the file itself when it is there; else the
// folder it would be made in and its name there, after any symbolic link
// that points nowhere (opening such a link with O_CREAT makes the file it
// names).
struct NamedFile {
  bool exists = false;
  struct stat file = {};  // the file, or its folder
  std::string base;       // when it does not exist
  bool known = true;      // false: not even its folder is there
};

NamedFile namedFile(const char *path) {
  NamedFile named;
  if (stat(path, &named.file) == 0) {
    named.exists = true;
    return named;
  }
  std::string name = path;
  for (int hop = 0; hop < kLongestLinkChain; hop++) {
    char pointsTo[PATH_MAX];
    const ssize_t length = readlink(name.c_str(), pointsTo, sizeof pointsTo - 1);
    if (length <= 0) break;
    pointsTo[length] = '\0';
    const size_t slash = name.rfind('/');
    name =
        pointsTo[0] == '/' || slash == std::string::npos ? std::string(pointsTo) : name.substr(0, slash + 1) + pointsTo;
  }
  const size_t slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  named.base = slash == std::string::npos ? name : name.substr(slash + 1);
  named.known = stat(folder.c_str(), &named.file) == 0;
  return named;
}

bool sameTarget(const char *a, const char *b) {
  const NamedFile x = namedFile(a), y = namedFile(b);
  if (!x.known || !y.known) return std::string(a) == b;
  return x.exists == y.exists && sameFile(x.file, y.file) && x.base == y.base;
}

// 1 when another program holds the file's advisory lock for writing.
bool heldByAnother(int fd) {
  if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
    flock(fd, LOCK_UN);
    return false;
  }
  return errno == EWOULDBLOCK;
}

[[noreturn]] void refuseContent(const char *option, const char *path, const std::string &problem) {
  Spanic("%s %s: %s; it is left as it is\n", option, path, problem.c_str());
}

[[noreturn]] void refuseHeld(const char *option, const char *path) {
  Spanic("%s %s: another program is writing it; it is left as it is\n", option, path);
}

// The appended files this run has made but not yet begun to write, so
// that a run that ends before it writes them (on an error, such as models
// that do not fit the memory, or a stop signal while they load) leaves no
// empty file behind.  Removed only while the name still stands for the
// file made.
struct MadeTarget {
  char path[PATH_MAX];
  int fd = -1;
};
MadeTarget madeTargets[4];

void removeMade(MadeTarget &made) {
  struct stat named, opened;
  if (made.fd >= 0 && stat(made.path, &named) == 0 && fstat(made.fd, &opened) == 0 && named.st_dev == opened.st_dev &&
      named.st_ino == opened.st_ino)
    unlink(made.path);
  made.fd = -1;
}

void removeEveryMade() {
  for (MadeTarget &made : madeTargets) removeMade(made);
}

void rememberMade(const char *path, int fd) {
  static const int registered = atexit(removeEveryMade);
  (void)registered;
  for (MadeTarget &made : madeTargets)
    if (made.fd < 0) {
      snprintf(made.path, sizeof made.path, "%s", path);
      made.fd = fd;
      return;
    }
}

}  // namespace

std::string lnaRecordsProblem(ReadBytes read, void *context) {
  const std::string start = firstBytes(read, context);
  // What the bytes are when they are not LNA records: audio by its header,
  // or what the records lack.
  const auto notRecords = [&start](const std::string &detail) {
    if (start.compare(0, 4, "RIFF") == 0) return std::string("holds WAV audio, not LNA records");
    if (const char *audio = otherAudioKind(start)) return "holds " + std::string(audio) + ", not LNA records";
    return "is not LNA records of " + std::to_string(kPhoneCount) + " phones (" + detail + ")";
  };
  unsigned long long size = 0;
  int lastFlag = 0;
  // Every record so far could be a partial picture of this program's:
  // unflagged, its probabilities 255 but for at most one 0.
  bool partialPicture = true;
  int zeros = 0;
  std::string buffer = start;
  for (;;) {
    for (const char c : buffer) {
      const unsigned char byte = static_cast<unsigned char>(c);
      const size_t at = static_cast<size_t>(size % kRecordBytes);
      if (at == 0) {
        if (byte != 0x00 && byte != 0x80) {
          char detail[64];
          snprintf(detail, sizeof detail, "frame %llu has the flag byte 0x%02x", size / kRecordBytes + 1, byte);
          return notRecords(detail);
        }
        lastFlag = byte;
        partialPicture = partialPicture && byte == 0;
        zeros = 0;
      } else {
        zeros += byte == 0;
        partialPicture = partialPicture && (byte == 255 || (byte == 0 && zeros == 1));
      }
      size++;
    }
    buffer.resize(1 << 16);
    buffer.resize(read(context, &buffer[0], buffer.size()));
    if (buffer.empty()) break;
  }
  if (size % kRecordBytes != 0)
    return notRecords(std::to_string(size) + " bytes, not a multiple of " + std::to_string(kRecordBytes));
  if (size > 0 && lastFlag != 0x80 && !partialPicture) return notRecords("its last frame ends no utterance");
  return "";
}

const TargetKind kLnaRecords = {"an LNA file", lnaRecordsProblem};

void checkTarget(const char *option, const char *path, bool replaced, const std::vector<std::string> &inputs,
                 const TargetKind &kind) {
  struct stat target;
  if (stat(path, &target) != 0) return;  // a new file; a folder that is not there is said when it is made
  if (S_ISDIR(target.st_mode)) Spanic("%s %s: is a folder, not %s\n", option, path, kind.name);
  for (const std::string &input : inputs) {
    struct stat audio;
    const int found = input == "-" ? fstat(0, &audio) : stat(input.c_str(), &audio);
    if (found == 0 && sameFile(audio, target))
      Spanic("%s %s: is an audio input of this run, not %s\n", option, path, kind.name);
  }
  if (!S_ISREG(target.st_mode)) {
    // -lna_all may write into a pipe or a device; -lna_file renames a new
    // file over its name.
    if (replaced) Spanic("%s %s: is not a regular file, so it cannot be replaced\n", option, path);
    return;
  }
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) Sperror("%s %s: cannot read it to see what it holds", option, path);
  if (heldByAnother(fd)) refuseHeld(option, path);
  const std::string problem = kind.problem(readDescriptor, &fd);
  close(fd);
  if (!problem.empty()) refuseContent(option, path, problem);
}

void checkDistinctTargets(const std::vector<std::pair<const char *, const char *>> &targets) {
  for (size_t i = 0; i < targets.size(); i++)
    for (size_t j = i + 1; j < targets.size(); j++) {
      const char *a = targets[i].second, *b = targets[j].second;
      if (a != nullptr && b != nullptr && sameTarget(a, b))
        Spanic("%s %s and %s %s: the same file\n", targets[i].first, a, targets[j].first, b);
    }
}

void checkLnaTargets(const char *lnaFile, const char *lnaAll, const std::vector<std::string> &inputs) {
  if (lnaFile != nullptr) checkTarget("-lna_file", lnaFile, true, inputs, kLnaRecords);
  if (lnaAll != nullptr) checkTarget("-lna_all", lnaAll, false, inputs, kLnaRecords);
  checkDistinctTargets({{"-lna_file", lnaFile}, {"-lna_all", lnaAll}});
}

int openAppendedTarget(const char *option, const char *path, const TargetKind &kind) {
  bool created = false;
  struct stat status;
  if (stat(path, &status) == 0 && !S_ISREG(status.st_mode)) {
    // A pipe or a device: written as the shell would write it.
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) Sperror("%s %s", option, path);
    return fd;
  }
  // Opened when it is there, made when it is not: the two tried in turn,
  // in case another program makes or removes it in between.  Read too, to
  // check it again below.
  int fd = -1;
  for (int attempt = 0; fd < 0; attempt++) {
    fd = open(path, O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      fd = open(path, O_RDWR | O_APPEND | O_CLOEXEC | O_CREAT | O_EXCL, 0666);
      created = fd >= 0;
    }
    if (fd < 0 && (errno != EEXIST || attempt == 8)) Sperror("%s %s", option, path);
  }
  if (fstat(fd, &status) != 0) Sperror("%s %s", option, path);
  if (!S_ISREG(status.st_mode)) return fd;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) refuseHeld(option, path);
    Sperror("%s %s: cannot lock it", option, path);
  }
  // A file put in place of the one checked is read again now that no other
  // writer can change it.
  if (!created) {
    const std::string problem = kind.problem(readDescriptor, &fd);
    if (!problem.empty()) refuseContent(option, path, problem);
  }
  if (created) rememberMade(path, fd);
  return fd;
}

void keepMadeTarget(int fd) {
  for (MadeTarget &made : madeTargets)
    if (made.fd == fd) made.fd = -1;
}

void removeMadeTarget(int fd) {
  for (MadeTarget &made : madeTargets)
    if (made.fd == fd) removeMade(made);
}
