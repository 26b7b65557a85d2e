// Shared between the option parser (getargs.cpp) and its usage listing
// (usage.cpp); not part of the public header.
#ifndef SLIB_GETARGS_INTERNAL_H
#define SLIB_GETARGS_INTERNAL_H

#include <stddef.h>

#include "slib.h"

// Writes the value text of dest into buffer, cut to fit size bytes as
// snprintf does (buffer may be null when size is 0).  Returns the full length
// of the text, or -1 when printf cannot produce it at all.  A type other than
// 'c', 's', 'd' or 'f' is the format error.
int SgetargsFormatValue(char *buffer, size_t size, const char *format, char type, const void *dest);

// The full length of an entry's value text (0 when printf cannot produce it).
int SgetargsValueLength(const SgetargsOption *option);

// The value text of an entry in a new Smalloc block sized to it, whatever its
// length; *length receives the length.  The caller releases it with Sfree.
char *SgetargsValueText(const SgetargsOption *option, int *length);

// The two lines of an unrecognised conversion format, then exit status 1.
SLIB_NORETURN void SgetargsFormatError(const char *format);

// The usage listing on standard output from the parser's lists, then exit
// status 0.  extraFiles is non-zero when the caller named an extra-files
// index destination.
SLIB_NORETURN void SgetargsUsage(const SgetargsHelp *helps, const SgetargsOption *options, const SgetargsFile *files,
                                 int extraFiles);

#endif
