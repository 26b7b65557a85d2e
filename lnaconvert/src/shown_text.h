// Text from inside an input (an .npz member's name, a Kaldi key, a name of a
// vocabulary) as messages show it, the way hypdisplay shows words: printable
// ASCII and whole UTF-8 characters as they are; control characters (C0,
// DEL, C1), the controls that reorder text (bidirectional marks, embeddings,
// isolates) and bytes that begin no character each as '?', so that no name
// can move the cursor, recolour or retitle the user's terminal.
#ifndef LNACONVERT_SHOWN_TEXT_H
#define LNACONVERT_SHOWN_TEXT_H

#include <string>

std::string shownText(const std::string &text);

#endif
