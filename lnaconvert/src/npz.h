// NumPy's .npz format: a zip archive of .npy members, one per array, stored
// (numpy.savez, which marks them for zip64) or deflated
// (numpy.savez_compressed).  Each array is an utterance, in the archive's
// order, named by the file and the member (without ".npy").
#ifndef LNACONVERT_NPZ_H
#define LNACONVERT_NPZ_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "npy.h"

struct ZipMember {
  std::string name;
  int method = 0;  // 0 stored, 8 deflated
  int flags = 0;
  uint32_t crc = 0;
  uint64_t compressedSize = 0, size = 0;
  uint64_t dataOffset = 0;  // of the member's bytes in the archive
};

// True when the bytes begin with a zip member's local header.
bool isZip(const unsigned char *data, size_t size);

// Reads the archive's central directory and each member's local header.
// Returns "" or what is wrong, and the members in the archive's order.
std::string readZipDirectory(const unsigned char *data, size_t size, std::vector<ZipMember> *members);

// A deflated member's bytes, inflated piece by piece into an unnamed
// temporary file and mapped from there: however much a member inflates to
// (a matrix of repeated rows inflates a thousandfold), it is never held in
// memory, and nothing is set aside for the size it claims before its bytes
// are there.
class InflatedMember {
 public:
  InflatedMember() = default;
  ~InflatedMember() { clear(); }
  InflatedMember(const InflatedMember &) = delete;
  InflatedMember &operator=(const InflatedMember &) = delete;
  // Inflates the deflated bytes, which must make exactly size bytes.
  // Returns "" or what is wrong.
  std::string inflate(const unsigned char *deflated, uint64_t compressedSize, uint64_t size);
  const unsigned char *data() const { return data_; }
  // The check sum of the bytes inflated.
  unsigned long crc() const { return crc_; }
  void clear();

 private:
  unsigned long crc_ = 0;
  void *mapped_ = nullptr;
  size_t size_ = 0;
  const unsigned char *data_ = nullptr;
};

// The bytes of a member: its stored bytes, or inflated into *inflated.
// Returns "" or what is wrong (a method other than these two, encryption,
// sizes that do not agree, a damaged deflate stream or check sum).
std::string memberBytes(const unsigned char *archive, const ZipMember &member, InflatedMember *inflated,
                        const unsigned char **bytes);

class NpzSource : public FrameSource {
 public:
  NpzSource(const unsigned char *data, size_t size, const std::string &label);
  bool nextUtterance(std::string *error) override;
  bool nextFrame(double *values, std::string *error) override;
  bool float32Frames() const override { return matrix_.float32(); }
  bool nextFloat32Frame(const unsigned char **first, size_t *stride) override {
    return matrix_.nextFloat32(first, stride);
  }

 private:
  const unsigned char *data_;
  size_t size_;
  std::string label_;
  bool read_ = false;
  std::vector<ZipMember> members_;
  size_t next_ = 0;
  bool archiveMapped_;       // the archive is the input's mapping, whose pages may go
  InflatedMember inflated_;  // the current member, when deflated
  MatrixFrames matrix_;
};

// Writes an archive of .npy members, stored, as numpy.savez does, to a
// stream: members are added one at a time and the directory written at the
// end.
class NpzWriter {
 public:
  // write(bytes, count) puts bytes out; it ends the program on failure.
  explicit NpzWriter(void (*write)(const void *, size_t)) : write_(write) {}
  // One member: NAME.npy holding the header and data given.  False when the
  // archive would grow past the 4 GiB of a zip without zip64 fields.
  bool add(const std::string &name, const std::string &header, const unsigned char *data, size_t dataSize);
  void finish();

 private:
  struct Entry {
    std::string name;
    uint32_t crc;
    uint64_t size, offset;
  };
  void (*write_)(const void *, size_t);
  std::vector<Entry> entries_;
  uint64_t offset_ = 0;
  void put(const std::string &bytes);
};

#endif
