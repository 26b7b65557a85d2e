// LNA files of the phone posteriors: per frame one flag byte (0x80 on the
// last frame of an utterance) and one probability byte per phone, in the
// order of phone_set.h.  With -lna_file each picture of an utterance (the
// partial ones while it is spoken, then the final one) replaces the file
// whole: it is written under a temporary name in the same folder and renamed
// over it, so a viewer that rereads the file never meets one half written.
// With -lna_all every utterance is appended to one file, in one write on a
// descriptor that appends; the file's advisory lock is held from the start
// to the end of the run, so that a second writer is refused rather than
// emptying it; a write that fails (a full file system, a file size limit)
// is taken back, so that the file ends with a whole utterance.
#ifndef LIVEDECODE_LNA_WRITER_H
#define LIVEDECODE_LNA_WRITER_H

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "replaced_file.h"

// The byte of a probability, the kit's one rule: floor(-24 ln p), the byte
// whose centre exp(-(b+0.5)/24) is nearest in the log domain, clamped to 0 to
// 255 (255 for 0).
unsigned char probabilityByte(double p);

// The records of one utterance from its phone probabilities, frames rows of
// kPhoneCount values.
std::vector<unsigned char> lnaRecords(const std::vector<double> &probabilities, int frames);

class LnaWriter {
 public:
  // Either name may be null.  Checks at once that the files can be written,
  // so that a mistake ends the program before anything is decoded, and
  // takes the appended file's lock; its bytes stay as they are until
  // start().  A replaced file keeps its permissions.
  LnaWriter(const char *replacedFile, const char *appendedFile);
  ~LnaWriter();
  LnaWriter(const LnaWriter &) = delete;
  LnaWriter &operator=(const LnaWriter &) = delete;

  // The run begins: the appended file is emptied.
  void start();
  // The run ends before it began (a stop signal while the models load):
  // the appended file is removed if this run made it, and left as it was
  // otherwise.
  void abandon();

  // Writes one utterance's records to each file.  Failures are fatal, and
  // leave no temporary file behind.
  void write(const std::vector<unsigned char> &records);
  // The same for the replaced file alone (a partial picture of an utterance
  // in progress), and for the appended file alone.
  void replace(const std::vector<unsigned char> &records);
  void append(const std::vector<unsigned char> &records);

 private:
  std::unique_ptr<ReplacedFile> replaced_;  // none without -lna_file
  std::string appended_;
  int appendFd_ = -1;
  bool appendRegular_ = false;  // a regular file: locked, emptied, taken back on a failed write
};

#endif
