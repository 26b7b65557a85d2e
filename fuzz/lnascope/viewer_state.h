// The viewer's global state as the lnascope fuzz targets set it up and take
// it down between inputs.
#ifndef FUZZ_LNASCOPE_VIEWER_STATE_H
#define FUZZ_LNASCOPE_VIEWER_STATE_H

#include <stddef.h>
#include <stdlib.h>

#include "start_up_release.h"
#include "viewer.h"

namespace fuzz {

// Frees what start-up allocated, as the command-line tests do.
using ::releaseStartUp;

// Points lnaArray at a frame store of exactly maxFrames rows of `phones`
// bytes in one block, so that the sanitizer catches any write outside it, and
// returns the block.  It is kept while the phone count stays the same.
inline unsigned char *frameStore(int phones) {
  static unsigned char *store = nullptr;
  static int storePhones = 0;
  static unsigned char *rows[maxFrames];
  if (phones != storePhones) {
    free(store);
    store = static_cast<unsigned char *>(malloc(static_cast<size_t>(maxFrames) * phones));
    storePhones = phones;
  }
  for (int f = 0; f < maxFrames; f++) rows[f] = store + static_cast<size_t>(f) * phones;
  lnaArray = rows;
  return store;
}

}  // namespace fuzz

#endif
