// The bytes that a stdio stream has read from its file and not handed out
// yet, looked at in place: the line reader's fast path (readln.cpp), which
// takes a line from there in one search and one copy instead of a getc call
// a byte.  The one place where the library looks into the C library's FILE:
// the getc loop alone takes 3.2 times getline's time on the line-reading
// benchmark (bench/slib/readln_bench), with this 1.4 times, and no
// documented call both stops at a NUL byte and leaves the stream just after
// it.  The getc loop stays the plain path and the oracle: unbuffered
// streams, and the streams of other C libraries, take it, and the line
// reader's tests read every case both ways.  Internal to the library.
#ifndef SLIB_STREAM_BUFFER_H
#define SLIB_STREAM_BUFFER_H

#include <stddef.h>
#include <stdio.h>

namespace slib {

// The bytes that stream holds in its buffer, not yet taken: *bytes and
// their count (0 when the next getc reads the file, and always where the
// buffer cannot be looked into).  Valid until the stream is used again.
size_t streamBuffered(FILE *stream, const char **bytes);

// Marks the first count of those bytes taken, as count getc calls would.
void streamTake(FILE *stream, size_t count);

}  // namespace slib

#endif
