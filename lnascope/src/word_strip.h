// The word strip under the plot (with -word_file): the words of the
// utterance shown, each a box under its frames (word_layout.h), final words
// filled with a grey that darkens with their confidence, partial words
// outlined, their text centred on them; under the boxes a mark at every
// whole second of the utterance.  With the Words toggle set, the words'
// boundaries are drawn through the plot as well.
#ifndef LNASCOPE_WORD_STRIP_H
#define LNASCOPE_WORD_STRIP_H

// The height of the strip: two rows of words and one of seconds.
const int wordRowHeight = 16;
const int wordStripHeight = 3 * wordRowHeight;

// The grey of a final word of confidence c (0 to 1, or -1 for none, taken
// as sure): one of five, from the lightest (below 0.2) to the darkest (0.8
// and above).
int confidenceShade(double c);
extern const char *const shadeNames[5];

// Redraws the strip from the words last read and the frames last drawn
// (shownRange, shownScale).  The first call obtains the strip's GCs, font
// and colours and has an exposure of the strip draw it again.
void drawWordStrip();

// The boundaries of the words shown, in blue, through the plot (drawn over
// the frames).
void drawWordBounds();

#endif
