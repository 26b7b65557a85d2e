/*
 * Reads NumPy .npy arrays and writes .npy headers. parseNpyHeader checks the magic and version,
 * reads the header length, and passes the dict literal to DictParser, which fills an NpyHeader.
 * npyMatrix then accepts only float32 or float64 data of 2-D shape (or 3-D with a leading 1) and
 * points a FloatMatrix at the bytes after the header. NpySource reads arrays one after another
 * from one buffer, each starting at the byte after the last. npyHeaderBytes writes a version 1.0
 * float32 header for the export path.
 */
#include "npy.h"

#include <stdlib.h>
#include <string.h>

namespace {

const char kMagic[] = "\x93NUMPY";
const size_t kMagicLength = 6;

// Python's tuple spelling: {3, 4} gives "(3, 4)", {5} gives "(5,)" and an empty shape gives "()".
std::string shapeText(const std::vector<uint64_t> &shape) {
  std::string s = "(";
  for (size_t i = 0; i < shape.size(); i++) {
    if (i > 0) s += ", ";
    s += std::to_string(shape[i]);
  }
  if (shape.size() == 1) s += ",";
  return s + ")";
}

// The dict literal of the header, as Python's repr writes it (and as people
// who write the format by hand write it): keys and strings in single or
// double quotes, True and False, tuples of integers, and lists (only in the
// descriptions of structured types, which are refused).
class DictParser {
 public:
  explicit DictParser(const std::string &text) : s_(text) {}

  // Keys may come in any order, unknown keys are skipped and a comma before '}' is allowed, so the
  // "{'descr': '<f4', 'fortran_order': False, 'shape': (3, 4), }" that npyHeaderBytes writes reads
  // back.
  std::string parse(NpyHeader *header) {
    bool haveDescr = false, haveOrder = false, haveShape = false;
    blanks();
    if (!take('{')) return "the header is not a dict: " + excerpt();
    blanks();
    while (!take('}')) {
      std::string key;
      if (!string(&key)) return "a key of the header is not a string: " + excerpt();
      blanks();
      if (!take(':')) return "no ':' after '" + key + "' in the header";
      blanks();
      if (key == "descr") {
        haveDescr = true;
        header->structured = false;
        header->descr.clear();
        // A list descr is a structured type: it is skipped here and refused later by npyMatrix.
        if (peek() == '[') {
          header->structured = true;
          if (!skipValue()) return "the header's 'descr' is not closed";
        } else if (!string(&header->descr)) {
          return "the header's 'descr' is not a string: " + excerpt();
        }
      } else if (key == "fortran_order") {
        haveOrder = true;
        if (word("True")) {
          header->fortranOrder = true;
        } else if (word("False")) {
          header->fortranOrder = false;
        } else {
          return "the header's 'fortran_order' is not True or False: " + excerpt();
        }
      } else if (key == "shape") {
        haveShape = true;
        std::string e = shape(&header->shape);
        if (!e.empty()) return e;
      } else if (!skipValue()) {
        return "the header's '" + key + "' has no value that can be read";
      }
      blanks();
      if (take(',')) {
        blanks();
        continue;
      }
      // Without a comma the dict must end here, and the loop's take('}') consumes the brace.
      if (peek() != '}') return "the header's entries are not separated by commas: " + excerpt();
    }
    blanks();
    // The blank padding and final newline of a header are eaten by blanks(), so only other
    // trailing text is refused.
    if (at_ != s_.size()) return "the header goes on after its dict: " + excerpt();
    if (!haveDescr) return "the header has no 'descr'";
    if (!haveOrder) return "the header has no 'fortran_order'";
    if (!haveShape) return "the header has no 'shape'";
    return "";
  }

 private:
  char peek() const { return at_ < s_.size() ? s_[at_] : '\0'; }
  bool take(char c) {
    if (at_ >= s_.size() || s_[at_] != c) return false;
    at_++;
    return true;
  }
  void blanks() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) at_++;
  }
  bool word(const char *w) {
    const size_t n = strlen(w);
    if (s_.compare(at_, n, w) != 0) return false;
    at_ += n;
    return true;
  }
  std::string excerpt() const {
    std::string e = s_.substr(at_, 20);
    for (char &c : e)
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
    return e.empty() ? "(the end)" : "\"" + e + "\"";
  }
  bool string(std::string *out) {
    const char quote = peek();
    if (quote != '\'' && quote != '"') return false;
    at_++;
    out->clear();
    while (at_ < s_.size() && s_[at_] != quote) {
      // A backslash makes the next byte literal; escapes are not decoded, so \n inside a key
      // stores the letter n.
      if (s_[at_] == '\\' && at_ + 1 < s_.size()) at_++;
      out->push_back(s_[at_++]);
    }
    return take(quote);
  }
  // A tuple of non-negative integers, "()" and "(5,)" included.
  std::string shape(std::vector<uint64_t> *dims) {
    dims->clear();
    if (!take('(')) return "the header's 'shape' is not a tuple: " + excerpt();
    blanks();
    while (!take(')')) {
      if (peek() < '0' || peek() > '9') return "the header's 'shape' holds something else than sizes: " + excerpt();
      uint64_t v = 0;
      while (peek() >= '0' && peek() <= '9') {
        const uint64_t digit = static_cast<uint64_t>(peek() - '0');
        // Checked before multiplying, so v × 10 + digit never passes UINT64_MAX.
        if (v > (UINT64_MAX - digit) / 10) return "the header's 'shape' holds a size too large to be true";
        v = v * 10 + digit;
        at_++;
      }
      take('L');  // Python 2's long integers
      dims->push_back(v);
      if (dims->size() > 32) return "the header's 'shape' has more than 32 dimensions";
      blanks();
      if (take(',')) {
        blanks();
      } else if (peek() != ')') {
        return "the header's 'shape' is not closed: " + excerpt();
      }
    }
    return "";
  }
  // Any value: a string, a word, a number, or brackets of any kind with
  // strings inside them.
  bool skipValue() {
    int depth = 0;
    while (at_ < s_.size()) {
      const char c = s_[at_];
      if (c == '\'' || c == '"') {
        std::string ignored;
        if (!string(&ignored)) return false;
        continue;
      }
      // A top-level ',' or '}' ends the value and is left for parse to read. This test comes
      // before the bracket handling, so the dict's own '}' is not taken as an unmatched close.
      if (depth == 0 && (c == ',' || c == '}')) return true;
      if (c == '(' || c == '[' || c == '{') {
        depth++;
      } else if (c == ')' || c == ']' || c == '}') {
        if (depth == 0) return false;
        depth--;
      }
      at_++;
    }
    return false;
  }

  // A reference, so the parser must not outlive its string; in parseNpyHeader both live within the
  // one call.
  const std::string &s_;
  size_t at_ = 0;
};

uint32_t littleEndian(const unsigned char *p, int bytes) {
  uint32_t v = 0;
  // Reads the last byte first, so the bytes 0x76 0x00 give 118.
  for (int i = bytes - 1; i >= 0; i--) v = v << 8 | p[i];
  return v;
}

// What an array of the descriptor holds, in numpy's words.
std::string typeName(const std::string &descr) {
  if (descr.size() < 2) return "values of type '" + descr + "'";
  const char kind = descr[1];
  // The digits after the kind count bytes: "<i8" gives int64 values and "<f2" gives float16
  // values.
  const std::string bits = std::to_string(atoi(descr.c_str() + 2) * 8);
  switch (kind) {
    case 'f':
      return "float" + bits + " values";
    case 'i':
      return "int" + bits + " values";
    case 'u':
      return "uint" + bits + " values";
    case 'c':
      return "complex" + bits + " values";
    case 'b':
      return "booleans";
    case 'O':
      return "Python objects";
    case 'U':
    case 'S':
    case 'a':
      return "strings";
    case 'M':
    case 'm':
      return "times";
    default:
      return "values of type '" + descr + "'";
  }
}

}  // namespace

bool isNpy(const unsigned char *data, size_t size) {
  return size >= kMagicLength && memcmp(data, kMagic, kMagicLength) == 0;
}

std::string parseNpyHeader(const unsigned char *data, size_t size, NpyHeader *header) {
  if (!isNpy(data, size)) return "not a NumPy array (no \\x93NUMPY at its start)";
  if (size < kMagicLength + 2) return "a NumPy array cut short in its header";
  header->major = data[6];
  header->minor = data[7];
  int lengthBytes;
  // Version 1 keeps the header length in 2 bytes and versions 2 and 3 in 4, so the dict starts at
  // byte 10 or 12.
  if (header->major == 1) {
    lengthBytes = 2;
  } else if (header->major == 2 || header->major == 3) {
    lengthBytes = 4;
  } else {
    return "a NumPy array of format version " + std::to_string(header->major) + "." + std::to_string(header->minor) +
           ", which is not known (1.0, 2.0 and 3.0 are)";
  }
  const size_t start = kMagicLength + 2 + static_cast<size_t>(lengthBytes);
  if (size < start) return "a NumPy array cut short in its header";
  const size_t length = littleEndian(data + kMagicLength + 2, lengthBytes);
  // Compared against size - start, which the test above keeps from wrapping, so a huge length
  // cannot overflow start + length.
  if (length > size - start) return "a NumPy array cut short in its header";
  header->dataOffset = start + length;
  const std::string text(reinterpret_cast<const char *>(data + start), length);
  DictParser parser(text);
  return parser.parse(header);
}

std::string npyMatrix(const NpyHeader &header, const unsigned char *data, size_t available, FloatMatrix *matrix,
                      uint64_t *used) {
  if (header.structured) return "holds a structured array (records of named fields), not a matrix of numbers";
  const std::string &d = header.descr;
  // Only '<', '>' or '=', then 'f', then '4' or '8' pass; "|f4" and "<f2" are refused with their
  // type named.
  const bool order = d.size() == 3 && (d[0] == '<' || d[0] == '>' || d[0] == '=');
  if (!order || d[1] != 'f' || (d[2] != '4' && d[2] != '8')) {
    return "holds " + typeName(d) + " ('" + d + "'), not float32 or float64 (numpy: a.astype(numpy.float32))";
  }
  const std::vector<uint64_t> &s = header.shape;
  uint64_t rows, columns;
  if (s.size() == 2) {
    rows = s[0];
    columns = s[1];
  } else if (s.size() == 3 && s[0] == 1) {
    rows = s[1];
    columns = s[2];
  } else {
    return "holds a " + std::to_string(s.size()) + "-D array of shape " + shapeText(s) +
           ", not frames by classes (2-D, or 3-D with a first dimension of 1)";
  }
  if (rows == 0) return "holds no frames (shape " + shapeText(s) + ")";
  if (columns == 0) return "holds frames of no values (shape " + shapeText(s) + ")";
  const uint64_t itemSize = d[2] == '4' ? 4 : 8;
  // Each product is checked before it is formed, then the bytes needed are set against what
  // follows the header. For example, (1, 100, 40) as '<f4' needs 16000 bytes.
  if (rows > UINT64_MAX / columns || rows * columns > UINT64_MAX / itemSize || rows * columns * itemSize > available) {
    return "is cut short: shape " + shapeText(s) + " needs more than the " + std::to_string(available) +
           " bytes after the header";
  }
  matrix->data = data;
  matrix->rows = rows;
  matrix->columns = columns;
  matrix->itemSize = static_cast<int>(itemSize);
  matrix->bigEndian = d[0] == '>';
  // Native order: when the low byte of a 16-bit 1 is stored first, the host is little-endian.
  if (d[0] == '=') {
    const uint16_t one = 1;
    unsigned char first;
    memcpy(&first, &one, 1);
    matrix->bigEndian = first == 0;
  }
  matrix->columnMajor = header.fortranOrder;
  *used = rows * columns * itemSize;
  return "";
}

std::string readNpyArray(const unsigned char *data, size_t size, FloatMatrix *matrix, uint64_t *used) {
  NpyHeader header;
  std::string e = parseNpyHeader(data, size, &header);
  if (!e.empty()) return e;
  uint64_t arrayBytes = 0;
  e = npyMatrix(header, data + header.dataOffset, size - header.dataOffset, matrix, &arrayBytes);
  *used = header.dataOffset + arrayBytes;
  return e;
}

std::string npyHeaderBytes(const std::vector<uint64_t> &shape) {
  std::string dict = "{'descr': '<f4', 'fortran_order': False, 'shape': " + shapeText(shape) + ", }";
  // The magic, version and length take 10 bytes; the whole header is padded
  // with blanks to a multiple of 64 and ends in a newline.
  size_t total = 10 + dict.size() + 1;
  // For shape (3, 4) the dict is 59 bytes: 10 + 59 + 1 = 70 rounds up to 128, so 58 blanks are
  // added and the length field holds 118.
  total = (total + 63) / 64 * 64;
  dict.append(total - 10 - dict.size() - 1, ' ');
  dict += '\n';
  std::string bytes(kMagic, kMagicLength);
  bytes += '\x01';
  bytes += '\x00';
  // The length goes out as the 2-byte little-endian field of version 1.0.
  bytes += static_cast<char>(dict.size() & 0xff);
  bytes += static_cast<char>(dict.size() >> 8);
  return bytes + dict;
}

NpySource::NpySource(const unsigned char *data, size_t size, const std::string &label)
    : data_(data), size_(size), label_(label) {}

bool NpySource::nextUtterance(std::string *error) {
  // The first call always reads, so an empty buffer gives an error rather than no utterances;
  // later calls stop at the end of the bytes.
  if (at_ >= size_ && count_ > 0) return false;
  count_++;
  // The first array takes the label; later ones are named "label (array 2)" and so on.
  name_ = count_ == 1 ? label_ : label_ + " (array " + std::to_string(count_) + ")";
  const unsigned char *p = data_ + at_;
  const size_t left = size_ - at_;
  // After the first array, left-over bytes that do not begin with the magic are an error rather
  // than ignored.
  if (count_ > 1 && !isNpy(p, left)) {
    *error = label_ + ": " + std::to_string(left) + " bytes after its array " + std::to_string(count_ - 1) +
             " are not another NumPy array";
    return false;
  }
  FloatMatrix m;
  uint64_t used = 0;
  const std::string e = readNpyArray(p, left, &m, &used);
  if (!e.empty()) {
    *error = name_ + ": " + e;
    return false;
  }
  // at_ moves past this array's header and data, so the next call starts on the array that
  // follows.
  at_ += used;
  matrix_.start(m);
  columns_ = m.columns;
  frames_ = static_cast<long long>(m.rows);
  return true;
}

bool NpySource::nextFrame(double *values, std::string *) {
  return matrix_.next(values);
}
