/*
 * Reads frames from a text matrix in memory, with at_ and line_ as the shared cursor.
 * nextUtterance drains what the last utterance left unread, skips blank and comment lines, and
 * reads the first row into firstRow_, whose length sets columns_. nextFrame hands that row out
 * first, then reads each later line into the caller's values until a blank line, the end or a
 * fault sets ended_.
 */
#include "text_matrix.h"

#include <string.h>

#include "input_file.h"
#include "numbers.h"

namespace {

// With '\r' a separator, CRLF line ends read like LF ones.
bool separator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '\r';
}

}  // namespace

bool isTextMatrix(const unsigned char *bytes, size_t size) {
  const char *p = reinterpret_cast<const char *>(bytes), *end = p + size;
  for (;;) {
    while (p < end && (separator(*p) || *p == '\n')) p++;
    if (p == end) return false;
    if (*p != '#') break;
    while (p < end && *p != '\n') p++;
  }
  const char *word = p;
  while (p < end && !separator(*p) && *p != '\n') p++;
  double v;
  // Only the first word is tested; a bad later word is refused by line with its line number.
  return readNumber(word, p, &v);
}

// The bytes are kept by pointer, not copied, so they must stay valid while frames are read.
TextMatrixSource::TextMatrixSource(const unsigned char *data, size_t size, const std::string &label)
    : data_(reinterpret_cast<const char *>(data)), size_(size), label_(label) {}

void TextMatrixSource::skipComments() {
  // Blank lines between utterances, and comment lines anywhere.
  for (;;) {
    size_t p = at_;
    while (p < size_ && separator(data_[p])) p++;
    if (p >= size_) {
      at_ = p;  // blank space to the end
      return;
    }
    if (data_[p] == '#') {
      while (p < size_ && data_[p] != '\n') p++;
    } else if (data_[p] != '\n') {
      return;
    }
    // A last line without a newline leaves at_ at size_, not past it.
    at_ = p < size_ ? p + 1 : p;
    line_++;
  }
}

int TextMatrixSource::line(double *values, bool first, std::string *error) {
  // Comment lines inside an utterance are skipped; a blank line ends it.
  for (;;) {
    size_t p = at_;
    while (p < size_ && separator(data_[p])) p++;
    if (p < size_ && data_[p] == '#') {
      while (p < size_ && data_[p] != '\n') p++;
      at_ = p < size_ ? p + 1 : p;
      line_++;
      continue;
    }
    break;
  }
  size_t n = 0;
  const long number = line_;
  while (at_ < size_ && data_[at_] != '\n') {
    // Blanks between values, and at most one comma: a comma with no value
    // on one side is a value left out.
    int commas = 0;
    for (; at_ < size_ && separator(data_[at_]); at_++) commas += data_[at_] == ',';
    const bool end = at_ >= size_ || data_[at_] == '\n';
    // "0.5, 0.5" is one comma and passes. "0.5,,0.5" counts two commas and is refused. ",0.5" is
    // refused because no value comes before the comma.
    if (commas > 1 || (commas == 1 && (n == 0 || end))) {
      *error = label_ + ": line " + std::to_string(number) + ": a value is missing (" +
               (commas > 1 ? "two commas with none between them"
                : n == 0   ? "a comma before the first"
                           : "a comma after the last") +
               ")";
      return -1;
    }
    if (end) break;
    const size_t start = at_;
    while (at_ < size_ && !separator(data_[at_]) && data_[at_] != '\n') at_++;
    double v;
    if (!readNumber(data_ + start, data_ + at_, &v)) {
      *error = label_ + ": line " + std::to_string(number) + ": " + quoteWord(data_ + start, data_ + at_) +
               " is not a number";
      return -1;
    }
    // The first row is stored unchecked because its length becomes columns_; later lines are
    // refused before storing past columns_.
    if (first) {
      firstRow_.push_back(v);
    } else if (n >= columns_) {
      *error = label_ + ": line " + std::to_string(number) + ": more than the " + std::to_string(columns_) +
               " values of the utterance's first frame";
      return -1;
    } else {
      values[n] = v;
    }
    n++;
  }
  if (at_ < size_) at_++;
  line_++;
  // A line of only blanks returns 0 here, ending the utterance, and is not counted in rows_.
  if (n == 0) return 0;
  if (!first && n != columns_) {
    *error = label_ + ": line " + std::to_string(number) + ": " + std::to_string(n) + (n == 1 ? " value" : " values") +
             " where the utterance's first frame has " + std::to_string(columns_);
    return -1;
  }
  rows_++;
  releaseMappedBefore(data_ + at_);
  return 1;
}

bool TextMatrixSource::nextUtterance(std::string *error) {
  // The lines nextFrame left unread are read into this scratch row and dropped, so a fault in them
  // still stops the run.
  std::vector<double> rest(columns_);
  while (!ended_) {
    const int r = line(rest.data(), false, error);
    if (r < 0) return false;
    if (r == 0) ended_ = true;
  }
  skipComments();
  // At the end of the input this returns false with *error left untouched.
  if (at_ >= size_) return false;
  count_++;
  name_ = label_ + ": utterance " + std::to_string(count_);
  firstRow_.clear();
  rows_ = 0;
  // skipComments left at_ on a line holding more than blanks, so this gives a frame or a fault.
  if (line(nullptr, true, error) <= 0) return false;
  haveFirstRow_ = true;
  ended_ = false;
  columns_ = firstRow_.size();
  frames_ = -1;
  return true;
}

bool TextMatrixSource::nextFrame(double *values, std::string *error) {
  if (haveFirstRow_) {
    haveFirstRow_ = false;
    // values must hold columns_ doubles.
    memcpy(values, firstRow_.data(), columns_ * sizeof(double));
    return true;
  }
  if (ended_) return false;
  const int r = line(values, false, error);
  // A fault also sets ended_, so later calls return false without reading.
  if (r <= 0) ended_ = true;
  return r > 0;
}
