// The LNA reader.  Each call opens the file, reads from its start and closes
// it again, so a file that grows between two redraws shows its new frames.
// Records are read whole, one fread of 1 + numPhones bytes each.
#include "lna_reader.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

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

[[noreturn]] void endProgram(int status) {
#ifdef LNASCOPE_EXIT_HOOK
  if (lnaExitHook != nullptr) lnaExitHook(status);
#endif
  exit(status);
}

// Says why the stream gave no more bytes, after the file name and ": " as
// perror does: the system's error text after a read error, and the given
// text when the file simply ended (errno then holds whatever an earlier
// call left in it, which would mislead).
void reportStop(FILE *stream, const char *atEnd) {
  if (ferror(stream)) {
    perror(lnaFile);
  } else {
    fprintf(stderr, "%s: %s\n", lnaFile, atEnd);
  }
}

}  // namespace

int readLna() {
  FILE *stream = fopen(lnaFile, "r");
  if (stream == nullptr) {
    perror(lnaFile);
    endProgram(failStatus);
  }

  int numFrames = 0;
  // The file's size decides only whether it holds a frame at all; an
  // unseekable file counts as empty.
  long size = fseek(stream, 0, SEEK_END) == 0 ? ftell(stream) : -1;
  if (size > numPhones) {
    rewind(stream);
    size_t recordSize = 1 + static_cast<size_t>(numPhones);
    if (record.size() < recordSize) record.resize(recordSize);
    for (;;) {
      size_t got = fread(record.data(), 1, recordSize, stream);
      if (got == 0) {  // no flag byte: the file ended before the utterance did
        if (warn) {
          fputs("Warning: end-of-utterance flag not observed: ", stderr);
          reportStop(stream, "end of file");
        }
        break;
      }
      if (got < recordSize) {
        fprintf(stderr, "Can't read phones for frame %d:", numFrames);
        reportStop(stream, "unexpected end of file");
        fclose(stream);
        endProgram(shortFrameStatus);
      }
      memcpy(lnaArray[numFrames], record.data() + 1, recordSize - 1);
      numFrames++;
      if (numFrames == maxFrames) {
        fputs("Inadequate memory allocation, sorry\n", stderr);
        fclose(stream);
        endProgram(failStatus);
      }
      if (record[0] & endOfUtterance) break;
    }
  }
  fclose(stream);
  return numFrames;
}
