// Opening the viewer's input files: the phone-name list and the LNA file must
// be regular files.  A fifo would block the open (and the window with it), a
// device such as /dev/zero never ends, and a folder reads as nothing at all.
#ifndef LNASCOPE_REGULAR_FILE_H
#define LNASCOPE_REGULAR_FILE_H

#include <stdio.h>
#include <sys/stat.h>

// The text given for a path that opens but is not a regular file.
extern const char *const notRegularText;

// Opens path for reading if it is a regular file.  The open does not wait
// (for the writer of a fifo, say), and nothing is read before the file is
// known to be regular.  Returns the descriptor (and the file's status in
// *status), or -1 with *problem pointing at what went wrong: the system's
// error text, or notRegularText.
int openRegularDescriptor(const char *path, struct stat *status, const char **problem);

// The same as a stream; null on failure.
FILE *openRegularFile(const char *path, const char **problem);

#endif
