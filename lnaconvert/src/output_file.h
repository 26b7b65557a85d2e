// Where converted bytes go: standard output, or a file that is written under
// a temporary name in its folder and renamed over the name given only when
// it is complete, so that a viewer watching it (lnascope -watch) never
// reads a half-written file and a failed conversion leaves the old file as
// it was.  Only a regular file is replaced so: a device or a fifo named
// (/dev/null, /dev/stdout, a pipe a reader waits on) is written into, and a
// symbolic link keeps pointing where it did, to the file that is replaced
// (or made, when the link dangles).  The file replaced keeps its
// permissions; a new one gets what the umask gives.  The temporary file is
// removed when the program is stopped by a signal (stop_cleanup.h).
#ifndef LNACONVERT_OUTPUT_FILE_H
#define LNACONVERT_OUTPUT_FILE_H

#include <stddef.h>

#include <string>

class OutputFile {
 public:
  // path null or "-": standard output.  On failure returns false with the
  // reason in *error.
  bool open(const char *path, std::string *error);
  // Buffered; false on a failed write (*error set).
  bool write(const void *bytes, size_t count, std::string *error);
  // Flushes and, for a file, gives it its name.  False on failure.
  bool commit(std::string *error);
  // Removes the temporary file of an unfinished conversion (safe to call at
  // any time, from a fatal error path too).
  void abandon();
  ~OutputFile() { abandon(); }

 private:
  bool flush(std::string *error);

  int fd_ = -1;
  std::string label_;      // for messages: the path given, or "standard output"
  std::string path_;       // the file that the temporary one is renamed to
  std::string temporary_;  // while it is being written
  bool direct_ = false;    // a device or fifo, opened by open
  int slot_ = -1;          // the temporary's, to remove it if the program is stopped
  char buffer_[1 << 16];
  size_t used_ = 0;
};

#endif
