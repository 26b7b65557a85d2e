/*
 * The line reader's inner workings, for the library's own readers and
 * tests.  Not part of the public header.
 */
#ifndef SLIB_READLN_INTERNAL_H
#define SLIB_READLN_INTERNAL_H

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The capacity of the shared line buffer in bytes, 0 while none exists. */
int SreadlnCapacity(void);

/*
 * Reads the next line of stream as Sreadln does, but into the caller's
 * growable buffer: *buffer and *capacity (null and 0 at first) grow as the
 * shared line buffer grows, 512 bytes first, then doubling.  The line is
 * left there without its newline, NUL-terminated, and its length returned;
 * at the end of input -1 is returned and the buffer is kept.  Failures end
 * the process with Sreadln's messages, a read error of the stream included.
 */
int SreadlnInto(FILE *stream, char **buffer, int *capacity);

#ifdef __cplusplus
}
#endif

#endif
