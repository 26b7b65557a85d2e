// The LNA reader: loads one utterance of the LNA file (the first, unless
// -utterance says otherwise) into the frame store.
//
// An LNA file has no header: it is a sequence of frame records of
// 1 + numPhones bytes, a flag byte (bit 7 set on the last frame of an
// utterance) and then one probability byte per phone.  Utterances follow one
// another without separators.  The file is read whole, in a few large reads,
// and the utterances are found in memory.
#ifndef LNASCOPE_LNA_READER_H
#define LNASCOPE_LNA_READER_H

// Opens lnaFile afresh, reads the records of utterance number `utterance`
// (the file's last one when utterance is lastUtterance) into rows 0, 1, ...
// of lnaArray (the probability bytes only) and returns how many were stored,
// 0 to maxFrames - 1.  A file of numPhones bytes or fewer holds no frame.  A
// file that ends at a record boundary before the flagged frame gives the
// frames read so far (with a warning on standard error when warn is 1): so
// does the last utterance of a file still being written.
//
// The problems, each said on standard error: lnaFile cannot be opened, is
// not a regular file or gives a read error (status 255); it holds fewer
// utterances than the one asked for (255); a record of the utterance is cut
// short (1); the utterance reaches maxFrames frames (255).  Without watching
// they end the program with that status.  While watching, a problem leaves
// lnaArray as the last complete read left it and returns that read's frame
// count; a problem is said once, not again at every redraw that meets it,
// until the file has changed (lnaChanged) or been read whole.
//
// Before any of that, a file that does not look written with numPhones
// phones (phone_count_fit.h) gets a warning naming the counts that fit,
// once for each version of the file.
int readLna();

// Of the last complete read: the number of the utterance shown (from 1; 0
// when the file holds none) and how many the file holds, an unfinished last
// one included.
int lnaUtteranceShown();
int lnaUtteranceCount();

// The file has been replaced or rewritten: the next problem is said even
// when it is the one said last.
void lnaChanged();

#endif
