/*
 * The line reader's inner workings, for the library's own tests and for
 * programs of this kit that read lines without a copy each.  Not part of the
 * public header.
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

/*
 * 1 when the bytes that stream has already buffered hold a whole line (a
 * newline or a NUL byte), so that the next read takes it without waiting
 * for input; otherwise 0.  For a stream read by SreadlnInto alone: what
 * was found is kept until the stream's buffer is refilled.
 */
int SreadlnWaiting(FILE *stream);

/*
 * Where SreadlnStep gathers a line that the stream's buffer does not hold
 * whole (one that straddles a refill).  All zero at first; bytes grows as
 * the line buffer does (512 bytes first, then doubling) and belongs to the
 * caller, who frees it with Sfree or free.  length is the number of bytes
 * of an unfinished line gathered so far.
 */
typedef struct {
  char *bytes;
  int capacity;
  int length;
} SreadlnRoom;

/*
 * Takes the next line of stream as Sreadln reads it (a newline or a NUL byte
 * ends it and is consumed), but in place, without a copy, and from the
 * bytes that the stream has buffered only: it never reads the file.
 *   - A line that the stream's buffer holds whole stays there: *line points
 *     at its first byte, valid until the stream is read again.
 *   - A line that straddles a refill is gathered in room, and *line points
 *     at room->bytes, valid until the next call.
 * The line is not terminated and holds no newline.  Returns its length; -2
 * when the buffered bytes hold no (further) whole line: what they hold of
 * one stays in room, and SreadlnFill must read the file before the next
 * call; -1 at the end of input (after a last line without a newline was
 * returned).  So a caller learns when a read may have to wait for input and
 * can first write out what it owes, or wait in its own way (poll).  Where
 * the stream's buffer cannot be looked into (outside the GNU C library) a
 * call reads until the line is whole and never returns -2.  A room that
 * cannot grow ends the process with Sreadln's message.
 */
int SreadlnStep(FILE *stream, SreadlnRoom *room, const char **line);

/*
 * The bytes that stream holds in its buffer, read from the file and not yet
 * taken, in place: *bytes and *count of them (0 when the next byte taken
 * reads the file), valid until the stream is read again.  A caller may look
 * at them, take whole lines there itself (a newline or a NUL byte ends each,
 * as for Sreadln) and then mark them taken with SreadlnTake.  Returns 1; 0
 * where the buffer cannot be looked into (outside the GNU C library), with
 * *count 0.
 */
int SreadlnAhead(FILE *stream, const char **bytes, size_t *count);

/*
 * Marks the first count of the bytes that SreadlnAhead showed as taken: the
 * stream goes on after them.
 */
void SreadlnTake(FILE *stream, size_t count);

/*
 * Reads the file beneath stream once, into the stream's buffer, when that
 * buffer is used up and the end of input has not been met; otherwise does
 * nothing.  Blocks until some input or its end arrives.  A read error ends
 * the process with Sreadln's message ("Sreadln: read error").
 */
void SreadlnFill(FILE *stream);

#ifdef __cplusplus
}
#endif

#endif
