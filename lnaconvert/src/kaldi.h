// Kaldi archives of matrices (what copy-feats, nnet3-compute and
// post-to-feats write): entries of a key, a blank and a matrix, either in
// text,
//   utt1  [
//     0.1 0.9
//     0.7 0.3 ]
// or binary: "\0B", the type token "FM " (float) or "DM " (double), the
// rows and the columns (each a byte 4 and a little-endian int32), then the
// values row after row.  Compressed matrices ("CM", "CM2", "CM3") are
// refused with the command that uncompresses them.  Each matrix is an
// utterance named by its key.
#ifndef LNACONVERT_KALDI_H
#define LNACONVERT_KALDI_H

#include <stddef.h>

#include <string>
#include <vector>

#include "npy.h"

// True when the bytes begin (after blank space) with a key, a blank and the
// start of a matrix, "[" or "\0B".
bool isKaldiArchive(const unsigned char *data, size_t size);

class KaldiSource : public FrameSource {
 public:
  KaldiSource(const unsigned char *data, size_t size, const std::string &label);
  bool nextUtterance(std::string *error) override;
  bool nextFrame(double *values, std::string *error) override;
  bool float32Frames() const override { return binary_ && matrix_.float32(); }
  bool nextFloat32Frame(const unsigned char **first, size_t *stride) override {
    return matrix_.nextFloat32(first, stride);
  }

  // Where reading stands, for tests: the byte after the last one used.
  size_t position() const { return at_; }

 private:
  bool binaryMatrix(std::string *error);
  bool textRow(double *values, bool first, std::string *error);
  std::string where() const;

  const char *data_;
  size_t size_, at_ = 0;
  std::string label_;
  long line_ = 1;       // of at_, in text
  long long rows_ = 0;  // of the current text matrix, read so far
  bool binary_ = false;
  bool ended_ = true;  // the current text matrix has met its "]"
  MatrixFrames matrix_;
  std::vector<double> firstRow_;  // a text matrix's first row, read to count its columns
  bool haveFirstRow_ = false;
};

#endif
