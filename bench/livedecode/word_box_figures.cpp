// A word's end to its final box in the viewer, as people run it:
// livedecode -pace as its own process with -lna_file and -word_file, its
// stream piped into hypdisplay, and lnascope -watch -utterance last
// -word_file at its default window size on a virtual display.  For each
// final word of the recordings: the time from the moment its last frame's
// audio was fed (the paced audio's clock, which starts with the stream's
// first bytes, relayed by the benchmark) to the first read of the word
// strip's pixels that shows the word's box filled grey under the word's
// columns while the title names its utterance as final (a partial word is
// only outlined, so a grey fill there is the final box).
//
// Which words are final and where their utterances begin come from one
// unpaced run of the program with -word_all (beside -lna_all, which it
// needs) on the same audio beforehand: the word recogniser decides the same
// on the same chunks, and the timed runs write only what people's do.  A
// word's columns follow the frames that the title says are shown (the live
// view keeps a fixed scale of 5 s and moves on by half a width past the
// right edge, so the first words of a long utterance are out of view when
// it ends; they are counted apart) and the viewer's frame -> column rule,
// written out again here.  Every final word waits for its utterance's end,
// so the figure is given also for each utterance's last word alone.
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio_input.h"
#include "bench_common.h"
#include "live_figures.h"
#include "paced_run.h"
#include "phone_set.h"
#ifdef LIVEDECODE_BENCH_PIXELS
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include "pixel_watch.h"

namespace {

// The viewer's geometry that the columns depend on.
constexpr int kStripHeight = 48;        // three rows of 16 pixels: two of boxes, one of second marks
constexpr int kBoxRows = 32;            // the two rows of boxes
constexpr int kLiveScale = 5 * 100;     // frames across the plot in the live view (5 s of 10 ms frames)
constexpr long kReadEveryNs = 4000000;  // as the whole-window reading: 4 ms

// The five greys of final boxes (gray90 .. gray50).
bool finalGrey(unsigned long pixel) {
  const unsigned r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
  if (r != g || g != b) return false;
  return r == 229 || r == 204 || r == 179 || r == 153 || r == 127;
}

// The viewer's band rule: where frame f of `count` starts in `width` pixels.
int bandStart(int f, int count, int width) {
  if (count <= 0) return 0;
  const float step = static_cast<float>(width - 1) / static_cast<float>(count);
  const int start = static_cast<int>(floor(step * static_cast<float>(f) + 0.5));
  return std::max(0, std::min(start, width > 1 ? width - 1 : 0));
}

struct FinalWord {
  int utterance;        // in the stream, from 1
  int first, last;      // frames of the utterance
  double startSeconds;  // where the utterance's first frame begins in the audio
  bool lastOfUtterance;
  std::string text;
};

// The final words of a -word_all file.
std::vector<FinalWord> finalWords(const std::string &ctm) {
  std::vector<FinalWord> words;
  std::istringstream in(ctm);
  std::string line;
  int utterance = 0;
  double start = 0;
  while (std::getline(in, line)) {
    if (line.rfind(";; utterance ", 0) == 0) {
      char state[16] = {};
      if (sscanf(line.c_str(), ";; utterance %d %15s from %lf", &utterance, state, &start) != 3) utterance = 0;
      continue;
    }
    std::istringstream fields(line);
    std::string file, channel, text;
    double begin = 0, duration = 0;
    if (utterance <= 0 || !(fields >> file >> channel >> begin >> duration >> text)) continue;
    const int first = static_cast<int>(lround(begin * 100));
    const int last = first + std::max(1, static_cast<int>(lround(duration * 100))) - 1;
    if (!words.empty() && words.back().utterance == utterance) words.back().lastOfUtterance = false;
    words.push_back(FinalWord{utterance, first, last, start, true, text});
  }
  return words;
}

// The viewer's word strip: a child of its window as wide as the plot and
// as high as the strip (the widest such).
Window findStrip(Display *display, Window parent) {
  Window root, up, *children = nullptr, best = 0;
  unsigned count = 0;
  int bestWidth = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
  for (unsigned i = 0; i < count; i++) {
    XWindowAttributes a;
    if (XGetWindowAttributes(display, children[i], &a) && a.height == kStripHeight && a.width > bestWidth &&
        a.map_state == IsViewable) {
      best = children[i];
      bestWidth = a.width;
    }
    const Window inner = findStrip(display, children[i]);
    if (inner != 0 && XGetWindowAttributes(display, inner, &a) && a.width > bestWidth) {
      best = inner;
      bestWidth = a.width;
    }
  }
  if (children != nullptr) XFree(children);
  return best;
}

// One state of the strip: from when, the title's stream utterance and
// whether it is final, the frames shown (the title's "frames A-B"), and
// which columns show a final grey in the boxes' rows.
struct StripState {
  double at;
  int utterance;
  bool final;
  int first, count;
  std::vector<bool> grey;
};

// Reads the strip and the title every 4 ms, keeping each change.
class StripWatch {
 public:
  bool start(const std::string &displayName, Window top) {
    display_ = XOpenDisplay(displayName.c_str());
    if (display_ == nullptr || !XShmQueryExtension(display_)) {
      fprintf(stderr, "no shared-memory images on %s\n", displayName.c_str());
      return false;
    }
    top_ = top;
    strip_ = findStrip(display_, top);
    if (strip_ == 0) {
      fprintf(stderr, "the viewer has no word strip\n");
      return false;
    }
    XWindowAttributes a;
    XGetWindowAttributes(display_, strip_, &a);
    width_ = a.width;
    image_ = XShmCreateImage(display_, a.visual, static_cast<unsigned>(a.depth), ZPixmap, nullptr, &segment_,
                             static_cast<unsigned>(a.width), static_cast<unsigned>(a.height));
    segment_.shmid =
        shmget(IPC_PRIVATE, static_cast<size_t>(image_->bytes_per_line) * image_->height, IPC_CREAT | 0600);
    segment_.shmaddr = image_->data = static_cast<char *>(shmat(segment_.shmid, nullptr, 0));
    segment_.readOnly = False;
    XShmAttach(display_, &segment_);
    XSync(display_, False);
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    thread_ = std::thread(&StripWatch::run, this);
    return true;
  }
  void stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (image_ != nullptr) {
      XShmDetach(display_, &segment_);
      XDestroyImage(image_);
      shmdt(segment_.shmaddr);
      image_ = nullptr;
    }
    if (display_ != nullptr) XCloseDisplay(display_);
    display_ = nullptr;
  }
  ~StripWatch() { stop(); }
  int width() const { return width_; }
  std::vector<StripState> states;
  long reads = 0;

 private:
  void run() {
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (!stopping_) {
      bench::sleepToNextTick(&next, kReadEveryNs);
      // The title first: the viewer sets it right after drawing, in the
      // same batch of requests, so once it names an utterance as final the
      // image read after it holds that utterance's boxes (a read that
      // falls between the two waits one read, 4 ms, for the title).
      StripState s{0, 0, false, 0, 0, std::vector<bool>(static_cast<size_t>(width_), false)};
      char *title = nullptr;
      if (XFetchName(display_, top_, &title) && title != nullptr) {
        const char *frames = strstr(title, ", frames ");
        int from = 0, to = 0;
        if (frames != nullptr && sscanf(frames, ", frames %d-%d", &from, &to) == 2 && from >= 1 && to >= from) {
          s.first = from - 1;
          s.count = to - from + 1;
        }
        const char *stream = strstr(title, ", stream utterance ");
        char state[16] = {};
        if (stream != nullptr && sscanf(stream, ", stream utterance %d, %15s", &s.utterance, state) == 2)
          s.final = strcmp(state, "final") == 0;
        XFree(title);
      }
      if (!XShmGetImage(display_, strip_, image_, 0, 0, AllPlanes)) break;
      s.at = monotonic();
      reads++;
      for (int x = 0; x < width_; x++)
        for (int y = 0; y < kBoxRows && !s.grey[static_cast<size_t>(x)]; y++)
          if (finalGrey(XGetPixel(image_, x, y))) s.grey[static_cast<size_t>(x)] = true;
      if (states.empty() || states.back().utterance != s.utterance || states.back().final != s.final ||
          states.back().first != s.first || states.back().count != s.count || states.back().grey != s.grey)
        states.push_back(std::move(s));
    }
  }

  Display *display_ = nullptr;
  Window top_ = 0, strip_ = 0;
  int width_ = 0;
  XImage *image_ = nullptr;
  XShmSegmentInfo segment_ = {};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// What a run's strip showed of the final words.
struct WordDelays {
  std::vector<double> all, last;  // a word's end to its final box; each utterance's last word alone
  int outOfView = 0;              // words of a long utterance that the live view had moved past before it was final
  int missed = 0;                 // words in view that never showed a final box
};

WordDelays wordDelays(const std::vector<FinalWord> &words, const std::vector<StripState> &states, int width,
                      double start) {
  WordDelays d;
  for (const FinalWord &w : words) {
    const double heard =
        start + w.startSeconds +
        static_cast<double>(static_cast<long long>(w.last) * kFrameSamples + kWindowSamples) / kSampleRate;
    bool seen = false, inView = false;
    for (const StripState &s : states) {
      if (s.utterance != w.utterance || !s.final) continue;
      const int from = std::max(w.first, s.first), to = std::min(w.last, s.first + s.count - 1);
      if (from > to) continue;  // not among the frames shown
      inView = true;
      const int x0 = bandStart(from - s.first, kLiveScale, width), x1 = bandStart(to - s.first + 1, kLiveScale, width);
      // the fill leaves the boundary columns white when it can
      const int left = x1 - x0 >= 2 ? x0 + 1 : x0, right = x1 - x0 >= 2 ? x1 - 1 : x0;
      for (int x = left; x <= right && !seen; x++) seen = s.grey[static_cast<size_t>(x)];
      if (seen) {
        d.all.push_back(s.at - heard);
        if (w.lastOfUtterance) d.last.push_back(s.at - heard);
        break;
      }
    }
    if (!inView)
      d.outOfView++;
    else if (!seen)
      d.missed++;
  }
  return d;
}

void printWordDelays(const WordDelays &d) {
  printDelays("a word's end to its final box", d.all, "words");
  printDelays("the same, each utterance's last word", d.last, "words");
  if (d.outOfView > 0)
    printf("  %d final words not in view when final (the live view had moved on past them)\n", d.outOfView);
  if (d.missed > 0) printf("  %d final words in view never seen as final boxes\n", d.missed);
}

}  // namespace

#endif

void wordBoxFigures(const std::vector<short> &samples, const std::string &audioPath, int runs,
                    const std::string &folder) {
#ifdef LIVEDECODE_BENCH_PIXELS
  printf(
      "a word's end to its final box as people run it: livedecode -pace -lna_file -word_file | hypdisplay, "
      "lnascope -watch -utterance last -word_file at its default size, %.1f s of audio, %d runs\n",
      static_cast<double>(samples.size()) / kSampleRate, runs);
  fflush(stdout);
  const std::string allLna = folder + "/words-all.lna", allWords = folder + "/words-all.ctm";
  {
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t reference =
        spawn({LIVEDECODE_PROGRAM, "-lna_all", allLna, "-word_all", allWords, audioPath}, -1, devNull);
    close(devNull);
    int status = 0;
    waitpid(reference, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      printf("  the reference run of livedecode failed\n");
      return;
    }
  }
  const std::vector<FinalWord> words = finalWords(readFile(allWords));
  unlink(allLna.c_str());
  unlink(allWords.c_str());
  printf("  %zu final words\n", words.size());

  const std::string lnaName = "words.lna", lna = folder + "/" + lnaName, ctm = folder + "/words.ctm";
  WordDelays together;
  for (int run = 0; run < runs; run++) {
    unlink(lna.c_str());
    unlink(ctm.c_str());
    PixelWatch viewer;
    if (!viewer.start(LNASCOPE_PROGRAM, LIVEDECODE_PHONE_LIST, lna, nullptr, {"-word_file", ctm}, false)) return;
    StripWatch strip;
    if (!strip.start(viewer.display(), viewer.window())) return;
    const double loadBefore = loadAverage();
    // The stream's first bytes mark the start of the paced audio.
    const double start =
        pipeIntoHypdisplay({LIVEDECODE_PROGRAM, "-pace", "-lna_file", lna, "-word_file", ctm, audioPath});
    usleep(500000);  // the last utterance's boxes
    strip.stop();
    viewer.stop();
    const WordDelays d = wordDelays(words, strip.states, strip.width(), start);
    printf("run %d (load average %.1f before, %.1f after), strip %d px wide, read %ld times, %zu changes:\n", run + 1,
           loadBefore, loadAverage(), strip.width(), strip.reads, strip.states.size());
    printWordDelays(d);
    together.all.insert(together.all.end(), d.all.begin(), d.all.end());
    together.last.insert(together.last.end(), d.last.begin(), d.last.end());
    together.outOfView += d.outOfView;
    together.missed += d.missed;
    fflush(stdout);
  }
  unlink(lna.c_str());
  unlink(ctm.c_str());
  printf("all runs together:\n");
  printWordDelays(together);
#else
  (void)samples;
  (void)audioPath;
  (void)runs;
  (void)folder;
  printf("a word's end to its final box: not built (lnascope or the X shared-memory extension's library is missing)\n");
#endif
}
