// Paced at real time in this process with the program's own parts: the
// lines' delays, the lattice pictures' delays, and the partial pictures'
// delays and promises (also to the pixels, given the window's changes).
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio_input.h"
#include "bench_common.h"
#include "decoder_setup.h"
#include "live_figures.h"
#include "lna_writer.h"
#include "paced_run.h"
#include "phone_decoder.h"
#include "phone_set.h"
#include "stream_output.h"
#include "word_decoder.h"

namespace {

// Each record is one leading byte, then one byte per phone; the best phone of a frame is the index
// of its lowest phone byte, the first one on a tie. A frame whose phone bytes are all 255 keeps
// -1, since only a byte below 255 replaces it. A trailing partial record is dropped by the
// division.
std::vector<signed char> bestPhones(const std::vector<unsigned char> &records) {
  const size_t record = 1 + kPhoneCount;
  std::vector<signed char> best(records.size() / record, -1);
  for (size_t f = 0; f < best.size(); f++) {
    int lowest = 255;
    for (int i = 0; i < kPhoneCount; i++) {
      const int b = records[f * record + 1 + static_cast<size_t>(i)];
      if (b < lowest) {
        lowest = b;
        best[f] = static_cast<signed char>(i);
      }
    }
  }
  return best;
}

}  // namespace

// Lines go to /dev/null, so only their timing counts. With lnaPath, each picture the phone decoder
// writes is stamped with the time and reduced to its best phones. The mutex guards
// figures.pictures against the word loop.
PacedFigures paced(const std::vector<short> &samples, const DecoderModels &models, const char *lnaPath, int everyMs) {
  PacedFigures figures;
  const int devNull = open("/dev/null", O_WRONLY);
  StreamOutput output(devNull);
  std::unique_ptr<LnaWriter> writer;
  std::unique_ptr<PhoneDecoder> phones;
  std::mutex mutex;
  if (lnaPath != nullptr) {
    writer.reset(new LnaWriter(lnaPath, nullptr));
    phones.reset(new PhoneDecoder(models, writer.get(), everyMs));
    // The callback holds figures and mutex by reference, so phones must be reset before this
    // function returns, as it is below.
    phones->onWritten = [&](const PhonePicture &picture) {
      Picture kept{monotonic(), picture.utterance, picture.final != 0, bestPhones(*picture.records)};
      std::lock_guard<std::mutex> lock(mutex);
      figures.pictures.push_back(std::move(kept));
    };
  }
  ps_decoder_t *decoder = startWordDecoder(models);
  std::vector<double> ends;
  {
    // The stream lives in this block, so it is gone before the phone decoder is drained and the
    // word decoder freed.
    WordStream stream(decoder, &output, phones.get());
    // 20 ms of samples; at 16000 samples a second, 320.
    const int chunk = 20 * kSampleRate / 1000;
    const double start = monotonic();
    figures.start = start;
    const double startSeconds = threadSeconds();
    for (size_t at = 0; at < samples.size(); at += chunk) {
      const int count = static_cast<int>(std::min<size_t>(chunk, samples.size() - at));
      // The moment the chunk's last sample would arrive live: for at = 320, count = 320 at 16 kHz,
      // start + 0.04 s. Sleeping to an absolute time keeps a slow feed from shifting every later
      // deadline.
      const double due = start + static_cast<double>(at + count) / kSampleRate;
      timespec wake = {static_cast<time_t>(due), static_cast<long>((due - static_cast<time_t>(due)) * 1e9)};
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);
      // Only chunks inside an utterance, or ending one, are timed; silence between utterances adds
      // nothing.
      const int before = stream.inUtterance();
      const int working = phones && phones->busy();
      const double workStart = threadSeconds();
      stream.feed(&samples[at], count);
      const double done = monotonic();
      const double worked = threadSeconds() - workStart;
      const int after = stream.inUtterance();
      // frameHeard looks this start up by a picture's utterance number and falls back to sample 0
      // when it is missing.
      if (!before && after) figures.utteranceStart[stream.utterances()] = stream.utteranceStart();
      if (before || after) figures.work.push_back(worked);
      if (before && !after) figures.finalWork.push_back(worked);
      // A line counts as busy when the phone decoder was busy before or after the feed, since
      // either can slow it.
      if (before || after) (working || (phones && phones->busy()) ? figures.busy : figures.idle).push_back(done - due);
      if (before && !after) {
        figures.finals.push_back(done - due);
        ends.push_back(done);
      }
    }
    // Audio that ends mid-utterance is closed here and given an end time, so its lattice picture
    // still gets a delay.
    if (stream.inUtterance()) {
      stream.endUtterance();
      ends.push_back(monotonic());
    }
    figures.wordSeconds = threadSeconds() - startSeconds;
  }
  // Draining first means every picture has been kept, and its processor time counted, before the
  // decoder is read and destroyed.
  if (phones) phones->drain();
  figures.phoneSeconds = phones ? phones->processorSeconds() : 0;
  phones.reset();
  ps_free(decoder);
  close(devNull);
  // Utterance numbers start at 1 and index ends; final pictures of utterances without a recorded
  // end are left out.
  for (const Picture &picture : figures.pictures)
    if (picture.final && picture.utterance - 1 < static_cast<int>(ends.size()))
      figures.lnaDelay.push_back(picture.at - ends[static_cast<size_t>(picture.utterance - 1)]);
  return figures;
}

void printDelays(const char *what, const std::vector<double> &v, const char *unit) {
  // The 1.0 quantile is the largest value.
  printf("  %-44s %6zu %-6s median %7.2f ms   p95 %7.2f ms   max %7.2f ms\n", what, v.size(), unit,
         1e3 * quantile(v, 0.5), 1e3 * quantile(v, 0.95), 1e3 * quantile(v, 1.0));
}

namespace {

// When the audio of frame f of an utterance has all been heard.
double frameHeard(const PacedFigures &figures, int utterance, size_t f) {
  const auto start = figures.utteranceStart.find(utterance);
  // The sample just after the frame's analysis window: the utterance's start, plus f frame steps,
  // plus one window.
  const long long sample = (start == figures.utteranceStart.end() ? 0 : start->second) +
                           static_cast<long long>(f) * kFrameSamples + kWindowSamples;
  return figures.start + static_cast<double>(sample) / kSampleRate;
}

}  // namespace

// A picture is on the screen at the last change of the window before the
// next picture is written.
FrameDelays partialFigures(const PacedFigures &figures, const std::vector<double> *changes) {
  // shownAt[i] is the last window change from picture i's writing up to the next picture's, or -1
  // when there is none or no changes were given.
  const std::vector<Picture> &pictures = figures.pictures;
  std::vector<double> shownAt(pictures.size(), -1), redrawBegins, redrawEnds;
  if (changes != nullptr)
    for (size_t i = 0; i < pictures.size(); i++) {
      // The last picture has no successor, so any later change counts for it.
      const double until = i + 1 < pictures.size() ? pictures[i + 1].at : 1e300;
      double first = -1;
      for (double t : *changes)
        if (t >= pictures[i].at && t < until) {
          if (first < 0) first = t;
          shownAt[i] = t;
        }
      if (first >= 0) {
        redrawBegins.push_back(first - pictures[i].at);
        redrawEnds.push_back(shownAt[i] - pictures[i].at);
      }
    }
  std::vector<double> firstDelay, anyFirstDelay, pixelDelay;
  long published = 0, revised = 0, firstFinal = 0, lastFinal = 0, compared = 0, unshown = 0, finalOnly = 0;
  size_t begin = 0;
  // The walk relies on each utterance's pictures lying next to each other.
  while (begin < pictures.size()) {
    // One utterance: its pictures, in order, the final one last.
    const int utterance = pictures[begin].utterance;
    size_t end = begin;
    while (end < pictures.size() && pictures[end].utterance == utterance) end++;
    const Picture *final = pictures[end - 1].final ? &pictures[end - 1] : nullptr;
    // The frame count comes from the final picture, or from the last one written when the
    // utterance has no final picture.
    const size_t frames = final ? final->best.size() : pictures[end - 1].best.size();
    for (size_t f = 0; f < frames; f++) {
      size_t first = begin;
      while (first < end && pictures[first].best.size() <= f) first++;
      if (first == end) continue;
      const double heard = frameHeard(figures, utterance, f);
      anyFirstDelay.push_back(pictures[first].at - heard);
      // Shown with the first picture that holds it and reaches the screen.
      size_t shown = first;
      while (shown < end && shownAt[shown] < 0) shown++;
      if (changes != nullptr) {
        if (shown < end)
          pixelDelay.push_back(shownAt[shown] - heard);
        else
          unshown++;
      }
      // Frames first seen in the lattice picture have no promise to keep and stay out of the
      // partial figures.
      if (pictures[first].final) {
        finalOnly++;
        continue;
      }
      published++;
      firstDelay.push_back(pictures[first].at - heard);
      const signed char phone = pictures[first].best[f];
      signed char lastPartial = phone;
      bool changed = false;
      // Only later partial pictures can revise a frame; lastPartial ends as the last one's phone.
      for (size_t p = first + 1; p < end; p++)
        if (!pictures[p].final) {
          changed = changed || pictures[p].best[f] != phone;
          lastPartial = pictures[p].best[f];
        }
      revised += changed;
      // The comparison needs a final picture that holds the frame.
      if (final != nullptr && f < final->best.size()) {
        compared++;
        firstFinal += phone == final->best[f];
        lastFinal += lastPartial == final->best[f];
      }
    }
    begin = end;
  }
  printf(
      "partial pictures: %zu pictures written; frames first published in a partial picture: %ld, in the lattice "
      "picture only: %ld\n",
      pictures.size(), published, finalOnly);
  printDelays("a frame's audio to its first partial picture", firstDelay, "frames");
  printDelays("the same, frames of lattice pictures included", anyFirstDelay, "frames");
  printf("  best phone changed by a later partial picture: %.1f %% of published frames\n",
         published ? 100.0 * revised / published : 0.0);
  printf(
      "  first published best phone equal to the lattice's: %.1f %% of frames; the last partial picture's: %.1f "
      "%%\n",
      compared ? 100.0 * firstFinal / compared : 0.0, compared ? 100.0 * lastFinal / compared : 0.0);
  if (changes != nullptr) {
    printDelays("a frame's audio to its pixels in lnascope -watch", pixelDelay, "frames");
    printf("  (%zu changes of the window's pixels; %ld frames never on the screen)\n", changes->size(), unshown);
    printDelays("a picture written to the window's first change", redrawBegins, "pics");
    printDelays("a picture written to the window's last change", redrawEnds, "pics");
  }
  return FrameDelays{firstDelay, anyFirstDelay, pixelDelay};
}

namespace {

// busy lines exist only in the run with the phone decoder, so only that run reports them.
void lineFigures(const PacedFigures &alone, const PacedFigures &both, double audioSeconds) {
  printDelays("words alone", alone.idle);
  printDelays("with -lna_file, phones decoding beside", both.idle);
  printDelays("with -lna_file, phones on a lattice", both.busy);
  printDelays("final lines, words alone", alone.finals);
  printDelays("final lines, with -lna_file", both.finals);
  printf("processor time of the word decoder's thread per line (what the program adds to a line's delay):\n");
  printDelays("all lines, words alone", alone.work);
  printDelays("all lines, with -lna_file", both.work);
  printDelays("final lines, words alone", alone.finalWork);
  printDelays("final lines, with -lna_file", both.finalWork);
  printf(
      "  processor time per second of audio: word decoder %.3f s alone, %.3f s beside the phone decoder; "
      "phone decoder %.3f s\n",
      alone.wordSeconds / audioSeconds, both.wordSeconds / audioSeconds, both.phoneSeconds / audioSeconds);
  // One entry per final picture placed after an utterance's end.
  printDelays("lattice picture in place after the utterance's end", both.lnaDelay, "utts");
}

}  // namespace

void pacedFigures(const std::vector<short> &samples, double audioSeconds, const char *decoderOptions,
                  const std::string &folder) {
  // Both runs share the same models, so they differ only in the phone decoder.
  const DecoderModels models = benchModels(decoderOptions);
  setLibraryLog(0);
  const std::string lna = folder + "/last.lna";
  printf("paced at real time, 20 ms chunks, %.1f s of audio: a line's delay after its chunk's arrival\n", audioSeconds);
  fflush(stdout);
  // Words alone first, then with the phone decoder writing to folder/last.lna with everyMs 200.
  // Passing no window changes leaves out the pixel figures.
  const PacedFigures alone = paced(samples, models, nullptr, 0);
  const PacedFigures both = paced(samples, models, lna.c_str(), 200);
  lineFigures(alone, both, audioSeconds);
  partialFigures(both, nullptr);
  // The .lna file is removed once its pictures have been counted.
  unlink(lna.c_str());
}
