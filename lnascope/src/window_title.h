// The window's title: the LNA file, the utterance shown and the frames
// shown, e.g. "lnascope: now.lna, utterance 2 of 3, frames 41-80 of 120".
// A title the user gave (-title, or the title resource) is kept instead.
#ifndef LNASCOPE_WINDOW_TITLE_H
#define LNASCOPE_WINDOW_TITLE_H

#include <string>

// The title for utterance `shown` of `utterances` (shown 0: the file holds
// none) with frames first + 1 to first + count of total shown.
std::string titleText(const char *file, int shown, int utterances, int first, int count, int total);

// With a word file whose utterance shown has its comment line: the title
// goes on with the recogniser's number of the utterance in its input and
// whether its words are final, e.g. ", stream utterance 7, partial".
std::string streamTitleText(int streamUtterance, bool final);

// Whether the user gave the shell a title of their own; asked once, before
// the first setTitle.
void keepUsersTitle(bool keep);

// Sets the shell's title from the last redraw, when it has changed.
void updateTitle();

#endif
