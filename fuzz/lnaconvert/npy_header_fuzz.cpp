// lnaconvert's NumPy readers.  The first byte chooses the mode:
//   - even: a header made from the input by a model.  The next bytes choose
//     a format version, a type ('<f4', '>f8', '=f4', '<i8', '|u1', '<f2', a
//     structured list), the memory order, a shape of 0 to 4 sizes, the order
//     of the three keys, quotes, blank space, a trailing comma, an unknown
//     key and how many data bytes follow; the header is rendered as numpy
//     or a hand would write it, and the reader must read back exactly the
//     model's fields and accept the array exactly when it is frames of
//     float32 or float64 (2-D, or 3-D with a first size of 1) with all its
//     bytes there, with the model's rows, columns, byte order and memory
//     order; then every row is read (the sanitizer watches the bounds);
//   - odd: the rest as the bytes of an .npy file (possibly several arrays
//     one after another) and as an .npz archive: whatever the readers
//     accept must lie inside the input, its rows are read whole, and a
//     refusal says why; float32 rows of an .npy go through the one-pass
//     conversion, which must give the bytes and the sum of the plain rule
//     value by value, or give up exactly when a value is not a probability.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "convert.h"
#include "float32_frame.h"
#include "model_check.h"
#include "npy.h"
#include "npz.h"
#include "quantise.h"

namespace {

using fuzz::Bytes;

struct Model {
  int version;
  std::string descr;
  bool structured, fortran;
  std::vector<uint64_t> shape;
};

const char *const kTypes[] = {"<f4", ">f4", "<f8", ">f8", "=f4", "=f8", "<i8", "|u1", "<f2", ">c8", "|b1", "O"};
const uint64_t kSizes[] = {0, 1, 2, 3, 5, 40, 4999, 5000, 1u << 20, 0xFFFFFFFFull, 1ull << 40, UINT64_MAX};

std::string render(const Model &m, Bytes &in) {
  const unsigned style = in.take();
  const char q = style & 1 ? '"' : '\'';
  const std::string blank = style & 2 ? "  " : style & 4 ? "" : " ";
  std::string descr = m.structured ? "[(" + std::string(1, q) + "a" + q + ", " + q + "<f4" + q + "), (" + q + "b" + q +
                                         ", " + q + "<i2" + q + ", (2,))]"
                                   : q + m.descr + q;
  std::string shape = "(";
  for (size_t i = 0; i < m.shape.size(); i++) {
    if (i > 0) shape += "," + blank;
    shape += std::to_string(m.shape[i]);
    if (style & 8 && i == 0) shape += "L";
  }
  if (m.shape.size() == 1 || (style & 16 && !m.shape.empty())) shape += ",";
  shape += ")";
  const std::string entries[3] = {q + std::string("descr") + q + ":" + blank + descr,
                                  q + std::string("fortran_order") + q + ":" + blank + (m.fortran ? "True" : "False"),
                                  q + std::string("shape") + q + ":" + blank + shape};
  const unsigned order = in.take() % 6;
  const int permutations[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  std::string dict = "{";
  for (int i = 0; i < 3; i++) {
    if (i > 0) dict += "," + blank;
    dict += entries[permutations[order][i]];
  }
  if (style & 32)
    dict += "," + blank + q + "note" + q + ":" + blank + "{" + q + "x" + q + ": (1, [2, " + q + "}" + q + "])}";
  if (style & 64) dict += ",";
  dict += blank + "}";
  dict.append(in.take() % 70, ' ');
  dict += '\n';
  std::string bytes = "\x93NUMPY";
  bytes += static_cast<char>(m.version);
  bytes += '\0';
  const size_t n = dict.size();
  for (int i = 0; i < (m.version == 1 ? 2 : 4); i++) bytes += static_cast<char>(n >> (8 * i) & 0xff);
  return bytes + dict;
}

void readAll(const FloatMatrix &m) {
  std::vector<double> row(m.columns);
  for (uint64_t r = 0; r < m.rows; r++) readMatrixRow(m, r, row.data());
}

void modelled(Bytes &in) {
  Model m;
  m.version = 1 + static_cast<int>(in.take() % 3);
  const unsigned type = in.take() % (sizeof kTypes / sizeof kTypes[0] + 1);
  m.structured = type == sizeof kTypes / sizeof kTypes[0];
  m.descr = m.structured ? "" : kTypes[type];
  m.fortran = in.take() & 1;
  const unsigned dims = in.take() % 5;
  for (unsigned i = 0; i < dims; i++) {
    const unsigned s = in.take();
    m.shape.push_back(s & 0x80 ? kSizes[s % (sizeof kSizes / sizeof kSizes[0])] : s % 7);
  }
  const std::string header = render(m, in);
  NpyHeader h;
  const std::string e = parseNpyHeader(reinterpret_cast<const unsigned char *>(header.data()), header.size(), &h);
  check(e.empty());
  check(h.dataOffset == header.size());
  check(h.major == m.version && h.structured == m.structured && h.descr == m.descr && h.fortranOrder == m.fortran);
  check(h.shape == m.shape);

  // The array's bytes: as many as it needs, fewer, or more.
  const bool floats = !m.structured && m.descr.size() == 3 && m.descr[1] == 'f' &&
                      (m.descr[2] == '4' || m.descr[2] == '8') && m.descr[0] != '|';
  const bool frames = m.shape.size() == 2 || (m.shape.size() == 3 && m.shape[0] == 1);
  uint64_t rows = 0, columns = 0, need = UINT64_MAX;
  if (frames) {
    rows = m.shape[m.shape.size() - 2];
    columns = m.shape.back();
    const uint64_t item = floats && m.descr[2] == '8' ? 8 : 4;
    if (columns == 0 || rows <= UINT64_MAX / columns / item) need = rows * columns * item;
  }
  const unsigned amount = in.take() % 3;
  size_t available = need <= 4096 ? static_cast<size_t>(need) : 64;
  if (amount == 1 && available > 0) available--;
  if (amount == 2) available += 3;
  std::vector<unsigned char> data(available == 0 ? 1 : available, 0x3f);
  FloatMatrix matrix;
  uint64_t used = 0;
  const std::string refusal = npyMatrix(h, data.data(), available, &matrix, &used);
  const bool accept = floats && frames && rows > 0 && columns > 0 && need <= available;
  check(refusal.empty() == accept);
  if (!accept) return;
  check(used == need && matrix.rows == rows && matrix.columns == columns);
  check(matrix.itemSize == (m.descr[2] == '8' ? 8 : 4) && matrix.columnMajor == m.fortran);
  if (m.descr[0] != '=') check(matrix.bigEndian == (m.descr[0] == '>'));
  readAll(matrix);
}

// A frame of float32 values in one pass over their bits, against the plain
// way value by value: each value a probability or the frame given up, the
// same bytes, the same sum.
void float32FrameAsPlain(const unsigned char *first, size_t stride, size_t n) {
  std::vector<unsigned char> bytes(n);
  double sum = 0, plainSum = 0;
  const bool whole = float32FrameBytes(first, stride, n, bytes.data(), &sum);
  bool probabilities = true;
  for (size_t c = 0; c < n; c++) {
    float f;
    memcpy(&f, first + c * stride, sizeof f);
    const double v = f;
    plainSum += v;
    if (!(v >= -kRounding && v <= 1 + kRounding)) {
      probabilities = false;
      continue;
    }
    if (whole) check(bytes[c] == probabilityToByte(v < 0 ? 0 : v > 1 ? 1 : v));
  }
  check(whole == probabilities);
  if (whole) check(sum == plainSum);
}

void raw(const uint8_t *data, size_t size) {
  NpySource npy(data, size, "input");
  std::string e;
  int arrays = 0;
  while (npy.nextUtterance(&e)) {
    arrays++;
    check(npy.columns() > 0 && npy.frames() > 0);
    std::vector<double> row(npy.columns());
    long long n = 0;
    if (npy.float32Frames()) {
      const unsigned char *first;
      size_t stride;
      while (npy.nextFloat32Frame(&first, &stride)) {
        n++;
        float32FrameAsPlain(first, stride, npy.columns());
      }
    } else {
      while (npy.nextFrame(row.data(), &e)) n++;
    }
    check(n == npy.frames());
    check(arrays <= static_cast<int>(size / 10));
  }
  if (arrays == 0) check(!e.empty());

  std::vector<ZipMember> members;
  e = readZipDirectory(data, size, &members);
  if (!e.empty()) return;
  for (const ZipMember &m : members) {
    check(m.dataOffset <= size && m.compressedSize <= size - m.dataOffset);
    InflatedMember inflated;
    const unsigned char *bytes = nullptr;
    if (memberBytes(data, m, &inflated, &bytes).empty()) {
      check(bytes != nullptr);
      if (m.size > 0) check(bytes[0] == bytes[0] && bytes[m.size - 1] == bytes[m.size - 1]);
    }
  }
  NpzSource npz(data, size, "input");
  while (npz.nextUtterance(&e)) {
    std::vector<double> row(npz.columns());
    while (npz.nextFrame(row.data(), &e)) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1) {
    raw(data + 1, size - 1);
  } else {
    Bytes in(data + 1, size - 1);
    modelled(in);
  }
  return 0;
}
