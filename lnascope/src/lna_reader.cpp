// The LNA reader.  Each call opens the file, reads it whole from its start
// (a read of the file's size, and one more that finds its end) and closes it
// again, so a file that grows between two redraws shows its new frames.  The
// utterances are then found in memory: only the flag bytes of the records
// before the one shown are looked at, and the records of the utterance shown
// are copied into the frame store.
#include "lna_reader.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "phone_count_fit.h"
#include "regular_file.h"
#include "viewer.h"
#include "viewer_exit.h"

namespace {

const unsigned char endOfUtterance = 0x80;

// The status of a record cut short.
const int shortFrameStatus = 1;

// The file's bytes as the last call read them.  Kept from call to call; it
// only grows.
std::vector<unsigned char> fileBytes;

// What one read of the file came to: the frames stored, the utterance they
// belong to and how many the file holds, or the problem that stopped it (its
// status, and its message as said on standard error).  A read that succeeds
// may still carry the -warn warning as its message.
struct Reading {
  int numFrames = 0;
  int shown = 0;
  int utterances = 0;
  int status = 0;
  std::string message;
};

// While watching, a read goes into these rows first and is copied into the
// frame store only once it is complete; `last` is the last complete read,
// `said` the problem said last.
std::vector<unsigned char> stagingBytes;
std::vector<unsigned char *> stagingRows;
Reading last;
std::string said;

// The version of the file whose phone count was checked last: the warning
// is said once for each version.
std::string checkedVersion;

std::string format(const char *pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *pattern, ...) {
  va_list args;
  va_start(args, pattern);
  int length = vsnprintf(nullptr, 0, pattern, args);
  va_end(args);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  va_start(args, pattern);
  vsnprintf(&text[0], text.size() + 1, pattern, args);
  va_end(args);
  return text;
}

// The file name, a colon, a blank, the text and a newline, as perror writes.
std::string fileSays(const char *text) {
  return std::string(lnaFile) + ": " + text + "\n";
}

void fail(Reading &r, int status, const std::string &message) {
  r.status = status;
  r.message = message;
}

void fewerUtterances(Reading &r, int found) {
  fail(r, failStatus, format("%s: utterance %d asked for, only %d found\n", lnaFile, utterance, found));
}

// Reads the whole file into fileBytes; returns its size, or -1 with the
// problem in r.  The file may grow while it is read: reading goes on until
// a read finds its end.
long readWholeFile(int fd, const struct stat &status, Reading &r) {
  size_t size = 0;
  size_t room = static_cast<size_t>(status.st_size > 0 ? status.st_size : 0) + 1;
  for (;;) {
    if (fileBytes.size() < room) fileBytes.resize(room);
    ssize_t got = read(fd, fileBytes.data() + size, room - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      fail(r, failStatus, fileSays(strerror(errno)));
      return -1;
    }
    if (got == 0) return static_cast<long>(size);
    size += static_cast<size_t>(got);
    if (size == room) room *= 2;
  }
}

// What identifies a version of the file: a rename over it gives another
// inode, a rewrite in place another size or time of change.
std::string versionOf(const struct stat &s) {
  return format("%lu %lu %lld %lld.%09ld", static_cast<unsigned long>(s.st_dev), static_cast<unsigned long>(s.st_ino),
                static_cast<long long>(s.st_size), static_cast<long long>(s.st_mtim.tv_sec), s.st_mtim.tv_nsec);
}

void checkPhoneCount(const struct stat &status, size_t size) {
  std::string version = versionOf(status);
  if (version == checkedVersion) return;
  checkedVersion = version;
  fputs(phoneCountWarning(lnaFile, fileBytes.data(), size, numPhones).c_str(), stderr);
}

// The utterances of the file's bytes: where the one asked for starts (-1
// when there are fewer, with the problem in r), and how many there are.  A
// record cut short at the end, or records after the last flagged one, are
// an utterance of their own (the one a writer is still writing).
long findUtterance(const unsigned char *bytes, size_t size, size_t recordSize, Reading &r) {
  size_t asked = 0;    // where the utterance asked for starts
  size_t current = 0;  // where the utterance the scan is in starts
  size_t ended = 0;    // where the last flagged utterance starts
  int complete = 0;
  for (size_t at = 0; size - at >= recordSize; at += recordSize) {
    if (bytes[at] & endOfUtterance) {
      complete++;
      ended = current;
      current = at + recordSize;
      if (complete == utterance - 1) asked = current;
    }
  }
  const bool unfinished = size > current;
  r.utterances = complete + (unfinished ? 1 : 0);
  if (utterance == lastUtterance) {
    r.shown = r.utterances;
    return static_cast<long>(unfinished ? current : ended);
  }
  if (utterance > r.utterances) {
    fewerUtterances(r, r.utterances);
    return -1;
  }
  r.shown = utterance;
  return static_cast<long>(asked);
}

// Copies the records of the utterance that starts at `at` into rows 0, 1, ...
void readFrames(const unsigned char *bytes, size_t size, size_t at, size_t recordSize, unsigned char **rows,
                Reading &r) {
  for (;;) {
    if (at == size) {  // no flag byte
      if (warn) r.message = "Warning: end-of-utterance flag not observed: " + fileSays("end of file");
      return;
    }
    if (size - at < recordSize) {
      fail(r, shortFrameStatus,
           format("Can't read phones for frame %d:", r.numFrames) + fileSays("unexpected end of file"));
      return;
    }
    const unsigned char flag = bytes[at];
    memcpy(rows[r.numFrames], bytes + at + 1, recordSize - 1);
    at += recordSize;
    r.numFrames++;
    if (r.numFrames == maxFrames) {
      fail(r, failStatus, "Inadequate memory allocation, sorry\n");
      return;
    }
    if (flag & endOfUtterance) return;
  }
}

Reading readFile(unsigned char **rows) {
  Reading r;
  const char *problem = nullptr;
  struct stat status;
  int fd = openRegularDescriptor(lnaFile, &status, &problem);
  if (fd < 0) {
    fail(r, failStatus, fileSays(problem));
    return r;
  }
  long read = readWholeFile(fd, status, r);
  close(fd);
  if (read < 0) return r;
  const size_t size = static_cast<size_t>(read);
  checkPhoneCount(status, size);
  // The file's size decides only whether it holds a frame at all.
  if (size > static_cast<size_t>(numPhones)) {
    const size_t recordSize = 1 + static_cast<size_t>(numPhones);
    long at = findUtterance(fileBytes.data(), size, recordSize, r);
    if (at >= 0) readFrames(fileBytes.data(), size, static_cast<size_t>(at), recordSize, rows, r);
  } else if (utterance != lastUtterance && utterance > 1) {
    fewerUtterances(r, 0);
  }
  return r;
}

unsigned char **stagingStore() {
  size_t rowSize = static_cast<size_t>(numPhones);
  if (stagingBytes.size() != rowSize * maxFrames) {
    stagingBytes.assign(rowSize * maxFrames, 0);
    stagingRows.resize(maxFrames);
    for (int f = 0; f < maxFrames; f++) stagingRows[f] = stagingBytes.data() + rowSize * f;
  }
  return stagingRows.data();
}

}  // namespace

int readLna() {
  if (!watching) {
    // Straight into the frame store; the reading is gone before the program
    // ends on a problem.
    int status = 0;
    {
      Reading r = readFile(lnaArray);
      fputs(r.message.c_str(), stderr);
      status = r.status;
      if (status == 0) last = r;
    }
    if (status != 0) viewerExit(status);
    return last.numFrames;
  }

  Reading r = readFile(stagingStore());
  if (r.status != 0) {
    if (r.message != said) fputs(r.message.c_str(), stderr);
    said = r.message;
    return last.numFrames;
  }
  fputs(r.message.c_str(), stderr);
  for (int f = 0; f < r.numFrames; f++) memcpy(lnaArray[f], stagingRows[f], static_cast<size_t>(numPhones));
  last = r;
  said.clear();
  return last.numFrames;
}

int lnaUtteranceShown() {
  return last.shown;
}

int lnaUtteranceCount() {
  return last.utterances;
}

void lnaChanged() {
  said.clear();
  checkedVersion.clear();
}
