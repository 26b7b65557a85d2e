// Contiguous arrays: the layout of the one block (pointer blocks, alignment
// gap, row-major elements) checked by address arithmetic, and the requests
// that cannot be met, each ending the process like a failed allocation.
#include <errno.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "slib.h"
#include "support/expect.h"

namespace {

static_assert(sizeof(void *) == 8, "the expected offsets below are for 8-byte pointers");

// The block as bytes, and the pointer held at a byte offset of it.
char *bytes(const void *block) {
  return static_cast<char *>(const_cast<void *>(block));
}
char *pointerAt(const void *block, size_t offset) {
  char *value;
  memcpy(&value, bytes(block) + offset, sizeof value);
  return value;
}

struct Shape {
  std::vector<int> dims;
  int size;
  size_t elementOffset;  // expected offset of the element block
  size_t total;          // expected size of the block (before the one-byte rule)
};

void *allocate(const Shape &s) {
  const std::vector<int> &d = s.dims;
  switch (d.size()) {
    case 1:
      return Sarray1d(d[0], s.size);
    case 2:
      return Sarray2d(d[0], d[1], s.size);
    case 3:
      return Sarray3d(d[0], d[1], d[2], s.size);
    default:
      return Sarray4d(d[0], d[1], d[2], d[3], s.size);
  }
}

// Every pointer of every block against the values it must hold, written out
// per rank as a[i], a[i][j], a[i][j][k] address them.
void expectPointers(const Shape &s, const void *block) {
  const std::vector<int> &d = s.dims;
  const size_t p = sizeof(void *), z = static_cast<size_t>(s.size);
  char *E = bytes(block) + s.elementOffset;
  if (d.size() == 2) {
    for (int i = 0; i < d[0]; i++) EXPECT_EQ(pointerAt(block, i * p), E + (size_t(i) * d[1]) * z) << i;
  } else if (d.size() == 3) {
    const size_t block2 = d[0] * p;
    for (int i = 0; i < d[0]; i++) {
      EXPECT_EQ(pointerAt(block, i * p), bytes(block) + block2 + size_t(i) * d[1] * p) << i;
      for (int j = 0; j < d[1]; j++) {
        const size_t ij = size_t(i) * d[1] + j;
        EXPECT_EQ(pointerAt(block, block2 + ij * p), E + (ij * d[2]) * z) << i << "," << j;
      }
    }
  } else if (d.size() == 4) {
    const size_t block2 = d[0] * p, block3 = block2 + size_t(d[0]) * d[1] * p;
    for (int i = 0; i < d[0]; i++) {
      EXPECT_EQ(pointerAt(block, i * p), bytes(block) + block2 + size_t(i) * d[1] * p);
      for (int j = 0; j < d[1]; j++) {
        const size_t ij = size_t(i) * d[1] + j;
        EXPECT_EQ(pointerAt(block, block2 + ij * p), bytes(block) + block3 + ij * d[2] * p);
        for (int k = 0; k < d[2]; k++) {
          const size_t ijk = ij * d[2] + k;
          EXPECT_EQ(pointerAt(block, block3 + ijk * p), E + (ijk * d[3]) * z) << i << "," << j << "," << k;
        }
      }
    }
  }
}

TEST(ContiguousArrays, LayoutOfTheOneBlock) {
  const Shape shapes[] = {
      {{3, 5}, 8, 24, 144},         // Sdouble2d(3, 5): no gap with 8-byte pointers
      {{2, 3}, 12, 24, 96},         // a 12-byte record: 16 bytes of pointers, gap of 8
      {{3, 2}, 16, 32, 128},        // gap of 8 before 16-byte elements
      {{1, 1, 1, 2}, 5, 25, 35},    // 24 bytes of pointers, gap of 1
      {{2, 3, 4}, 1, 64, 88},       // Schar3d(2, 3, 4)
      {{2, 3, 4, 5}, 2, 256, 496},  // (2 + 6 + 24) pointers
      {{3, 0}, 4, 24, 24},          // Sint2d(3, 0): the row pointers only
      {{2, 0, 7}, 4, 16, 16},       // no rows below block 1
      {{0, 5}, 4, 0, 0},            // Sarray2d(0, 5, 4): nothing at all
      {{0, 9, 9, 9}, 8, 0, 0},      //
      {{7}, 3, 0, 21},              // one dimension: elements only
      {{0}, 8, 0, 0},               // Sarray1d(0, 8)
      {{5}, 0, 0, 0},               // Sarray1d with elements of size 0
  };
  for (const Shape &s : shapes) {
    SCOPED_TRACE(::testing::PrintToString(s.dims) + " size " + std::to_string(s.size));
    void *block = allocate(s);
    ASSERT_NE(block, nullptr);
    expectPointers(s, block);
    // Every byte of the element block is inside the allocation (the sanitized
    // build checks the end exactly), and a total of 0 still gives one byte.
    memset(bytes(block) + s.elementOffset, 0xa5, s.total - s.elementOffset);
    if (s.total == 0) bytes(block)[0] = 'x';
    Sfree(block);
  }
}

TEST(ContiguousArrays, WorkedExamplesThroughTheTypedFunctions) {
  double **d = Sdouble2d(3, 5);
  EXPECT_EQ(bytes(d[0]) - bytes(d), 24);
  EXPECT_EQ(bytes(d[2]) - bytes(d[1]), 40);
  Sfree(d);

  char ***c = Schar3d(2, 3, 4);
  char **block2 = reinterpret_cast<char **>(bytes(c) + 2 * sizeof(void *));
  EXPECT_EQ(c[1], &block2[3]);
  EXPECT_EQ(block2[4], c[0][0] + 16);
  EXPECT_EQ(c[0][0] - bytes(c), 64);
  Sfree(c);

  int **rows = Sint2d(3, 0);
  for (int i = 0; i < 3; i++) EXPECT_EQ(bytes(rows[i]), bytes(rows) + 24);
  Sfree(rows);
}

// A typed function of two to four dimensions against the generic layout for
// its element size: the element block starts right after the pointers (with
// 8-byte pointers no type here needs a gap) and rows are d2 (d3, d4) elements.
template <typename T>
void expectTyped(T **(*f)(int, int)) {
  T **a = f(3, 5);
  EXPECT_EQ(bytes(a[0]) - bytes(a), 24);
  EXPECT_EQ(bytes(a[1]) - bytes(a[0]), 5 * long(sizeof(T)));
  a[2][4] = T();
  Sfree(a);
}
template <typename T>
void expectTyped(T ***(*f)(int, int, int)) {
  T ***a = f(3, 1, 2);
  EXPECT_EQ(bytes(a[0][0]) - bytes(a), 48);
  EXPECT_EQ(bytes(a[2][0]) - bytes(a[0][0]), 4 * long(sizeof(T)));
  a[2][0][1] = T();
  Sfree(a);
}
template <typename T>
void expectTyped(T ****(*f)(int, int, int, int)) {
  T ****a = f(1, 2, 1, 3);
  EXPECT_EQ(bytes(a[0][0][0]) - bytes(a), 40);
  EXPECT_EQ(bytes(a[0][1][0]) - bytes(a[0][0][0]), 3 * long(sizeof(T)));
  a[0][1][0][2] = T();
  Sfree(a);
}
template <typename T>
void expectTyped(T *(*f)(int)) {
  T *a = f(4);
  a[3] = T();
  Sfree(a);
  a = f(0);  // one usable byte, never null
  ASSERT_NE(a, nullptr);
  bytes(a)[0] = 0;
  Sfree(a);
}

TEST(ContiguousArrays, EveryTypedFunctionHasTheGenericLayout) {
  expectTyped(Schar1d), expectTyped(Schar2d), expectTyped(Schar3d), expectTyped(Schar4d);
  expectTyped(Suchar1d), expectTyped(Suchar2d), expectTyped(Suchar3d), expectTyped(Suchar4d);
  expectTyped(Sshort1d), expectTyped(Sshort2d), expectTyped(Sshort3d), expectTyped(Sshort4d);
  expectTyped(Sushort1d), expectTyped(Sushort2d), expectTyped(Sushort3d), expectTyped(Sushort4d);
  expectTyped(Sint1d), expectTyped(Sint2d), expectTyped(Sint3d), expectTyped(Sint4d);
  expectTyped(Suint1d), expectTyped(Suint2d), expectTyped(Suint3d), expectTyped(Suint4d);
  expectTyped(Slong3d), expectTyped(Slong4d), expectTyped(Sulong3d), expectTyped(Sulong4d);
  expectTyped(Sfloat1d), expectTyped(Sfloat2d), expectTyped(Sfloat3d), expectTyped(Sfloat4d);
  expectTyped(Sdouble1d), expectTyped(Sdouble2d), expectTyped(Sdouble3d), expectTyped(Sdouble4d);
  expectTyped(Spoint1d);
}

TEST(ContiguousArrays, IndexingFillsTheElementBlockInRowMajorOrder) {
  const int d1 = 3, d2 = 4, d3 = 5;
  float ***a = Sfloat3d(d1, d2, d3);
  for (int i = 0; i < d1; i++)
    for (int j = 0; j < d2; j++)
      for (int k = 0; k < d3; k++) a[i][j][k] = float(100 * i + 10 * j + k);
  const float *flat = a[0][0];
  for (int n = 0; n < d1 * d2 * d3; n++) EXPECT_EQ(flat[n], float(100 * (n / 20) + 10 * (n / 5 % 4) + n % 5)) << n;
  Sfree(a);

  double ****b = Sdouble4d(2, 3, 2, 2);
  for (int n = 0; n < 24; n++) b[0][0][0][n] = n;
  EXPECT_EQ(b[1][2][1][0], 1 * 12 + 2 * 4 + 1 * 2 + 0);
  Sfree(b);
}

// The sanitized build notes each allocation it refuses on standard error
// before the library reports it; that note is not the library's output.
std::string withoutAllocatorNotes(const std::string &err) {
  std::string kept;
  size_t start = 0;
  while (start < err.size()) {
    size_t end = err.find('\n', start);
    end = end == std::string::npos ? err.size() : end + 1;
    const std::string line = err.substr(start, end - start);
    if (line.compare(0, 2, "==") != 0 || line.find("AddressSanitizer failed to allocate") == std::string::npos)
      kept += line;
    start = end;
  }
  return kept;
}

// Requests no allocator can meet end the process like a failed allocation:
// the generic function's name, the dimensions and the element size, then the
// system's text, with errno (ENOMEM) as the exit status.
TEST(ContiguousArrays, ImpossibleRequestsAreReportedLikeAFailedAllocation) {
  struct Case {
    std::function<void()> call;
    std::string message;
  } cases[] = {
      // Element size 0 where there is a gap to compute.
      {[] { Sarray2d(2, 3, 0); }, "Sarray2d(2, 3, 0)"},
      {[] { Sarray3d(0, 0, 0, 0); }, "Sarray3d(0, 0, 0, 0)"},
      {[] { Sarray4d(1, 1, 1, 1, 0); }, "Sarray4d(1, 1, 1, 1, 0)"},
      // Negative dimensions and sizes, even beside a zero that makes the total 0.
      {[] { Sarray1d(-3, 4); }, "Sarray1d(-3, 4)"},
      {[] { Sarray1d(-1, 0); }, "Sarray1d(-1, 0)"},
      {[] { Sarray1d(2, -8); }, "Sarray1d(2, -8)"},
      {[] { Sarray2d(0, -1, 4); }, "Sarray2d(0, -1, 4)"},
      {[] { Sdouble3d(10, 20, -30); }, "Sarray3d(10, 20, -30, 8)"},
      {[] { Sint4d(-1, 0, 0, 0); }, "Sarray4d(-1, 0, 0, 0, 4)"},
      // Sizes whose computation would overflow.
      {[] { Sarray2d(INT_MAX, INT_MAX, INT_MAX); }, "Sarray2d(2147483647, 2147483647, 2147483647)"},
      {[] { Sarray4d(INT_MAX, INT_MAX, INT_MAX, INT_MAX, 1); },
       "Sarray4d(2147483647, 2147483647, 2147483647, 2147483647, 1)"},
      {[] { Schar4d(65536, 65536, 65536, 1); }, "Sarray4d(65536, 65536, 65536, 1, 1)"},
      {[] { Sarray3d(1, INT_MAX, INT_MAX, 8); }, "Sarray3d(1, 2147483647, 2147483647, 8)"},
      // Representable, but far beyond any memory: the allocator itself fails.
      {[] { Sarray1d(INT_MAX, INT_MAX); }, "Sarray1d(2147483647, 2147483647)"},
      {[] { Sfloat2d(1 << 30, 1 << 20); }, "Sarray2d(1073741824, 1048576, 4)"},
  };
  for (const Case &c : cases) {
    ChildResult r = runInChild(c.call);
    EXPECT_EQ(r.status, ENOMEM) << c.message << ": " << visible(r.err);
    EXPECT_EQ(withoutAllocatorNotes(r.err), c.message + ": " + strerror(ENOMEM) + "\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST(ContiguousArrays, FailureCarriesTheCommandName) {
  ChildResult r = runInChild([] {
    SlibCommandName = const_cast<char *>("hypdisplay");
    Spoint1d(-2);
  });
  EXPECT_EQ(r.status, ENOMEM);
  EXPECT_EQ(r.err, std::string("hypdisplay: Sarray1d(-2, 8): ") + strerror(ENOMEM) + "\n");
}

}  // namespace
