/*
 * Reads a Kaldi archive, text or binary, one matrix per utterance. Each matrix follows a key, a
 * blank, and then either "[" with text rows one per line up to "]", or the mark "\0B" and an FM or
 * DM binary matrix. A binary matrix is handed to matrix_, which gives its rows. For a text matrix,
 * nextUtterance reads the first row into firstRow_ to learn the column count, and nextFrame hands
 * that row out before reading further. The next nextUtterance first reads any rows left unread, so
 * at_ is past the "]".
 */
#include "kaldi.h"

#include <string.h>

#include "input_file.h"
#include "numbers.h"
#include "shown_text.h"

namespace {

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

bool space(char c) {
  return blank(c) || c == '\n';
}

// The byte a Kaldi binary int32 is preceded by: its size.
const char kIntSize = 4;

}  // namespace

// Tests only the start of the bytes for a key, a space, and then "[" or "\0B".
bool isKaldiArchive(const unsigned char *bytes, size_t size) {
  const char *p = reinterpret_cast<const char *>(bytes), *end = p + size;
  while (p < end && space(*p)) p++;
  const char *key = p;
  while (p < end && !space(*p) && *p != '\0') p++;
  // The key must be followed by a space, not a tab or a newline, as nextUtterance also requires.
  if (p == key || p == end || *p != ' ') return false;
  while (p < end && (*p == ' ' || *p == '\t')) p++;
  if (p < end && *p == '[') return true;
  return end - p >= 2 && p[0] == '\0' && p[1] == 'B';
}

KaldiSource::KaldiSource(const unsigned char *data, size_t size, const std::string &label)
    : data_(reinterpret_cast<const char *>(data)), size_(size), label_(label) {}

std::string KaldiSource::where() const {
  return name_ + ": line " + std::to_string(line_);
}

bool KaldiSource::nextUtterance(std::string *error) {
  std::vector<double> rest;
  // Reads and discards the rows of the previous text matrix that were not read. textRow returning
  // false with an empty error means "]" was reached with no row; any error stops the input.
  while (!ended_) {
    rest.resize(columns_);
    if (!textRow(rest.data(), false, error)) {
      if (!error->empty()) return false;
    }
  }
  haveFirstRow_ = false;
  while (at_ < size_ && space(data_[at_])) {
    if (data_[at_] == '\n') line_++;
    at_++;
  }
  if (at_ >= size_) return false;
  const size_t key = at_;
  while (at_ < size_ && !space(data_[at_]) && data_[at_] != '\0') at_++;
  name_ = label_ + ": " + shownText(std::string(data_ + key, at_ - key));
  // name_ is set before this check, so every later message names the utterance.
  if (at_ == key || at_ >= size_ || data_[at_] != ' ') {
    *error = label_ + ": line " + std::to_string(line_) + ": " + quoteWord(data_ + key, data_ + at_) +
             " is not followed by a blank and a matrix, as the keys of a Kaldi archive are";
    return false;
  }
  while (at_ < size_ && (data_[at_] == ' ' || data_[at_] == '\t')) at_++;
  if (size_ - at_ >= 2 && data_[at_] == '\0' && data_[at_ + 1] == 'B') {
    at_ += 2;
    binary_ = true;
    return binaryMatrix(error);
  }
  if (at_ >= size_ || data_[at_] != '[') {
    size_t stop = at_;
    while (stop < size_ && stop - at_ < 24 && data_[stop] != '\n') stop++;
    *error = where() + ": the key is followed by " + (at_ >= size_ ? "nothing" : quoteWord(data_ + at_, data_ + stop)) +
             ", not a matrix in \"[ ]\" (alignments, posteriors and other archives are not frames of values)";
    return false;
  }
  at_++;
  binary_ = false;
  ended_ = false;
  rows_ = 0;
  firstRow_.clear();
  // The first row goes into firstRow_. A false return with no error means "]" came before any
  // value, as in "key [ ]".
  if (!textRow(nullptr, true, error)) {
    if (error->empty()) *error = name_ + ": holds no frames (an empty matrix)";
    return false;
  }
  haveFirstRow_ = true;
  columns_ = firstRow_.size();
  // A text matrix's number of frames is known only at its "]".
  frames_ = -1;
  return true;
}

// One row of a text matrix into values (columns_ of them), or into
// firstRow_ when first.  False at the matrix's end with no row, or on a
// fault (*error set).
bool KaldiSource::textRow(double *values, bool first, std::string *error) {
  size_t n = 0;
  // A newline ends a row only after at least one value, so blank lines inside the matrix are
  // skipped. A "]" ends the matrix, even on the same line as values: "1 2 ]" gives a row of 2
  // values and sets ended_.
  for (;;) {
    while (at_ < size_ && blank(data_[at_])) at_++;
    if (at_ >= size_) {
      *error = where() + ": the matrix is not closed with \"]\"";
      return false;
    }
    const char c = data_[at_];
    if (c == '\n') {
      line_++;
      at_++;
      if (n > 0) break;
      continue;
    }
    if (c == ']') {
      at_++;
      ended_ = true;
      while (at_ < size_ && blank(data_[at_])) at_++;
      // After "]" only blanks may follow before a newline or the end of the data.
      if (at_ < size_ && data_[at_] == '[') {
        *error = where() + ": a second \"[\" after the matrix: these look like Kaldi posteriors, pairs of " +
                 "a class and its probability; make them a matrix with post-to-feats";
        return false;
      }
      if (at_ < size_ && data_[at_] != '\n') {
        *error = where() + ": " + quoteWord(data_ + at_, data_ + size_) + " after the matrix's \"]\"";
        return false;
      }
      // A "]" with no values before it on its line ends the matrix with no row.
      if (n == 0) return false;
      break;
    }
    // A number ends at a blank, a newline or "]", so "0.5]" reads as 0.5.
    const size_t start = at_;
    while (at_ < size_ && !space(data_[at_]) && data_[at_] != ']') at_++;
    double v;
    if (!readNumber(data_ + start, data_ + at_, &v)) {
      *error = where() + ": " + quoteWord(data_ + start, data_ + at_) + " is not a number";
      return false;
    }
    if (first) {
      firstRow_.push_back(v);
    } else {
      if (n >= columns_) {
        *error = where() + ": frame " + std::to_string(rows_ + 1) + " has more than the " + std::to_string(columns_) +
                 " values of the first";
        return false;
      }
      values[n] = v;
    }
    n++;
  }
  if (!first && n != columns_) {
    *error = where() + ": frame " + std::to_string(rows_ + 1) + " has " + std::to_string(n) +
             (n == 1 ? " value" : " values") + " where the first has " + std::to_string(columns_);
    return false;
  }
  rows_++;
  // The bytes behind at_ are not read again, so their pages may be let go.
  releaseMappedBefore(data_ + at_);
  return true;
}

bool KaldiSource::binaryMatrix(std::string *error) {
  // The type token is up to 8 printable characters and must be followed by a space.
  const size_t start = at_;
  while (at_ < size_ && at_ - start < 8 && data_[at_] > ' ' && data_[at_] < 0x7f) at_++;
  const std::string token(data_ + start, at_ - start);
  if (token.empty() || at_ >= size_ || data_[at_] != ' ') {
    *error = name_ + ": a binary Kaldi object that is not a matrix (posteriors? make them a matrix with post-to-feats)";
    return false;
  }
  at_++;
  if (token == "CM" || token == "CM2" || token == "CM3") {
    *error = name_ + ": a compressed matrix (" + token + "), which is not read here; uncompress the archive " +
             "with Kaldi's copy-feats: copy-feats ark:IN.ark ark:OUT.ark";
    return false;
  }
  if (token != "FM" && token != "DM") {
    *error = name_ + ": a binary Kaldi " + token + " object, not a matrix (FM or DM)";
    return false;
  }
  long long sizes[2];
  for (long long &s : sizes) {
    if (size_ - at_ < 5 || data_[at_] != kIntSize) {
      *error = name_ + ": the matrix's size is cut short or not an int32";
      return false;
    }
    int32_t v;
    unsigned char b[4];
    memcpy(b, data_ + at_ + 1, 4);
    // Each size is the byte 4 followed by four bytes in little-endian order, read the same on any
    // host; rows come first, then columns. The bytes 04 03 00 00 00 give 3.
    v = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                             static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
    s = v;
    at_ += 5;
  }
  if (sizes[0] < 0 || sizes[1] < 0) {
    *error = name_ + ": a matrix of " + std::to_string(sizes[0]) + " by " + std::to_string(sizes[1]) + " values";
    return false;
  }
  if (sizes[0] == 0) {
    *error = name_ + ": holds no frames (an empty matrix)";
    return false;
  }
  if (sizes[1] == 0) {
    *error = name_ + ": holds frames of no values";
    return false;
  }
  FloatMatrix m;
  m.rows = static_cast<uint64_t>(sizes[0]);
  m.columns = static_cast<uint64_t>(sizes[1]);
  m.itemSize = token == "FM" ? 4 : 8;
  // Binary matrices are read as little-endian, stored one row after another.
  m.bigEndian = false;
  // Two int32 sizes can make more bytes than 64 bits count: compared by
  // division.
  const uint64_t left = (size_ - at_) / static_cast<uint64_t>(m.itemSize);
  // rows * columns is compared with the items left without multiplying them: an FM matrix with 8
  // bytes left has room for 2 items, so 3 columns is cut short.
  if (m.columns > left || m.rows > left / m.columns) {
    *error = name_ + ": the matrix of " + std::to_string(m.rows) + " by " + std::to_string(m.columns) +
             " values is cut short";
    return false;
  }
  m.data = reinterpret_cast<const unsigned char *>(data_ + at_);
  at_ += m.rows * m.columns * static_cast<uint64_t>(m.itemSize);
  matrix_.start(m);
  columns_ = m.columns;
  frames_ = static_cast<long long>(m.rows);
  // ended_ is set so that the next nextUtterance reads no text rows from the binary data.
  ended_ = true;
  return true;
}

bool KaldiSource::nextFrame(double *values, std::string *error) {
  // A binary matrix gives its rows from matrix_; firstRow_ is used only for text.
  if (binary_) return matrix_.next(values);
  if (haveFirstRow_) {
    haveFirstRow_ = false;
    memcpy(values, firstRow_.data(), columns_ * sizeof(double));
    return true;
  }
  if (ended_) return false;
  return textRow(values, false, error);
}
