// livedecode's costs and how live it is, on the 14 recordings of
// pocketsphinx-testdata joined with a second of silence after each (61 s):
//  cpu     processor time per second of audio of the program itself, fed as
//          fast as it decodes (unpaced) and at real time (-pace), side by
//          side: words alone, with -lna_file and no partial pictures
//          (-lna_every 0), and with partial pictures (the default); the
//          start-up (models loaded, no audio) is measured the same way and
//          taken off; runs alternate; medians.  A busy machine changes the
//          figures of whole runs from one minute to the next, so the same is
//          also measured in this process with the program's parts, in 5 s
//          stretches of the audio fed alternately at real time and as fast as
//          they decode, twice, so that every stretch is measured both ways
//          under much the same load.
//  paced   paced at real time in this process with the program's own parts:
//          how long after a chunk's arrival its line is written (median,
//          p95), words alone and beside the phone decoder with partial
//          pictures; how long after an utterance's end its lattice picture
//          is in place; and of the partial pictures: a frame's delay from its
//          audio to its first publication, the share of published frames
//          whose best phone a later partial picture changes, and the share
//          whose first (and last) published best phone is the lattice's.
//  pixels  the same, with lnascope -watch on the LNA file on a virtual
//          display (Xvfb): a frame's delay from its audio to its pixels.
//  pipeline  speech to pixels as people run it: livedecode as its own
//          process paced at real time, piped into hypdisplay, lnascope -watch
//          at its default window size; each run with its load average, every
//          frame counted (also those first shown in a final picture).
//  words   a word's end to its final box as people run it: the same
//          programs with -word_file beside -lna_file (lnascope's word strip
//          under the plot); for each final word, from its last frame's audio
//          to the pixels of its grey box, each run with its load average.
//  stop    the program fed a long utterance unpaced (the phone decoder
//          behind, its lattice ahead): the time from SIGTERM at 30 s of the
//          utterance to the program's end, and from a second SIGTERM 0.1 s
//          later; and paced, SIGTERM at 3 s, where the lattice picture should
//          be ready within the time a first signal leaves it.
// Run by hand:
//   build/plain/bench/livedecode/livedecode_bench [runs [parts [word-decoder settings]]]
// parts: a comma-separated choice of the above (default all; "stretches" is
// the second half of cpu alone); runs applies to cpu, pipeline, words and
// stop (default 3).
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "audio_input.h"
#include "bench_common.h"
#include "live_figures.h"
#include "support/files.h"

int main(int argc, char **argv) {
  const int runs = argc > 1 ? atoi(argv[1]) : 3;
  const std::string parts = argc > 2 ? argv[2] : "cpu,paced,pixels,pipeline,words,stop";
  const char *decoderOptions = argc > 3 ? argv[3] : nullptr;  // further word-decoder settings
  if (runs < 1) {
    fprintf(stderr, "usage: %s [runs [cpu,stretches,paced,pixels,pipeline,words,stop [word-decoder settings]]]\n",
            argv[0]);
    return 2;
  }
  const std::vector<short> samples = joinedRecordings();
  const double audioSeconds = static_cast<double>(samples.size()) / kSampleRate;
  ScratchFolder scratch;
  const std::string folder = scratch.path();
  const std::string audioPath = folder + "/joined.raw";
  writeSamples(audioPath, samples);
  const auto wants = [&](const char *part) { return parts.find(part) != std::string::npos; };

  if (wants("cpu")) processorTime(audioPath, audioSeconds, runs, decoderOptions, folder);
  if (wants("cpu") || wants("stretches")) stretchTime(audioSeconds, decoderOptions, folder);
  if (wants("paced")) pacedFigures(samples, audioSeconds, decoderOptions, folder);
  if (wants("pixels")) pixelFigures(samples, decoderOptions, folder);
  if (wants("pipeline")) pipelineFigures(samples, audioPath, runs, folder);
  if (wants("words")) wordBoxFigures(samples, audioPath, runs, folder);
  if (wants("stop")) stopFigures(folder, runs);
  return 0;
}
