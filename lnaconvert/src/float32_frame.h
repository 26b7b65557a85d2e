// The common input, frames of float32 probabilities taken whole, made LNA
// bytes in one pass over the floats' bits.  It does to each value what the
// plain way does through doubles (frameProbabilities: the value checked and
// summed, clamped to 0..1; then probabilityToByte), with one look-up in a
// table on the float's top 16 bits (sign, exponent and 7 bits of mantissa).
// A bucket of the table spans less than a fifth of a byte's bin (its values
// differ by at most 1/128, a bin by 1/24 in the log), so it holds at most one
// bin edge: the table gives the byte of its every value, or the two bytes
// and the float bits where the edge falls, found by the plain rule itself.
// Values near the ends of the range (-1e-4 and 1 + 1e-4) take the plain
// rule; values beyond them, infinities and NaN make the function give up.
#ifndef LNACONVERT_FLOAT32_FRAME_H
#define LNACONVERT_FLOAT32_FRAME_H

#include <stddef.h>

// The n float32 values at first, first + stride, ... (the host's byte order)
// into n bytes, and *sum the values' sum (in double, in column order, before
// clamping, as frameProbabilities sums them).  False when a value is not a
// probability; bytes and *sum are then not to be used, and the frame is to
// be taken the plain way, which says which value.
bool float32FrameBytes(const unsigned char *first, size_t stride, size_t n, unsigned char *bytes, double *sum);

// The byte of one float32 value by the table, or -1 when it is not a
// probability (for the table tests, against the plain rule).
int float32ValueByte(float value);

#endif
