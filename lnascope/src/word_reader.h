// Reading the word file (-word_file, word_file.h) at every redraw, right
// after the LNA file, so that the words are at least as new as the frames
// (a recogniser writes its words just before each picture).
#ifndef LNASCOPE_WORD_READER_H
#define LNASCOPE_WORD_READER_H

#include <string>

#include "word_file.h"

// Reads wordFile afresh (nothing when it is null) and keeps its utterances.
// A file that cannot be read or is not a word file leaves none, and the
// problem is said on standard error once, not again at every redraw that
// meets it, until a read succeeds or the problem changes.  Never ends the
// program.
void readWordFile();

// The utterance of the last read that goes beside the LNA utterance shown
// (lnaUtteranceShown); null when there is none.
const WordUtterance *wordsShown();

// The message for a problem with the word file, as said.
std::string wordFileProblem(const char *path, const std::string &problem);

#endif
