// Descriptors 0 to 2 taken before any file is opened.  A program started
// with one of them closed would otherwise hand that number to the first
// file it opens, and then write the decoder stream or its messages into
// that file (an LNA file, say).
#ifndef LIVEDECODE_STANDARD_DESCRIPTORS_H
#define LIVEDECODE_STANDARD_DESCRIPTORS_H

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed; ends the
// program (status 1) when that cannot be done.  Call first in main.
void openStandardDescriptors();

#endif
