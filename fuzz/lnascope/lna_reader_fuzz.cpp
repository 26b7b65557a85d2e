// readLna on arbitrary file bytes.  The first three bytes of the input choose
// the number of phones (1 to 400, the range the viewer accepts), -warn, the
// utterance (1 to 8, or the last) and -watch; the rest is the LNA file, held
// in memory and opened by its /proc path.
// The frame store is one block of exactly maxFrames rows, so the sanitizer
// catches any write outside it.  The outcome (frames returned, their bytes,
// the message and the exit status, the utterance shown and how many there
// are) is checked against the file format read record by record here,
// with the warning about the phone count worked out by its model
// (phone_count_model.h).  The reader's exits come back through its hook.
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
#include <vector>

#include "fatal_capture.h"
#include "lna_reader.h"
#include "phone_count_model.h"
#include "viewer.h"
#include "viewer_state.h"

namespace {

struct Outcome {
  int frames = 0;
  int shown = 0, utterances = 0;
  int status = -1;  // -1: returned
  std::string message;
  size_t start = 0;  // where the utterance shown begins in the file
};

std::string fewer(const std::string &path, int utterance, int found) {
  return path + ": utterance " + std::to_string(utterance) + " asked for, only " + std::to_string(found) + " found\n";
}

// The utterance asked for (lastUtterance: the last), read from the bytes.
Outcome expectedReading(const uint8_t *file, size_t size, int phones, bool warnOn, int utterance,
                        const std::string &path) {
  Outcome o;
  if (size <= static_cast<size_t>(phones)) {  // no frame, no utterance
    if (utterance > 1) {
      o.message = fewer(path, utterance, 0);
      o.status = 255;
    }
    return o;
  }
  // Where each utterance starts: at 0, and after every flagged record; the
  // last of these starts one only when bytes follow it (an unfinished
  // utterance, or a record cut short).
  const size_t record = 1 + static_cast<size_t>(phones);
  std::vector<size_t> starts{0};
  for (size_t r = 0; size - r >= record; r += record) {
    if (file[r] & 0x80) starts.push_back(r + record);
  }
  const int count = static_cast<int>(starts.size()) - (starts.back() == size ? 1 : 0);
  const int k = utterance == 0 ? count : utterance;
  if (k > count) {
    o.message = fewer(path, utterance, count);
    o.status = 255;
    return o;
  }
  o.utterances = count;
  o.shown = k;
  size_t at = o.start = starts[k - 1];
  for (;;) {
    if (at == size) {
      if (warnOn) o.message = "Warning: end-of-utterance flag not observed: " + path + ": end of file\n";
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

// What the reader must say and store: the warning about the phone count,
// then the utterance asked for.
Outcome expected(const uint8_t *file, size_t size, int phones, bool warnOn, int utterance, const std::string &path) {
  Outcome o;
  const std::string warning = model::phoneCountWarning(file, size, phones, path);
  o = expectedReading(file, size, phones, warnOn, utterance, path);
  o.message = warning + o.message;
  return o;
}

unsigned char *store = nullptr;  // the frame store's block

}  // namespace

// The frame count of the last complete read, which a problem while
// watching leaves in place.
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
  int chosen = (data[2] & 0x10) != 0 ? lastUtterance : 1 + (data[2] & 7);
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
  got.status = fuzz::runCapturedWhole([&] { got.frames = readLna(); }, got.message);

  if (got.message != want.message) abort();
  if (watchOn && want.status != -1) {
    // a problem while watching: nothing ends, nothing of the store changes
    if (got.status != -1 || got.frames != lastWatched || !storeUntouched(phones)) abort();
  } else {
    if (got.status != want.status) abort();
    if (got.status == -1) {
      if (got.frames != want.frames || got.frames < 0 || got.frames >= maxFrames) abort();
      if (lnaUtteranceShown() != want.shown || lnaUtteranceCount() != want.utterances) abort();
      // row f holds the bytes after frame f's flag byte
      for (int f = 0; f < got.frames; f++) {
        if (memcmp(lnaArray[f], file + want.start + static_cast<size_t>(f) * (1 + phones) + 1, phones) != 0) abort();
      }
      lastWatched = got.frames;  // the last complete read, watched or not
    }
  }
  close(fd);
  return 0;
}
