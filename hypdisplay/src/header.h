// The decoder's header line, "vantro version <token>".
#ifndef HYPDISPLAY_HEADER_H
#define HYPDISPLAY_HEADER_H

#include "input.h"

// Size of the buffer that receives the version token, terminator included.
#define VERSION_SIZE 32

// Matches the header as the scan format "vantro version %s\n" would: the word
// vantro, optional white space, the word version, optional white space, the
// version token (a run of non-white-space bytes), then every white-space byte
// that follows, blank lines and the leading blanks of the next line included.
// The token's first VERSION_SIZE - 1 bytes go to version; a longer token is
// read to its end all the same, so nothing of it is left for the update
// lines.  Returns 1 when the token was read, 0 on a mismatch or at the end of
// input.  Before each read of the input, wait (when not null) is asked first;
// when it returns false, reading stops there as at the end of input.
int readHeader(struct Input *input, char version[VERSION_SIZE], bool (*wait)(int fd));

#endif
