/*
 * A look at the line reader's shared buffer, for the library's own tests: its
 * capacity in bytes, 0 while no buffer exists.  Not part of the public
 * header.
 */
#ifndef SLIB_READLN_INTERNAL_H
#define SLIB_READLN_INTERNAL_H

#ifdef __cplusplus
extern "C" {
#endif

int SreadlnCapacity(void);

#ifdef __cplusplus
}
#endif

#endif
