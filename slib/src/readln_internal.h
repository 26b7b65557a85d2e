/*
 * The line reader's inner workings, for the library's own tests and for
 * programs of this kit that read lines without a copy each.  Not part of the
 * public header.
 */
#ifndef SLIB_READLN_INTERNAL_H
#define SLIB_READLN_INTERNAL_H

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

/*
 * 1 when the bytes that stream has already buffered hold a whole line (a
 * newline or a NUL byte), so that the next read takes it without waiting
 * for input; otherwise 0.  For a stream read by SreadlnInto alone: what
 * was found is kept until the stream's buffer is refilled.
 */
int SreadlnWaiting(FILE *stream);

#ifdef __cplusplus
}
#endif

#endif
