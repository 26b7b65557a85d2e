// The LNA reader.  Each call opens the file, reads from its start and closes
// it again, so a file that grows between two redraws shows its new frames.
// Records are read whole, one fread of 1 + numPhones bytes each.
#include "lna_reader.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "regular_file.h"
#include "viewer.h"

#ifdef LNASCOPE_EXIT_HOOK
void (*lnaExitHook)(int status) = nullptr;
#endif

namespace {

const unsigned char endOfUtterance = 0x80;

// The status of a record cut short.
const int shortFrameStatus = 1;

// One record: the flag byte, then the probability bytes.  Kept from call to
// call; it only grows.
std::vector<unsigned char> record;

// What one read of the file came to: the frames stored, or the problem that
// stopped it (its status, and its message as said on standard error).  A
// read that succeeds may still carry the -warn warning as its message.
struct Reading {
  int numFrames = 0;
  int status = 0;
  std::string message;
};

// While watching, a read goes into these rows first and is copied into the
// frame store only once it is complete; lastFrames is the frame count of the
// last complete read, said the problem said last.
std::vector<unsigned char> stagingBytes;
std::vector<unsigned char *> stagingRows;
int lastFrames = 0;
std::string said;

[[noreturn]] void endProgram(int status) {
#ifdef LNASCOPE_EXIT_HOOK
  if (lnaExitHook != nullptr) lnaExitHook(status);
#endif
  exit(status);
}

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

// Whether the stream stopped short because of a read error (then r holds it,
// with the system's text) rather than at the end of the file.
bool readError(FILE *stream, Reading &r) {
  if (!ferror(stream)) return false;
  fail(r, failStatus, fileSays(strerror(errno)));
  return true;
}

void fewerUtterances(Reading &r, int found) {
  fail(r, failStatus, format("%s: utterance %d asked for, only %d found\n", lnaFile, utterance, found));
}

// Passes over the utterances before the one asked for, record by record.
// False, with the problem in r, when the file ends first; an utterance that
// the file ends in counts as found.
bool skipUtterances(FILE *stream, size_t recordSize, Reading &r) {
  int passed = 0;
  bool begun = false;  // some of utterance passed + 1 has been read
  while (passed < utterance - 1) {
    size_t got = fread(record.data(), 1, recordSize, stream);
    if (got < recordSize) {
      if (!readError(stream, r)) fewerUtterances(r, passed + (begun || got > 0 ? 1 : 0));
      return false;
    }
    if (record[0] & endOfUtterance) {
      passed++;
      begun = false;
    } else {
      begun = true;
    }
  }
  return true;
}

// Reads the utterance that starts here into rows 0, 1, ...
void readFrames(FILE *stream, size_t recordSize, unsigned char **rows, Reading &r) {
  for (;;) {
    size_t got = fread(record.data(), 1, recordSize, stream);
    if (got == 0) {  // no flag byte
      if (readError(stream, r)) return;
      if (r.numFrames == 0 && utterance > 1) {  // the file ends with the utterance before
        fewerUtterances(r, utterance - 1);
      } else if (warn) {
        r.message = "Warning: end-of-utterance flag not observed: " + fileSays("end of file");
      }
      return;
    }
    if (got < recordSize) {
      if (!readError(stream, r)) {
        fail(r, shortFrameStatus,
             format("Can't read phones for frame %d:", r.numFrames) + fileSays("unexpected end of file"));
      }
      return;
    }
    memcpy(rows[r.numFrames], record.data() + 1, recordSize - 1);
    r.numFrames++;
    if (r.numFrames == maxFrames) {
      fail(r, failStatus, "Inadequate memory allocation, sorry\n");
      return;
    }
    if (record[0] & endOfUtterance) return;
  }
}

Reading readFile(unsigned char **rows) {
  Reading r;
  const char *problem = nullptr;
  FILE *stream = openRegularFile(lnaFile, &problem);
  if (stream == nullptr) {
    fail(r, failStatus, fileSays(problem));
    return r;
  }
  // The file's size decides only whether it holds a frame at all.
  struct stat status;
  off_t size = fstat(fileno(stream), &status) == 0 ? status.st_size : 0;
  if (size > numPhones) {
    size_t recordSize = 1 + static_cast<size_t>(numPhones);
    if (record.size() < recordSize) record.resize(recordSize);
    if (skipUtterances(stream, recordSize, r)) readFrames(stream, recordSize, rows, r);
  } else if (utterance > 1) {
    fewerUtterances(r, 0);
  }
  fclose(stream);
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

// Reads straight into the frame store and says what there is to say;
// returns the status of the problem, 0 if none.  (The reading is gone before
// the program ends on a problem.)
int readIntoFrameStore(int *numFrames) {
  Reading r = readFile(lnaArray);
  fputs(r.message.c_str(), stderr);
  *numFrames = r.numFrames;
  return r.status;
}

}  // namespace

int readLna() {
  if (!watching) {
    int numFrames = 0;
    int status = readIntoFrameStore(&numFrames);
    if (status != 0) endProgram(status);
    return numFrames;
  }

  Reading r = readFile(stagingStore());
  if (r.status != 0) {
    if (r.message != said) fputs(r.message.c_str(), stderr);
    said = r.message;
    return lastFrames;
  }
  fputs(r.message.c_str(), stderr);
  for (int f = 0; f < r.numFrames; f++) memcpy(lnaArray[f], stagingRows[f], static_cast<size_t>(numPhones));
  lastFrames = r.numFrames;
  said.clear();
  return lastFrames;
}

void lnaChanged() {
  said.clear();
}
