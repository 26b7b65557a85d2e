// The viewer's keys: actions that move through the utterances of the file
// and through time, and save a picture, each bound by a default
// translation on the plot that a user's translations can override:
//
//   n, Page Down     nextUtterance()       p, Page Up   previousUtterance()
//   Home             firstUtterance()      End          lastUtterance()
//   +, keypad +,     zoomIn()              -, keypad -,  zoomOut()
//     Ctrl+wheel up                          Ctrl+wheel down
//   Left, wheel up   scrollLeft()          Right, wheel down  scrollRight()
//   0                wholeUtterance()      s            saveSnapshot()
//
// and the readout() of the pointer (readout.h) on its motion.  Zooming goes
// about the pointer when it is in the plot, else about the middle.  Each
// action redraws at most once, and not at all when it changes nothing.
// The keyboard focus of the whole window goes to the plot, so the keys work
// wherever the pointer is.
#ifndef LNASCOPE_KEY_ACTIONS_H
#define LNASCOPE_KEY_ACTIONS_H

#include <X11/Intrinsic.h>

// The default translations of the plot, beside its "<Expose>: getLnaData()".
extern const char *const keyTranslations;

// Registers the actions with appCon.
void addKeyActions();

// Gives the plot its translations (the user's, then the defaults where the
// user bound nothing, and always the redraw on exposure) and the window's
// keyboard focus.
void bindKeys();

#endif
