// readLna on arbitrary file bytes.  The first three bytes of the input choose
// the number of phones (1 to 400, the range the viewer accepts), -warn, the
// utterance (1 to 8) and -watch; the rest is the LNA file, held in memory and
// opened by its /proc path.
// The frame store is one block of exactly maxFrames rows, so the sanitizer
// catches any write outside it.  The outcome (frames returned, their bytes,
// the message and the exit status) is checked against the file format read
// record by record here.  The reader's exits come back through its hook.
// While watching, a problem must leave the frame store untouched and return
// the frame count of the last complete read.
//
//   lna_reader_fuzz -max_len=4000000 -close_fd_mask=0 CORPUS
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "fatal_capture.h"
#include "lna_reader.h"
#include "viewer.h"
#include "viewer_state.h"

namespace {

struct Outcome {
  int frames = 0;
  int status = -1;  // -1: returned
  std::string message;
  size_t start = 0;  // where the utterance shown begins in the file
};

std::string fewer(const std::string &path, int utterance, int found) {
  return path + ": utterance " + std::to_string(utterance) + " asked for, only " + std::to_string(found) + " found\n";
}

// The utterance asked for, as the format defines it.
Outcome expected(const uint8_t *file, size_t size, int phones, bool warnOn, int utterance, const std::string &path) {
  Outcome o;
  if (size <= static_cast<size_t>(phones)) {
    if (utterance > 1) {
      o.message = fewer(path, utterance, 0);
      o.status = 255;
    }
    return o;
  }
  size_t record = 1 + static_cast<size_t>(phones), at = 0;
  int passed = 0;
  bool begun = false;
  while (passed < utterance - 1) {
    if (size - at < record) {
      o.message = fewer(path, utterance, passed + (begun || size > at ? 1 : 0));
      o.status = 255;
      return o;
    }
    bool last = (file[at] & 0x80) != 0;
    at += record;
    passed += last ? 1 : 0;
    begun = !last;
  }
  o.start = at;
  for (;;) {
    if (at == size) {
      if (o.frames == 0 && utterance > 1) {
        o.message = fewer(path, utterance, utterance - 1);
        o.status = 255;
      } else if (warnOn) {
        o.message = "Warning: end-of-utterance flag not observed: " + path + ": end of file\n";
      }
      return o;
    }
    if (size - at < record) {
      o.message = "Can't read phones for frame " + std::to_string(o.frames) + ":" + path + ": unexpected end of file\n";
      o.status = 1;
      return o;
    }
    bool last = (file[at] & 0x80) != 0;
    at += record;
    if (++o.frames == maxFrames) {
      o.message = "Inadequate memory allocation, sorry\n";
      o.status = 255;
      return o;
    }
    if (last) return o;
  }
}

unsigned char *store = nullptr;  // the frame store's block

}  // namespace

// The frame count of the last complete read while watching.
int lastWatched = 0;

bool storeUntouched(int phones) {
  for (size_t i = 0; i < static_cast<size_t>(maxFrames) * phones; i++) {
    if (store[i] != 0xA5) return false;
  }
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  int phones = 1 + (data[0] | (data[1] & 1) << 8) % 400;
  bool warnOn = (data[1] & 2) != 0;
  int chosen = 1 + (data[2] & 7);
  bool watchOn = (data[2] & 8) != 0;
  const uint8_t *file = data + 3;
  size_t fileSize = size - 3;

  int fd = memfd_create("lna", 0);
  if (fd < 0) abort();
  if (fileSize > 0 && write(fd, file, fileSize) != static_cast<ssize_t>(fileSize)) abort();
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  Outcome want = expected(file, fileSize, phones, warnOn, chosen, path);

  numPhones = phones;
  warn = warnOn;
  utterance = chosen;
  watching = watchOn;
  lnaChanged();  // every input is a new file: its problem is said
  lnaFile = path.c_str();
  store = fuzz::frameStore(phones);
  memset(store, 0xA5, static_cast<size_t>(maxFrames) * phones);

  Outcome got;
  lnaExitHook = fuzz::jumpBack;
  got.status = fuzz::runCapturedWhole([&] { got.frames = readLna(); }, got.message);
  lnaExitHook = nullptr;

  if (got.message != want.message) abort();
  if (watchOn && want.status != -1) {
    // a problem while watching: nothing ends, nothing of the store changes
    if (got.status != -1 || got.frames != lastWatched || !storeUntouched(phones)) abort();
  } else {
    if (got.status != want.status) abort();
    if (got.status == -1) {
      if (got.frames != want.frames || got.frames < 0 || got.frames >= maxFrames) abort();
      // row f holds the bytes after frame f's flag byte
      for (int f = 0; f < got.frames; f++) {
        if (memcmp(lnaArray[f], file + want.start + static_cast<size_t>(f) * (1 + phones) + 1, phones) != 0) abort();
      }
      if (watchOn) lastWatched = got.frames;
    }
  }
  close(fd);
  return 0;
}
