// A frame's way from its audio to lnascope's pixels: the program's parts
// paced at real time in this process, lnascope -watch on the LNA file on a
// virtual display.
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench_common.h"
#include "live_figures.h"
#include "paced_run.h"
#ifdef LIVEDECODE_BENCH_PIXELS
#include "pixel_watch.h"
#endif

void pixelFigures(const std::vector<short> &samples, const char *decoderOptions, const std::string &folder) {
#ifdef LIVEDECODE_BENCH_PIXELS
  const DecoderModels models = benchModels(decoderOptions);
  setLibraryLog(0);
  const std::string lna = folder + "/last.lna";
  printf("paced at real time, with lnascope -watch on a virtual display:\n");
  fflush(stdout);
  PixelWatch watch;
  if (watch.start(LNASCOPE_PROGRAM, LIVEDECODE_PHONE_LIST, lna)) {
    const PacedFigures both = paced(samples, models, lna.c_str(), 200);
    watch.stop();
    printf("  (the window read %.0f times a second)\n", watch.readsPerSecond());
    partialFigures(both, &watch.changes());
  }
  unlink(lna.c_str());
#else
  (void)samples;
  (void)decoderOptions;
  (void)folder;
  printf("end to end: not built (lnascope or the X shared-memory extension's library is missing)\n");
#endif
}
