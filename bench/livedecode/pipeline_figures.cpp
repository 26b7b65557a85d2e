// Speech to pixels as people run it: livedecode as its own process, paced
// at real time, its stream piped into hypdisplay, and lnascope -watch at its
// default window size on the -lna_file file on a virtual display.  Several
// runs, each with the load average; every frame counted, also those first
// shown in a final picture.  The benchmark sees the pictures as the viewer
// does, when the file is renamed into place, and relays the stream from
// livedecode to hypdisplay to see when its paced audio began (its first
// line is written just before).  Where each utterance begins in the audio
// comes from the program's own parts, run once beforehand on the same
// audio in the same chunks (the voice-activity detector decides the same).
// With LIVEDECODE_BENCH_OTHER naming another livedecode (an earlier build),
// the runs alternate between the two, and each gets its figures.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio_input.h"
#include "bench_common.h"
#include "live_figures.h"
#include "paced_run.h"
#include "phone_decoder.h"
#include "phone_set.h"
#include "stream_output.h"
#include "word_decoder.h"
#ifdef LIVEDECODE_BENCH_PIXELS
#include "pixel_watch.h"
#endif

#ifdef LIVEDECODE_BENCH_PIXELS
namespace {

// The sample at which each utterance's phone audio begins, as the program
// decides it on these samples in 20 ms chunks.
std::map<int, long long> utteranceStarts(const std::vector<short> &samples) {
  std::map<int, long long> starts;
  const DecoderModels models = benchModels(nullptr);
  setLibraryLog(0);
  const int devNull = open("/dev/null", O_WRONLY);
  StreamOutput output(devNull);
  ps_decoder_t *decoder = startWordDecoder(models);
  {
    WordStream stream(decoder, &output, nullptr);
    const int chunk = 20 * kSampleRate / 1000;
    for (size_t at = 0; at < samples.size(); at += chunk) {
      const int before = stream.inUtterance();
      stream.feed(&samples[at], static_cast<int>(std::min<size_t>(chunk, samples.size() - at)));
      if (!before && stream.inUtterance()) starts[stream.utterances()] = stream.utteranceStart();
    }
    stream.endUtterance();
  }
  ps_free(decoder);
  close(devNull);
  return starts;
}

std::vector<signed char> bestOf(const std::string &bytes) {
  const size_t record = 1 + kPhoneCount;
  std::vector<signed char> best(bytes.size() / record, -1);
  for (size_t f = 0; f < best.size(); f++) {
    int lowest = 255;
    for (int i = 0; i < kPhoneCount; i++) {
      const int b = static_cast<unsigned char>(bytes[f * record + 1 + static_cast<size_t>(i)]);
      if (b < lowest) {
        lowest = b;
        best[f] = static_cast<signed char>(i);
      }
    }
  }
  return best;
}

// Notes every version of the LNA file renamed into place, until stopped.
class PictureWatch {
 public:
  PictureWatch(const std::string &folder, const std::string &name) : path_(folder + "/" + name), name_(name) {
    fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    thread_ = std::thread(&PictureWatch::run, this);
  }
  ~PictureWatch() {
    stop();
    close(fd_);
  }
  void stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::vector<Picture> pictures;

 private:
  void run() {
    int utterance = 1;
    size_t lastFrames = 0;
    bool lastFinal = false;
    alignas(struct inotify_event) char buffer[4096];
    while (!stopping_) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) {
        usleep(1000);
        continue;
      }
      const double at = monotonic();
      bool ours = false;
      for (ssize_t i = 0; i < n;) {
        const struct inotify_event *event = reinterpret_cast<const struct inotify_event *>(buffer + i);
        if (event->len > 0 && name_ == event->name) ours = true;
        i += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      }
      if (!ours) continue;
      const std::string bytes = readFile(path_);
      const size_t record = 1 + kPhoneCount;
      if (bytes.size() < record || bytes.size() % record != 0) continue;
      const bool final = (static_cast<unsigned char>(bytes[bytes.size() - record]) & 0x80) != 0;
      const size_t frames = bytes.size() / record;
      // A new utterance after a final picture, or (a final one missed) a
      // partial picture shorter than the one before.
      if (!pictures.empty() && (lastFinal || (!final && frames < lastFrames))) utterance++;
      pictures.push_back(Picture{at, utterance, final, bestOf(bytes)});
      lastFrames = frames;
      lastFinal = final;
    }
  }

  std::string path_, name_;
  int fd_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace
#endif

void pipelineFigures(const std::vector<short> &samples, const std::string &audioPath, int runs,
                     const std::string &folder) {
#ifdef LIVEDECODE_BENCH_PIXELS
  printf(
      "speech to pixels as people run it: livedecode -pace -lna_file | hypdisplay, lnascope -watch at its default "
      "size, %.1f s of audio, %d runs\n",
      static_cast<double>(samples.size()) / kSampleRate, runs);
  fflush(stdout);
  const std::map<int, long long> starts = utteranceStarts(samples);
  const std::string name = "pipeline.lna", lna = folder + "/" + name;
  std::vector<std::string> programs = {LIVEDECODE_PROGRAM};
  if (const char *other = getenv("LIVEDECODE_BENCH_OTHER")) programs.push_back(other);
  std::vector<FrameDelays> all(programs.size());
  for (int run = 0; run < runs; run++)
    for (size_t p = 0; p < programs.size(); p++) {
      unlink(lna.c_str());
      PixelWatch watch;
      if (!watch.start(LNASCOPE_PROGRAM, LIVEDECODE_PHONE_LIST, lna, nullptr)) return;
      const double loadBefore = loadAverage();
      PictureWatch pictures(folder, name);
      // Close-on-exec: each child keeps only the ends it is given, so that
      // every reader sees its writer's end.
      // The stream's first bytes mark the start of the paced audio.
      const double start = pipeIntoHypdisplay({programs[p], "-pace", "-lna_file", lna, audioPath});
      usleep(500000);  // the last picture's pixels
      pictures.stop();
      watch.stop();
      PacedFigures figures;
      figures.start = start;
      figures.utteranceStart = starts;
      figures.pictures = pictures.pictures;
      printf("run %d, %s (load average %.1f before, %.1f after):\n", run + 1, programs[p].c_str(), loadBefore,
             loadAverage());
      const FrameDelays delays = partialFigures(figures, &watch.changes());
      all[p].toPartial.insert(all[p].toPartial.end(), delays.toPartial.begin(), delays.toPartial.end());
      all[p].toPicture.insert(all[p].toPicture.end(), delays.toPicture.begin(), delays.toPicture.end());
      all[p].toPixels.insert(all[p].toPixels.end(), delays.toPixels.begin(), delays.toPixels.end());
      fflush(stdout);
    }
  unlink(lna.c_str());
  for (size_t p = 0; p < programs.size(); p++) {
    printf("all runs together, %s:\n", programs[p].c_str());
    printDelays("a frame's audio to its first partial picture", all[p].toPartial, "frames");
    printDelays("a frame's audio to its first picture", all[p].toPicture, "frames");
    printDelays("a frame's audio to its pixels", all[p].toPixels, "frames");
  }
#else
  (void)samples;
  (void)audioPath;
  (void)runs;
  (void)folder;
  printf("speech to pixels: not built (lnascope or the X shared-memory extension's library is missing)\n");
#endif
}
