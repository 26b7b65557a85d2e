// The files the program writes (the LNA files of -lna_file and -lna_all),
// checked before anything is opened or written: a name given by mistake must
// not destroy a recording or any other file.  Refused, each with a message
// and status 1: a folder; one of the audio inputs; an existing file whose
// bytes are not of the kind the program writes there; a file that another
// program is writing (it holds the advisory lock that a writer takes); for a
// file replaced by renaming, anything but a regular file; one file named by
// two options, however its names are spelt.
// The checks take the kind of file as a parameter, so that every kind of
// file the program writes is guarded the same way.
#ifndef LIVEDECODE_LNA_TARGETS_H
#define LIVEDECODE_LNA_TARGETS_H

#include <string>
#include <utility>
#include <vector>

#include "wave_header.h"

// A kind of file the program writes, by what an existing one may hold.
struct TargetKind {
  const char *name;  // "an LNA file", for the messages
  // Reads an existing file's bytes (to their end, or until they are known
  // to be of another kind) and says what is wrong with them, as the message
  // after the file's name goes on: "holds WAV audio, not LNA records"; ""
  // when the program may write over them.  Memory stays bounded by its own
  // buffer, whatever the file's size.
  std::string (*problem)(ReadBytes read, void *context);
};

// LNA records: empty, or whole records whose flag bytes are 0x00 or 0x80,
// the last flagged; or, unflagged, a partial picture as this program writes
// one (each record's probabilities 255 but for at most one 0).
std::string lnaRecordsProblem(ReadBytes read, void *context);
extern const TargetKind kLnaRecords;

// Refuses path as a target of option (see above).  inputs are the audio
// inputs' names, "-" for standard input; replaced: the file is replaced by
// renaming a new one over its name, rather than written into.
void checkTarget(const char *option, const char *path, bool replaced, const std::vector<std::string> &inputs,
                 const TargetKind &kind);

// Refuses two of the targets that name one file: the same file when they
// exist, the same name in the same folder when they do not.  Pairs of an
// option and its path; null paths are left out.
void checkDistinctTargets(const std::vector<std::pair<const char *, const char *>> &targets);

// The LNA targets: each checked, then the two distinct.  Either may be null.
void checkLnaTargets(const char *lnaFile, const char *lnaAll, const std::vector<std::string> &inputs);

// Opens a target to append to (creating it when it is not there) and takes
// its advisory lock, held while the descriptor stays open: refused when
// another program holds it.  The file's bytes are checked again under the
// lock, so that a file put in its place since the check is not written into
// either.  The file is not emptied here.  A pipe or a device is opened as it
// is.  Every failure is fatal.  A file this call made is removed however the
// program ends, until keepMadeTarget: a run that ends before it writes
// leaves no empty file behind.
int openAppendedTarget(const char *option, const char *path, const TargetKind &kind);
// The run has begun to write the target open on fd: it stays, however the
// program ends.
void keepMadeTarget(int fd);
// The run ends before it began (a stop signal while the models load): the
// target open on fd is removed if this run made it, and left as it was
// otherwise.
void removeMadeTarget(int fd);

#endif
