#ifndef LNASCOPE_TESTS_REDRAW_COUNTER_H
#define LNASCOPE_TESTS_REDRAW_COUNTER_H

// How many times getLnaData has run in this test process.
extern int redrawCount;

#endif
