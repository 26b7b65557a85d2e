// What the readers that turn a whole text into one block share: counting
// and finding a byte value in a run of bytes (the C library's memchr, which
// is already vectorised; byte_scan.h has the forms for a byte that comes
// every few dozen bytes), and asking for large pages for a large new block.
// Internal to the library.
#ifndef SLIB_WHOLE_TEXT_H
#define SLIB_WHOLE_TEXT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace slib {

// The number of bytes equal to c among the n bytes at p.
inline size_t countByte(const char *p, size_t n, char c) {
  size_t count = 0;
  const char *const end = p + n;
  for (const char *at = p; (at = static_cast<const char *>(memchr(at, c, static_cast<size_t>(end - at)))) != nullptr;
       at++)
    count++;
  return count;
}

// Calls found(i) for every i below n, in increasing order, at which the byte
// p[i] is c; stops as soon as found returns false.  Returns false when it
// was stopped.  found may change the bytes it is called for (and those
// before them), never those after.
template <typename Found>
inline bool forEachByte(const char *p, size_t n, char c, Found found) {
  const char *const end = p + n;
  for (const char *at = p; (at = static_cast<const char *>(memchr(at, c, static_cast<size_t>(end - at)))) != nullptr;
       at++)
    if (!found(static_cast<size_t>(at - p))) return false;
  return true;
}

// Asks the system to back a new block of size bytes with large pages,
// before anything is written there: a block of hundreds of megabytes then
// costs hundreds of page faults instead of tens of thousands.  The request
// covers every page that the block touches, so that a block that has its
// own mapping stays one mapping, which the allocator can still extend in
// place.  Only a hint: where it is not taken, nothing changes.
inline void preferLargePages(void *block, size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const uintptr_t page = 4096, large = 2u << 20;
  if (size < 4 * large) return;
  const uintptr_t from = reinterpret_cast<uintptr_t>(block) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + size + page - 1) & ~(page - 1);
  madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#else
  (void)block;
  (void)size;
#endif
}

// The line list of the length bytes of a regular file from offset start,
// read once through stream straight into their place after the pointer
// table, given the number of newlines counted among them beforehand and
// whether the last of them is a newline.  Should the bytes read not match
// what was counted (the file changed meanwhile), they are listed afresh.
char **listOfCountedFile(FILE *stream, int start, int length, size_t newlines, bool ended, int *count);

}  // namespace slib

#endif  // SLIB_WHOLE_TEXT_H
