// What every input reader gives the converter: utterances one after
// another, each a matrix of frames by columns, read a frame at a time.
#ifndef LNACONVERT_FRAMES_H
#define LNACONVERT_FRAMES_H

#include <stddef.h>
#include <stdint.h>

#include <string>

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // Moves to the next utterance.  False at the end of the input, and on a
  // fault, which *error then says (naming the input and the utterance).
  virtual bool nextUtterance(std::string *error) = 0;
  // Reads the current utterance's next frame, columns() values.  False at
  // the end of the utterance, and on a fault (*error set).
  virtual bool nextFrame(double *values, std::string *error) = 0;
  // Whether the current utterance's frames are float32 values in memory, in
  // the host's byte order; then nextFloat32Frame may read them instead of
  // nextFrame: the next frame's first value and the bytes from one value to
  // the next, false at the utterance's end.
  virtual bool float32Frames() const { return false; }
  virtual bool nextFloat32Frame(const unsigned char ** /*first*/, size_t * /*stride*/) { return false; }

  // The current utterance: its name for messages, its number of columns,
  // and its number of frames when known before its end (else -1).
  const std::string &name() const { return name_; }
  size_t columns() const { return columns_; }
  long long frames() const { return frames_; }

 protected:
  std::string name_;
  size_t columns_ = 0;
  long long frames_ = -1;
};

// A matrix of 4- or 8-byte IEEE floats in memory, in either byte order,
// rows after rows (C order) or columns after columns (Fortran order).
struct FloatMatrix {
  const unsigned char *data = nullptr;
  uint64_t rows = 0, columns = 0;
  int itemSize = 4;  // 4: float32, 8: float64
  bool bigEndian = false;
  bool columnMajor = false;
};

// Row r of m as doubles.
void readMatrixRow(const FloatMatrix &m, uint64_t r, double *values);

// Whether m holds float32 values in the host's byte order.
bool isHostFloat32(const FloatMatrix &m);

#endif
