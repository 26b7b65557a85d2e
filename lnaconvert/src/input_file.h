// An input's bytes, all at once: a regular file is mapped (its pages come in
// as they are read and can be dropped again), anything else (standard input,
// a pipe, a device) is first copied to an unnamed temporary file in $TMPDIR
// and mapped from there, so that a long stream never has to fit in memory.
// The copy is bounded: a stream whose start is no input (/dev/zero) is
// refused at its first 64 KiB, and an endless one at a limit, or before
// it leaves its file system less than 1 GiB (or a tenth) free.
#ifndef LNACONVERT_INPUT_FILE_H
#define LNACONVERT_INPUT_FILE_H

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>

// Lets the pages of the mapping being read (the open input's, or an
// inflated member's) before the point given go, so that a long input read
// from start to end does not stay resident (a page needed again is read
// again from the file).  Pointers outside the mapping (memory of a test)
// are left alone.  Cheap to call for every frame: it acts once per 4 MiB.
void releaseMappedBefore(const void *point);

// Makes the mapping at start, of size bytes, the one releaseMappedBefore
// lets go of (null: none); only ever a mapping of a file, which can be read
// again.  unwatchMapping(start) stops it if it is that one.
void watchMapping(const void *start, size_t size);
void unwatchMapping(const void *start);
bool isWatchedMapping(const void *start);

// An unnamed temporary file in $TMPDIR for what label needs copied or
// inflated aside: its descriptor, or -1 with *error set.
int temporaryFile(const std::string &label, std::string *error);

// Whether the file system of fd keeps its room: 1 GiB free, or a tenth of
// it when it is small.  Else *error says so, for label.
bool roomLeft(int fd, const std::string &label, std::string *error);

struct StreamLimits {
  // The most bytes of a stream copied aside.
  uint64_t maxBytes = 8ull << 30;
  // Told the first 64 KiB of a stream (when it has more): "" to go on, or
  // why the stream is no input.
  std::function<std::string(const unsigned char *, size_t)> start;
};

class InputFile {
 public:
  // Maps PATH ("-": standard input).  On failure, returns false and says
  // why in *error.
  bool open(const char *path, std::string *error, const StreamLimits &limits = StreamLimits());
  ~InputFile();
  InputFile() = default;
  InputFile(const InputFile &) = delete;
  InputFile &operator=(const InputFile &) = delete;

  const unsigned char *data() const { return data_; }
  size_t size() const { return size_; }
  // The name for messages: the path, or "standard input".
  const std::string &label() const { return label_; }

 private:
  const unsigned char *data_ = nullptr;
  size_t size_ = 0;
  void *mapped_ = nullptr;
  std::string label_;
};

#endif
