// Contiguous arrays of one to four dimensions.  An array of two or more
// dimensions is one malloc block: the pointer blocks that a[i][j]-style
// indexing walks through, a gap that aligns the element block to the element
// size, then every element in row-major order.  One Sfree releases it all.
//
// The sizes are computed in size_t and checked before anything is allocated:
// a negative dimension, an element size of 0 (where there is a gap to align;
// a one-dimensional array of size-0 elements is simply a one-byte block) and
// a total that does not fit in memory are all requests no allocator can meet.
// They are reported exactly like a failed allocation, with errno ENOMEM, so
// that no block of the wrong size is ever handed out or written past.

#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "slib.h"

namespace {

const int kMaxRank = 4;

bool multiply(size_t a, size_t b, size_t *product) {
  return !__builtin_mul_overflow(a, b, product);
}
bool add(size_t a, size_t b, size_t *sum) {
  return !__builtin_add_overflow(a, b, sum);
}

// Where the parts of one array go, all in bytes from the start of the block
// except the counts.
struct Layout {
  size_t counts[kMaxRank];  // entries at each level: d1, d1*d2, d1*d2*d3, d1*d2*d3*d4
  size_t elementOffset;     // pointer blocks plus the alignment gap
  size_t total;             // the size to allocate, at least 1
};

// Fills layout for the given dimensions; false when the request cannot be
// represented (see the file comment).
bool plan(int rank, const int dims[], int size, Layout *layout) {
  if (size < 0 || (size == 0 && rank > 1)) return false;
  for (int k = 0; k < rank; k++)
    if (dims[k] < 0) return false;
  size_t count = 1;
  for (int k = 0; k < rank; k++) {
    if (!multiply(count, static_cast<size_t>(dims[k]), &count)) return false;
    layout->counts[k] = count;
  }
  const size_t s = static_cast<size_t>(size);
  size_t offset = 0;
  if (rank > 1) {
    size_t pointers = 0;
    for (int k = 0; k < rank - 1; k++)
      if (!add(pointers, layout->counts[k], &pointers)) return false;
    if (!multiply(pointers, sizeof(void *), &offset)) return false;
    if (offset % s != 0 && !add(offset, s - offset % s, &offset)) return false;
  }
  size_t elementBytes = 0;
  if (!multiply(layout->counts[rank - 1], s, &elementBytes)) return false;
  if (!add(offset, elementBytes, &layout->total)) return false;
  // No object may be larger than the largest pointer difference.
  if (layout->total > static_cast<size_t>(PTRDIFF_MAX)) return false;
  if (layout->total == 0) layout->total = 1;
  layout->elementOffset = offset;
  return true;
}

// Every failure is named after the generic function of the array's rank.
[[noreturn]] void fail(int rank, const int d[], int size) {
  switch (rank) {
    case 1:
      Sperror("Sarray1d(%d, %d)", d[0], size);
    case 2:
      Sperror("Sarray2d(%d, %d, %d)", d[0], d[1], size);
    case 3:
      Sperror("Sarray3d(%d, %d, %d, %d)", d[0], d[1], d[2], size);
    default:
      Sperror("Sarray4d(%d, %d, %d, %d, %d)", d[0], d[1], d[2], d[3], size);
  }
}

// Sets the pointers of every level, block 1 first, each in order of
// increasing index.  A level with no entries writes nothing.
void linkPointers(int rank, const int dims[], int size, const Layout &layout, char *block) {
  void **level[kMaxRank - 1];
  level[0] = reinterpret_cast<void **>(block);
  for (int k = 1; k < rank - 1; k++) level[k] = level[k - 1] + layout.counts[k - 1];
  for (int k = 0; k < rank - 2; k++) {
    const size_t fanOut = static_cast<size_t>(dims[k + 1]);
    for (size_t m = 0; m < layout.counts[k]; m++) level[k][m] = &level[k + 1][m * fanOut];
  }
  // The last pointer level points into the element block, one row apiece.
  char *elements = block + layout.elementOffset;
  const size_t row = static_cast<size_t>(dims[rank - 1]) * static_cast<size_t>(size);
  void **rows = level[rank - 2];
  for (size_t m = 0; m < layout.counts[rank - 2]; m++) rows[m] = elements + m * row;
}

void *allocate(int rank, const int dims[], int size) {
  Layout layout;
  if (!plan(rank, dims, size, &layout)) {
    errno = ENOMEM;
    fail(rank, dims, size);
  }
  char *block = static_cast<char *>(malloc(layout.total));
  if (block == nullptr) fail(rank, dims, size);
  if (rank > 1) linkPointers(rank, dims, size, layout, block);
  return block;
}

}  // namespace

void *Sarray1d(int d1, int size) {
  const int dims[] = {d1};
  return allocate(1, dims, size);
}

void **Sarray2d(int d1, int d2, int size) {
  const int dims[] = {d1, d2};
  return static_cast<void **>(allocate(2, dims, size));
}

void ***Sarray3d(int d1, int d2, int d3, int size) {
  const int dims[] = {d1, d2, d3};
  return static_cast<void ***>(allocate(3, dims, size));
}

void ****Sarray4d(int d1, int d2, int d3, int d4, int size) {
  const int dims[] = {d1, d2, d3, d4};
  return static_cast<void ****>(allocate(4, dims, size));
}

// The typed family: the generic function of the same rank with the type's
// size.  The pointer blocks hold addresses of elements of that type.
#define SLIB_TYPED_1D(name, type)                           \
  type *name(int d1) {                                      \
    return static_cast<type *>(Sarray1d(d1, sizeof(type))); \
  }
#define SLIB_TYPED_2D(name, type)                                     \
  type **name(int d1, int d2) {                                       \
    return reinterpret_cast<type **>(Sarray2d(d1, d2, sizeof(type))); \
  }
#define SLIB_TYPED_3D(name, type)                                          \
  type ***name(int d1, int d2, int d3) {                                   \
    return reinterpret_cast<type ***>(Sarray3d(d1, d2, d3, sizeof(type))); \
  }
#define SLIB_TYPED_4D(name, type)                                               \
  type ****name(int d1, int d2, int d3, int d4) {                               \
    return reinterpret_cast<type ****>(Sarray4d(d1, d2, d3, d4, sizeof(type))); \
  }
#define SLIB_TYPED_ALL(stem, type) \
  SLIB_TYPED_1D(stem##1d, type)    \
  SLIB_TYPED_2D(stem##2d, type)    \
  SLIB_TYPED_3D(stem##3d, type)    \
  SLIB_TYPED_4D(stem##4d, type)

SLIB_TYPED_ALL(Schar, char)
SLIB_TYPED_ALL(Suchar, unsigned char)
SLIB_TYPED_ALL(Sshort, short)
SLIB_TYPED_ALL(Sushort, unsigned short)
SLIB_TYPED_ALL(Sint, int)
SLIB_TYPED_ALL(Suint, unsigned int)
SLIB_TYPED_ALL(Sfloat, float)
SLIB_TYPED_ALL(Sdouble, double)
SLIB_TYPED_3D(Slong3d, long)
SLIB_TYPED_4D(Slong4d, long)
SLIB_TYPED_3D(Sulong3d, unsigned long)
SLIB_TYPED_4D(Sulong4d, unsigned long)
SLIB_TYPED_1D(Spoint1d, void *)
