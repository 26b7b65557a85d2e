// A file replaced whole by renaming a new one over its name, so that a
// reader (a viewer watching it) never finds it half written: the new one is
// written under a hidden temporary name in the same folder
// (".NAME.XXXXXX"), which is removed however the program ends before the
// rename, from any thread.  An existing file keeps its permissions; a new
// one gets what the user's umask allows.
#ifndef LIVEDECODE_REPLACED_FILE_H
#define LIVEDECODE_REPLACED_FILE_H

#include <stddef.h>
#include <sys/types.h>

#include <string>

// Writes size bytes whole; 0 with errno set on failure.
int writeAll(int fd, const void *bytes, size_t size);

class ReplacedFile {
 public:
  // option names the file in messages ("-lna_file").  A folder in which no
  // file can be made is said now (fatal), not at the first replacement.
  ReplacedFile(const char *option, const char *path);
  ReplacedFile(const ReplacedFile &) = delete;
  ReplacedFile &operator=(const ReplacedFile &) = delete;

  // Replaces the file with the bytes; fatal on failure, with no temporary
  // file left.  One replacement at a time for each file.
  void replace(const void *bytes, size_t size);

 private:
  // A new temporary file beside the file, recorded as in flight; its name
  // goes to path.
  int temporaryFile(std::string *path);

  std::string option_;
  std::string path_;
  mode_t mode_;
  int slot_;  // its place in the record of temporary files in flight
};

#endif
