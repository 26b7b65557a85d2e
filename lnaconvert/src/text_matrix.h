// Text matrices: one frame per line, its numbers separated by blanks, tabs
// or commas (numpy.savetxt, a spreadsheet's CSV, a script's print); a blank
// line ends an utterance, and lines that begin with "#" are comments.  The
// utterances are named by the file and their number.
#ifndef LNACONVERT_TEXT_MATRIX_H
#define LNACONVERT_TEXT_MATRIX_H

#include <stddef.h>

#include <string>
#include <vector>

#include "frames.h"

// True when the first line that is not blank or a comment begins with a
// number.
bool isTextMatrix(const unsigned char *data, size_t size);

class TextMatrixSource : public FrameSource {
 public:
  TextMatrixSource(const unsigned char *data, size_t size, const std::string &label);
  bool nextUtterance(std::string *error) override;
  bool nextFrame(double *values, std::string *error) override;

 private:
  // Reads the line at at_ into values (or firstRow_ when first).  Returns
  // 1 for a frame, 0 for a blank line or the end, -1 on a fault.
  int line(double *values, bool first, std::string *error);
  void skipComments();

  const char *data_;
  size_t size_, at_ = 0;
  std::string label_;
  long line_ = 1;
  int count_ = 0;
  long long rows_ = 0;
  bool ended_ = true;
  std::vector<double> firstRow_;
  bool haveFirstRow_ = false;
};

#endif
