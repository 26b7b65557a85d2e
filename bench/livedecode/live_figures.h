// The live benchmark's figures, one file each; main (live_bench.cpp) runs
// those asked for.
#ifndef LIVEDECODE_BENCH_LIVE_FIGURES_H
#define LIVEDECODE_BENCH_LIVE_FIGURES_H

#include <string>
#include <vector>

// cpu_figures.cpp: processor time per second of audio of the program,
// unpaced and paced (runs of each), on the audio at audioPath.
void processorTime(const std::string &audioPath, double audioSeconds, int runs, const char *decoderOptions,
                   const std::string &folder);
// The same in this process, stretch by stretch.
void stretchTime(double audioSeconds, const char *decoderOptions, const std::string &folder);

// paced_figures.cpp: the lines' and partial pictures' delays, paced.
void pacedFigures(const std::vector<short> &samples, double audioSeconds, const char *decoderOptions,
                  const std::string &folder);

// pixel_figures.cpp: a frame's audio to lnascope's pixels.
void pixelFigures(const std::vector<short> &samples, const char *decoderOptions, const std::string &folder);

// pipeline_figures.cpp: speech to pixels with the programs as people run
// them, runs times, on the audio at audioPath (the samples).
void pipelineFigures(const std::vector<short> &samples, const std::string &audioPath, int runs,
                     const std::string &folder);

// word_box_figures.cpp: a final word's end to its box in the viewer, with
// the programs as people run them, runs times, on the audio at audioPath.
void wordBoxFigures(const std::vector<short> &samples, const std::string &audioPath, int runs,
                    const std::string &folder);

// stop_figures.cpp: the stop signals' latency.
void stopFigures(const std::string &folder, int runs);

#endif
