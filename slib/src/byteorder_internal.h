// The byte-order layer with the host's order as a parameter, so that the path
// a host of the other order takes can be run on this one.  The public
// functions pass the order they find at run time; the tests pass both.
#ifndef SLIB_BYTEORDER_INTERNAL_H
#define SLIB_BYTEORDER_INTERNAL_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

// The byte order of an item in a file or on a host.
enum SlibOrder { SlibOrderLH = 0, SlibOrderHL = 1 };

// The host's order, found by looking at the first byte of the int 1.
enum SlibOrder SlibHostOrder(void);

// Reads count items of size bytes stored in fileOrder, on a host of
// hostOrder.  name is the public function named in the size message.
void SlibFreadOrdered(void *buffer, int size, int count, FILE *stream, enum SlibOrder fileOrder,
                      enum SlibOrder hostOrder, const char *name);
// Writes count items of size bytes in fileOrder from a host of hostOrder;
// the buffer is swapped in place for the write and swapped back after it.
void SlibFwriteOrdered(void *buffer, int size, int count, FILE *stream, enum SlibOrder fileOrder,
                       enum SlibOrder hostOrder, const char *name);

#ifdef __cplusplus
}
#endif

#endif
