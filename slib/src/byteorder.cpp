// Byte order: the host's order, items of 1, 2 or 4 bytes read and written in
// a fixed order whatever the host, byte swapping, and the conversions between
// float and integer samples with their clipping counts.

#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "byteorder_internal.h"
#include "slib.h"

static unsigned long addressOf(const void *pointer) {
  return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pointer));
}

// Decided on every call: the first byte of the int 1 is 0 only on an HL host.
SlibOrder SlibHostOrder(void) {
  const int one = 1;
  unsigned char first;
  memcpy(&first, &one, 1);
  return first == 0 ? SlibOrderHL : SlibOrderLH;
}

int SbyteorderHL(void) {
  return SlibHostOrder() == SlibOrderHL ? 1 : 0;
}

int SbyteorderLH(void) {
  return SlibHostOrder() == SlibOrderLH ? 1 : 0;
}

// Both bytes (all four bytes) of an item are read before any is written, so
// source and destination may be the same buffer.  Counts are items, in
// size_t, so that the byte count of a large buffer cannot overflow.
static void swapPairs(const unsigned char *source, unsigned char *destination, size_t items) {
  for (size_t i = 0; i < items; i++, source += 2, destination += 2) {
    const unsigned char b0 = source[0], b1 = source[1];
    destination[0] = b1;
    destination[1] = b0;
  }
}

static void swapQuads(const unsigned char *source, unsigned char *destination, size_t items) {
  for (size_t i = 0; i < items; i++, source += 4, destination += 4) {
    const unsigned char b0 = source[0], b1 = source[1], b2 = source[2], b3 = source[3];
    destination[0] = b3;
    destination[1] = b2;
    destination[2] = b1;
    destination[3] = b0;
  }
}

void Sswab(const void *source, void *destination, int bytes) {
  if (bytes % 2 != 0) Spanic("Sswab: odd number of bytes: %d\n", bytes);
  if (bytes > 0)
    swapPairs(static_cast<const unsigned char *>(source), static_cast<unsigned char *>(destination),
              static_cast<size_t>(bytes) / 2);
}

void Sswab4(const void *source, void *destination, int bytes) {
  if (bytes % 4 != 0) Spanic("Sswab4: called with nbytes: %d\n", bytes);
  if (bytes > 0)
    swapQuads(static_cast<const unsigned char *>(source), static_cast<unsigned char *>(destination),
              static_cast<size_t>(bytes) / 4);
}

// Swaps count items of 2 or 4 bytes in place; items of 1 byte have no order.
// A negative count swaps nothing (the transfer itself reports it).
static void swapInPlace(void *buffer, int size, int count) {
  if (count <= 0) return;
  unsigned char *bytes = static_cast<unsigned char *>(buffer);
  if (size == 2) swapPairs(bytes, bytes, static_cast<size_t>(count));
  if (size == 4) swapQuads(bytes, bytes, static_cast<size_t>(count));
}

static void checkItemSize(const char *name, void *buffer, int size, int count, FILE *stream) {
  if (size != 1 && size != 2 && size != 4)
    Spanic("%s(0x%lx, %d, %d, 0x%lx): size argument must be 1, 2 or 4: %d\n", name, addressOf(buffer), size, count,
           addressOf(stream), size);
}

void SlibFreadOrdered(void *buffer, int size, int count, FILE *stream, SlibOrder fileOrder, SlibOrder hostOrder,
                      const char *name) {
  checkItemSize(name, buffer, size, count, stream);
  Sfread(buffer, size, count, stream);  // a count below 0 is fatal there
  if (fileOrder != hostOrder) swapInPlace(buffer, size, count);
}

void SlibFwriteOrdered(void *buffer, int size, int count, FILE *stream, SlibOrder fileOrder, SlibOrder hostOrder,
                       const char *name) {
  checkItemSize(name, buffer, size, count, stream);
  if (size == 1 || fileOrder == hostOrder) {
    Sfwrite(buffer, size, count, stream);
    return;
  }
  swapInPlace(buffer, size, count);
  Sfwrite(buffer, size, count, stream);
  swapInPlace(buffer, size, count);
}

void SfreadHL(void *buffer, int size, int count, FILE *stream) {
  SlibFreadOrdered(buffer, size, count, stream, SlibOrderHL, SlibHostOrder(), "SfreadHL");
}

void SfreadLH(void *buffer, int size, int count, FILE *stream) {
  SlibFreadOrdered(buffer, size, count, stream, SlibOrderLH, SlibHostOrder(), "SfreadLH");
}

void SfwriteHL(void *buffer, int size, int count, FILE *stream) {
  SlibFwriteOrdered(buffer, size, count, stream, SlibOrderHL, SlibHostOrder(), "SfwriteHL");
}

void SfwriteLH(void *buffer, int size, int count, FILE *stream) {
  SlibFwriteOrdered(buffer, size, count, stream, SlibOrderLH, SlibHostOrder(), "SfwriteLH");
}

void SswapFloat1d(float *a, float *b, int count) {
  if (a == b) return;
  // Exchanged as raw 4-byte values: a NaN keeps its exact bits.
  for (int i = 0; i < count; i++) {
    uint32_t x, y;
    memcpy(&x, &a[i], sizeof x);
    memcpy(&y, &b[i], sizeof y);
    memcpy(&a[i], &y, sizeof y);
    memcpy(&b[i], &x, sizeof x);
  }
}

// Exactly 2147483648.0 passes both clipping tests but does not fit in an int:
// it stores INT_MAX, the nearest int, uncounted.  A NaN has no integer value:
// it stores 0, uncounted.  Neither reaches the cast, whose result would be
// undefined.
int Sfloat2int(const float *source, int *destination, int count) {
  int clipped = 0;
  for (int i = 0; i < count; i++) {
    const float x = source[i];
    if (x > 2147483648.0f) {
      destination[i] = INT_MAX;
      clipped++;
    } else if (x < -2147483648.0f) {
      destination[i] = INT_MIN;
      clipped++;
    } else if (x == 2147483648.0f) {
      destination[i] = INT_MAX;
    } else if (x != x) {
      destination[i] = 0;
    } else {
      destination[i] = static_cast<int>(x);
    }
  }
  return clipped;
}

// The bounds are tested on the value before truncation, so 32767.5 counts as
// clipped.  A NaN stores 0, uncounted.
int Sfloat2short(const float *source, short *destination, int count) {
  int clipped = 0;
  for (int i = 0; i < count; i++) {
    const float x = source[i];
    if (x > 32767.0f) {
      destination[i] = 32767;
      clipped++;
    } else if (x < -32768.0f) {
      destination[i] = -32768;
      clipped++;
    } else if (x != x) {
      destination[i] = 0;
    } else {
      destination[i] = static_cast<short>(x);
    }
  }
  return clipped;
}

void Sshort2float(const short *source, float *destination, int count) {
  for (int i = 0; i < count; i++) destination[i] = static_cast<float>(source[i]);
}

void Sint2float(const int *source, float *destination, int count) {
  for (int i = 0; i < count; i++) destination[i] = static_cast<float>(source[i]);
}
