// Start-up (procComLine) keeps its allocations to the end of the program; a
// test or fuzz input that runs it again first frees them here.
#ifndef LNASCOPE_TESTS_START_UP_RELEASE_H
#define LNASCOPE_TESTS_START_UP_RELEASE_H

#include <stdlib.h>

#include "viewer.h"

// Frees what start-up allocated: the first `names` phone names, the name
// array and the frame store (whose rows share one block).
inline void releaseStartUp(int names) {
  if (phones != nullptr) {
    for (int i = 0; i < names; i++) free(phones[i]);
    free(phones);
    phones = nullptr;
  }
  if (lnaArray != nullptr) {
    free(lnaArray[0]);
    free(lnaArray);
    lnaArray = nullptr;
  }
}

#endif
