// NumPy's .npy format: the magic "\x93NUMPY", a version (1.0: a 2-byte
// header length; 2.0 and 3.0: 4 bytes, little-endian), then the header, a
// Python dict literal such as
//   {'descr': '<f4', 'fortran_order': False, 'shape': (360000, 40), }
// padded with blanks to a newline, then the array's bytes.
#ifndef LNACONVERT_NPY_H
#define LNACONVERT_NPY_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "frames.h"
#include "input_file.h"

struct NpyHeader {
  int major = 0, minor = 0;
  size_t dataOffset = 0;  // from the magic to the array's first byte
  std::string descr;      // as written, e.g. "<f4"; empty for a structured type
  bool structured = false;
  bool fortranOrder = false;
  std::vector<uint64_t> shape;
};

// True when the bytes begin with the .npy magic.
bool isNpy(const unsigned char *data, size_t size);

// Reads the header at the start of data.  Returns "" or what is wrong
// with it.
std::string parseNpyHeader(const unsigned char *data, size_t size, NpyHeader *header);

// The header's array as a matrix of frames by columns, over the bytes that
// follow the header (available of them).  Returns "" or why it cannot be
// one, saying what the array holds.  *used is the array's size in bytes.
std::string npyMatrix(const NpyHeader &header, const unsigned char *data, size_t available, FloatMatrix *matrix,
                      uint64_t *used);

// The .npy bytes at the start of data, header and array, as a matrix of
// frames by columns: parseNpyHeader, then npyMatrix.  Returns "" or what is
// wrong; *used is the size of header and array together.
std::string readNpyArray(const unsigned char *data, size_t size, FloatMatrix *matrix, uint64_t *used);

// The header text numpy would write for a float32 C-order array of the
// given shape (magic and version 1.0 included).
std::string npyHeaderBytes(const std::vector<uint64_t> &shape);

// A matrix in memory, one utterance: the arrays of an .npz and the matrices
// of a binary Kaldi archive.
class MatrixFrames {
 public:
  void start(const FloatMatrix &m) {
    matrix_ = m;
    row_ = 0;
  }
  bool next(double *values) {
    if (row_ >= matrix_.rows) return false;
    readMatrixRow(matrix_, row_++, values);
    // Rows after rows are read once: what lies before is done with.
    if (!matrix_.columnMajor) releaseMappedBefore(matrix_.data + row_ * matrix_.columns * matrix_.itemSize);
    return true;
  }
  bool float32() const { return isHostFloat32(matrix_); }
  // The next row's first float32 and the bytes between its values.
  bool nextFloat32(const unsigned char **first, size_t *stride) {
    if (row_ >= matrix_.rows) return false;
    const uint64_t r = row_++;
    if (matrix_.columnMajor) {
      *first = matrix_.data + r * 4;
      *stride = static_cast<size_t>(matrix_.rows * 4);
    } else {
      *first = matrix_.data + r * matrix_.columns * 4;
      *stride = 4;
      releaseMappedBefore(*first);
    }
    return true;
  }

 private:
  FloatMatrix matrix_;
  uint64_t row_ = 0;
};

// A .npy file, or several written one after another to one stream (numpy.save
// called again on the same open file): each array is an utterance named
// after the file (with its number when there are several).
class NpySource : public FrameSource {
 public:
  NpySource(const unsigned char *data, size_t size, const std::string &label);
  bool nextUtterance(std::string *error) override;
  bool nextFrame(double *values, std::string *error) override;
  bool float32Frames() const override { return matrix_.float32(); }
  bool nextFloat32Frame(const unsigned char **first, size_t *stride) override {
    return matrix_.nextFloat32(first, stride);
  }

 private:
  const unsigned char *data_;
  size_t size_, at_ = 0;
  std::string label_;
  int count_ = 0;
  MatrixFrames matrix_;
};

#endif
