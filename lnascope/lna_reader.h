// The LNA reader: loads the first utterance of the LNA file into the frame
// store.
//
// An LNA file has no header: it is a sequence of frame records of
// 1 + numPhones bytes, a flag byte (bit 7 set on the last frame of an
// utterance) and then one probability byte per phone.  Utterances follow one
// another without separators; only the first is read.
#ifndef LNASCOPE_LNA_READER_H
#define LNASCOPE_LNA_READER_H

// Opens lnaFile afresh, reads the records of its first utterance into rows
// 0, 1, ... of lnaArray (the probability bytes only) and returns how many
// were stored, 0 to maxFrames - 1.  A file of numPhones bytes or fewer holds
// no frame.  A file that ends at a record boundary before the flagged frame
// gives the frames read so far (with a warning on standard error when warn
// is 1).  Ends the program when the file cannot be opened (status 255), when
// a record is cut short (status 1) and when the utterance reaches maxFrames
// frames (status 255).
int readLna();

#ifdef LNASCOPE_EXIT_HOOK
// Builds that must survive the reader's exits (the fuzz target) set this: it
// is called with the exit status instead of exit, and must not return.
extern void (*lnaExitHook)(int status);
#endif

#endif
