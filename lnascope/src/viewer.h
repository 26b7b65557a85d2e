// The viewer's program-wide state.  lnascope is one window over one LNA file,
// so its state is a handful of globals, all defined in viewer.cpp:
//
//   appCon, topLevel         set once by main when the toolkit starts
//   numPhones, phones,
//   lnaFile, warn,
//   frameMs, snapshotPath,
//   watching                 set once by procComLine, read-only afterwards
//   utterance                set by procComLine, changed by the keys
//   frameView                the frames shown: changed by the keys (zoom,
//                            scroll), read by every redraw
//   shownFrames, shownTotal  what the last redraw drew, for the readout and
//                            the keys
//   lnaArray                 allocated once by procComLine; its rows are
//                            rewritten by the LNA reader at every redraw
//   logDomain, drawSeg,
//   colour                   set by procComLine, flipped by the toggles
//   dataLabel, data, readout set once by createWidgets
//
// Everything allocated for them (names, frame store, widgets) lives until the
// program ends; nothing is freed before quit.
#ifndef LNASCOPE_VIEWER_H
#define LNASCOPE_VIEWER_H

#include <X11/Intrinsic.h>

#include "frame_view.h"

// Rows in the frame store: at most maxFrames - 1 frames of an utterance can be
// shown, the reader stops the program when an utterance reaches maxFrames.
const int maxFrames = 5000;

// The range of numPhones the window geometry allows: every phone row of the
// plot needs at least one pixel of the 400-pixel plot height.
const int minNumPhones = 1;
const int maxNumPhones = 400;

// A phone name is read through a buffer of this size, so it holds at most
// phoneNameSize - 1 characters.
const int phoneNameSize = 256;

// Exit status of a usage error and of a file that cannot be read at start-up;
// the shell sees 255.
const int failStatus = -1;

extern XtAppContext appCon;  // the application context
extern Widget topLevel;      // the top-level shell

extern int numPhones;             // probability bytes per frame, and rows of the plot
extern char **phones;             // numPhones heap strings: phones[i] names byte i of every frame
extern const char *lnaFile;       // path of the LNA file, read again at every redraw
extern unsigned char **lnaArray;  // maxFrames rows of numPhones bytes: the frame store

extern int logDomain;  // 1: bar widths follow the byte value (log domain), 0: the probability
extern int drawSeg;    // 1: draw a boundary wherever the best phone changes
extern int colour;     // 1: redraw each frame's best phone in red
extern int warn;       // 1: warn when the LNA file ends before an end-of-utterance flag

// The value of utterance that stands for the file's last utterance
// (-utterance last): a file still being written shows the utterance it
// ends in.
const int lastUtterance = 0;

extern int utterance;             // which utterance of the LNA file is shown, counting from 1; or lastUtterance
extern int watching;              // 1: redraw whenever the LNA file changes, and live through a bad version of it
extern int frameMs;               // the length of a frame in milliseconds, for the times of the readout
extern const char *snapshotPath;  // -snapshot: draw once, save the window there and end; null otherwise

// The words beside the phones (word_file.h): -word_file or the wordFile
// resource, read again at every redraw; null for none, and then the window
// has no word strip and no Words toggle.
extern const char *wordFile;
extern int wordBounds;  // 1: the Words toggle is set: the words' boundaries are drawn through the plot

// A live view (-watch) keeps a fixed time scale when it shows words or when
// -seconds (the plotSeconds resource) is given: the plot's width holds
// plotSeconds seconds, and a growing utterance scrolls on by half a width
// when it reaches the right edge.
const int defaultPlotSeconds = 5;
const int maxPlotSeconds = 3600;
extern int plotSeconds;
extern int plotSecondsGiven;  // -seconds or the resource was given

// Resources of the application (lnascope.nameFont, lnascope.snapshotFile),
// read once by createWidgets; null when not set.
extern const char *nameFontName;      // the font of the phone names
extern const char *snapshotFileName;  // where the key s saves the window

extern FrameView frameView;    // the frames of the utterance the plot shows
extern FrameRange shownRange;  // the frames the last redraw drew
extern int shownScale;         // and the frames the plot's width held (shownRange.count unless live)
extern int shownTotal;         // and the frames of its utterance
extern int picturesDrawn;      // redraws done so far

extern Widget dataLabel;  // the strip that shows the phone names
extern Widget data;       // the plot
extern Widget readout;    // the label under the toggles that tells what lies under the pointer
extern Widget wordStrip;  // the strip under the plot with the words; null without a word file

#endif
