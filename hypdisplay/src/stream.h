// The whole decoder text stream: header, update lines, end of input.
#ifndef HYPDISPLAY_STREAM_H
#define HYPDISPLAY_STREAM_H

#include <stdio.h>

// Reads the decoder text stream from input and shows it at the given width:
// the header first (a mismatch ends the program through Spanic with "failed
// to read vantro header"), then each line as it comes, its bytes written
// before the next line is read, and at the end of input the final newline.
// Everything the display allocated is released on return.
void showStream(FILE *input, int width);

#endif
