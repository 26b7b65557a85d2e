// Processor time per second of audio: of the program itself, and in this
// process with the program's parts, stretch by stretch.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio_input.h"
#include "bench_common.h"
#include "decoder_setup.h"
#include "live_figures.h"
#include "lna_writer.h"
#include "phone_decoder.h"
#include "stream_output.h"
#include "word_decoder.h"

namespace {

// Processor time of this process (every thread) for the samples fed in
// stretches of kStretchChunks chunks, alternately at real time and as fast
// as they decode; the phone decoder's queue is drained at the end of each
// stretch, so that its work counts where its audio was fed.  Two passes,
// the second with the stretches' ways swapped.  lnaPath null: words alone.
constexpr size_t kStretchChunks = 250;  // 5 s of 20 ms chunks

// Each pass builds its own output, writer, phone decoder and word decoder. way is (stretch index +
// pass) % 2, so stretch 0 is fed unpaced in pass 0 and paced in pass 1, and spent[way] sums both
// passes.
void interleaved(const std::vector<short> &samples, const DecoderModels &models, const char *lnaPath, int everyMs,
                 double *pacedSeconds, double *unpacedSeconds) {
  double spent[2] = {0, 0};
  const int chunk = 20 * kSampleRate / 1000;
  for (int pass = 0; pass < 2; pass++) {
    const int devNull = open("/dev/null", O_WRONLY);
    StreamOutput output(devNull);
    std::unique_ptr<LnaWriter> writer;
    std::unique_ptr<PhoneDecoder> phones;
    if (lnaPath != nullptr) {
      writer.reset(new LnaWriter(lnaPath, nullptr));
      phones.reset(new PhoneDecoder(models, writer.get(), everyMs));
    }
    ps_decoder_t *decoder = startWordDecoder(models);
    {
      WordStream stream(decoder, &output, phones.get());
      double stretchStart = 0, cpuStart = 0;
      int way = 0;
      for (size_t at = 0, i = 0; at < samples.size(); at += chunk, i++) {
        if (i % kStretchChunks == 0) {
          stretchStart = monotonic();
          cpuStart = processSeconds();
          way = static_cast<int>((i / kStretchChunks + pass) % 2);  // 1: at real time
        }
        // The final chunk may be shorter than 20 ms.
        const int count = static_cast<int>(std::min<size_t>(chunk, samples.size() - at));
        if (way == 1) {
          // The deadline is absolute: the stretch start plus the audio time up to the end of this
          // chunk, so decoding time does not pile up as lag. The chunk with i % kStretchChunks
          // equal to 4 is due 5 × 20 ms = 100 ms after the stretch starts.
          const double due = stretchStart + static_cast<double>((i % kStretchChunks + 1) * chunk) / kSampleRate;
          timespec wake = {static_cast<time_t>(due), static_cast<long>((due - static_cast<time_t>(due)) * 1e9)};
          clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);
        }
        stream.feed(&samples[at], count);
        const bool last = at + chunk >= samples.size();
        if (last) stream.endUtterance();
        // Processor time is read at each stretch's end or at the last chunk, after the phone queue
        // is drained so that its queued work counts in this stretch.
        if (last || i % kStretchChunks == kStretchChunks - 1) {
          if (phones) phones->drain();
          spent[way] += processSeconds() - cpuStart;
        }
      }
    }
    phones.reset();
    ps_free(decoder);
    close(devNull);
  }
  *pacedSeconds = spent[1];
  *unpacedSeconds = spent[0];
}

}  // namespace

// 1. Processor time per second of audio, unpaced and paced.
void processorTime(const std::string &audioPath, double audioSeconds, int runs, const char *decoderOptions,
                   const std::string &folder) {
  // The extra decoder settings go before every command line.
  const std::vector<std::string> extra =
      decoderOptions ? std::vector<std::string>{"-decoder_options", decoderOptions} : std::vector<std::string>{};
  const std::string empty = folder + "/empty.raw", lna = folder + "/cpu.lna";
  // The empty audio file times the start-up, with the models loaded and nothing decoded.
  std::ofstream(empty).close();
  struct Setting {
    const char *name;
    std::vector<std::string> args;
  };
  const Setting settings[] = {{"words alone", {}},
                              {"-lna_file, -lna_every 0", {"-lna_file", lna, "-lna_every", "0"}},
                              {"-lna_file, partial pictures", {"-lna_file", lna}}};
  const int count = sizeof settings / sizeof settings[0];
  std::vector<double> startUp[count], unpaced[count], paced[count];
  // Builds extra, then the setting's args, then more (the audio file, or -pace with it).
  const auto with = [&](const std::vector<std::string> &args, std::vector<std::string> more) {
    more.insert(more.begin(), args.begin(), args.end());
    more.insert(more.begin(), extra.begin(), extra.end());
    return more;
  };
  printf(
      "processor time per second of audio, %.1f s of audio, median of %d runs each (alternating; start-up "
      "taken off):\n",
      audioSeconds, runs);
  fflush(stdout);
  // Each round runs every setting once, so a change in machine load falls on all settings alike
  // rather than on one.
  for (int r = 0; r < runs; r++)
    for (int s = 0; s < count; s++) {
      startUp[s].push_back(programSeconds(with(settings[s].args, {empty})));
      unpaced[s].push_back(programSeconds(with(settings[s].args, {audioPath})));
      paced[s].push_back(programSeconds(with(settings[s].args, {"-pace", audioPath})));
    }
  // The words-alone unpaced figure is the baseline of the last column's ratio.
  const double words = (quantile(unpaced[0], 0.5) - quantile(startUp[0], 0.5)) / audioSeconds;
  for (int s = 0; s < count; s++) {
    const double start = quantile(startUp[s], 0.5);
    // An unpaced median of 10.0 s with a start-up of 1.0 s over 60 s of audio gives (10.0 − 1.0) /
    // 60 = 0.15 s per second.
    const double u = (quantile(unpaced[s], 0.5) - start) / audioSeconds;
    const double p = (quantile(paced[s], 0.5) - start) / audioSeconds;
    printf(
        "  %-30s unpaced %.3f s   paced %.3f s   paced/unpaced %.2f   (start-up %.3f s; unpaced against words "
        "alone %.2f)\n",
        settings[s].name, u, p, p / u, start, u / words);
  }
  unlink(empty.c_str());
  unlink(lna.c_str());
}

// The same in this process, stretch by stretch.
void stretchTime(double audioSeconds, const char *decoderOptions, const std::string &folder) {
  const std::string lna = folder + "/cpu.lna";
  printf("the same in this process, 5 s stretches alternately paced and unpaced, each stretch both ways:\n");
  fflush(stdout);
  const std::vector<short> samples = joinedRecordings();
  const DecoderModels models = benchModels(decoderOptions);
  setLibraryLog(0);
  const struct {
    const char *name;
    const char *lna;
    int every;
  } parts[] = {{"words alone", nullptr, 0},
               {"-lna_file, -lna_every 0", lna.c_str(), 0},
               {"-lna_file, partial pictures", lna.c_str(), 200}};
  for (const auto &part : parts) {
    double paced = 0, unpaced = 0;
    interleaved(samples, models, part.lna, part.every, &paced, &unpaced);
    printf("  %-30s unpaced %.3f s   paced %.3f s   paced/unpaced %.2f\n", part.name, unpaced / audioSeconds,
           paced / audioSeconds, paced / unpaced);
  }
  unlink(lna.c_str());
}
