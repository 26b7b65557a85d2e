/*
 * Reads one row of a FloatMatrix as doubles, swapping bytes when the matrix's byte order is not
 * the host's; the host's order is found once, when the program starts.
 */
#include "frames.h"

#include <string.h>

namespace {

bool hostIsBigEndian() {
  const uint16_t one = 1;
  unsigned char first;
  memcpy(&first, &one, 1);
  // On a big-endian host the high byte of 1, which is zero, is stored first.
  return first == 0;
}

const bool kHostBigEndian = hostIsBigEndian();

double item(const unsigned char *p, int size, bool swap) {
  if (size == 4) {
    uint32_t bits;
    memcpy(&bits, p, 4);
    if (swap) bits = __builtin_bswap32(bits);
    float f;
    memcpy(&f, &bits, 4);
    return f;
  }
  uint64_t bits;
  memcpy(&bits, p, 8);
  if (swap) bits = __builtin_bswap64(bits);
  double d;
  memcpy(&d, &bits, 8);
  return d;
}

}  // namespace

void readMatrixRow(const FloatMatrix &m, uint64_t r, double *values) {
  const bool swap = m.bigEndian != kHostBigEndian;
  const size_t size = static_cast<size_t>(m.itemSize);
  if (!m.columnMajor) {
    const unsigned char *p = m.data + r * m.columns * size;
    // The common case, float32 rows in host order, is copied directly without the swap path.
    if (size == 4 && !swap) {
      for (uint64_t c = 0; c < m.columns; c++) {
        float f;
        memcpy(&f, p + c * 4, 4);
        values[c] = f;
      }
      return;
    }
    for (uint64_t c = 0; c < m.columns; c++) values[c] = item(p + c * size, m.itemSize, swap);
    return;
  }
  // In column order, value c of row r is item c * rows + r; with 3 rows, row 1, column 2 is item
  // 7.
  for (uint64_t c = 0; c < m.columns; c++) values[c] = item(m.data + (c * m.rows + r) * size, m.itemSize, swap);
}

bool isHostFloat32(const FloatMatrix &m) {
  return m.itemSize == 4 && m.bigEndian == kHostBigEndian;
}
