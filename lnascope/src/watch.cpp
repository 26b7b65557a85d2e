// Watching the LNA file.  Watching the folder rather than the file itself is
// what catches a rename over the file: the watched name then belongs to a
// new file, and a watch on the old one would hear nothing more.
#include "watch.h"

#include <X11/Intrinsic.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <string>

#include "lna_reader.h"
#include "plot.h"
#include "viewer.h"
#include "viewer_exit.h"

namespace {

int changes = -1;  // the inotify descriptor
XtInputId changesInput = 0;

// A file watched through its folder: the LNA file, and the word file when
// there is one.
struct Watched {
  int folderWatch = -1;  // the watch descriptor of its folder
  std::string folder;
  std::string name;  // the file's name within its folder
};
Watched lna, words;

// What happens to the file: written and closed in place, or a file moved
// (renamed) onto its name.
const uint32_t changeEvents = IN_CLOSE_WRITE | IN_MOVED_TO;

bool names(const Watched &w, const inotify_event *event) {
  return w.folderWatch == event->wd && event->len > 0 && w.name == event->name;
}

// Reads every event there is.  All the changes that arrived together (the
// events of one replacement, several replacements in a burst, the LNA file
// and the word file replaced one after the other) make one redraw; changes
// to other files of the folders make none.  A full event queue has lost
// events, so it counts as a change.  When a folder itself goes, so does its
// watch: that is said, and the viewer goes on without it.
void folderChanged(XtPointer, int *fd, XtInputId *) {
  alignas(inotify_event) char buffer[4096];
  bool lnaChangedHere = false, wordsChanged = false;
  for (;;) {
    ssize_t got = read(*fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // EAGAIN: nothing more for now
    for (ssize_t at = 0; at < got;) {
      const inotify_event *event = reinterpret_cast<const inotify_event *>(buffer + at);
      if ((event->mask & IN_Q_OVERFLOW) != 0 || names(lna, event)) lnaChangedHere = true;
      if (names(words, event)) wordsChanged = true;
      if ((event->mask & IN_IGNORED) != 0) {
        if (event->wd == lna.folderWatch) {
          fprintf(stderr, "Warning: the folder %s is gone: %s is no longer watched\n", lna.folder.c_str(), lnaFile);
        }
        if (event->wd == words.folderWatch && words.folderWatch != lna.folderWatch) {
          fprintf(stderr, "Warning: the folder %s is gone: %s is no longer watched\n", words.folder.c_str(), wordFile);
        }
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  if (lnaChangedHere) lnaChanged();
  if (lnaChangedHere || wordsChanged) getLnaData();
}

void watchFile(const char *path, Watched &w) {
  std::string whole = path;
  size_t slash = whole.rfind('/');
  w.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : whole.substr(0, slash);
  w.name = slash == std::string::npos ? whole : whole.substr(slash + 1);
  // a second watch on the same folder gives the same descriptor
  w.folderWatch = inotify_add_watch(changes, w.folder.c_str(), changeEvents);
  if (w.folderWatch < 0) {
    fprintf(stderr, "Can't watch %s: %s\n", w.folder.c_str(), strerror(errno));
    viewerExit(failStatus);
  }
}

}  // namespace

void watchLnaFile() {
  changes = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (changes < 0) {
    fprintf(stderr, "Can't watch %s: %s\n", lnaFile, strerror(errno));
    viewerExit(failStatus);
  }
  watchFile(lnaFile, lna);
  words = Watched();
  if (wordFile != nullptr) watchFile(wordFile, words);
  changesInput = XtAppAddInput(appCon, changes, reinterpret_cast<XtPointer>(XtInputReadMask), folderChanged, nullptr);
}

void stopWatchingLnaFile() {
  if (changes < 0) return;
  XtRemoveInput(changesInput);
  close(changes);
  changes = -1;
}
