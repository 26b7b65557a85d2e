// The LNA files named by -lna_file and -lna_all, checked before anything is
// opened or written: a name given by mistake must not destroy a recording
// or any other file.  Refused, each with a message and status 1: a folder;
// one of the audio inputs; an existing file that is not LNA records (it
// begins like audio, or is not a whole number of records); for -lna_file,
// which is replaced by renaming, anything but a regular file; the same file
// named by both options.
#ifndef LIVEDECODE_LNA_TARGETS_H
#define LIVEDECODE_LNA_TARGETS_H

#include <string>
#include <vector>

// lnaFile and lnaAll may be null; inputs are the audio inputs' names, "-"
// for standard input.
void checkLnaTargets(const char *lnaFile, const char *lnaAll, const std::vector<std::string> &inputs);

// The same checks for one file written beside the LNA files, kind naming
// what it should be in the messages; one of LNA records also has its length
// checked.
struct OutputKind {
  const char *file;      // "an LNA file"
  const char *contents;  // "LNA records"
  bool records;          // the file must be whole LNA records
};
void checkOutputTarget(const char *option, const char *path, bool replaced, const OutputKind &kind,
                       const std::vector<std::string> &inputs);

#endif
