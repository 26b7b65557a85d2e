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

namespace {

int changes = -1;  // the inotify descriptor
XtInputId changesInput = 0;
std::string watchedFolder;
std::string watchedName;  // the file's name within its folder

// What happens to the file: written and closed in place, or a file moved
// (renamed) onto its name.
const uint32_t changeEvents = IN_CLOSE_WRITE | IN_MOVED_TO;

// Reads every event there is.  All the changes that arrived together (the
// events of one replacement, several replacements in a burst) make one
// redraw; changes to other files of the folder make none.  A full event
// queue has lost events, so it counts as a change.  When the folder itself
// goes, so does the watch: that is said, and the viewer goes on unwatching.
void folderChanged(XtPointer, int *fd, XtInputId *) {
  alignas(inotify_event) char buffer[4096];
  bool changed = false;
  for (;;) {
    ssize_t got = read(*fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // EAGAIN: nothing more for now
    for (ssize_t at = 0; at < got;) {
      const inotify_event *event = reinterpret_cast<const inotify_event *>(buffer + at);
      if ((event->mask & IN_Q_OVERFLOW) != 0 || (event->len > 0 && watchedName == event->name)) changed = true;
      if ((event->mask & IN_IGNORED) != 0) {
        fprintf(stderr, "Warning: the folder %s is gone: %s is no longer watched\n", watchedFolder.c_str(), lnaFile);
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  if (changed) {
    lnaChanged();
    getLnaData();
  }
}

}  // namespace

void watchLnaFile() {
  std::string path = lnaFile;
  size_t slash = path.rfind('/');
  std::string &folder = watchedFolder;
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  watchedName = slash == std::string::npos ? path : path.substr(slash + 1);

  changes = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (changes < 0 || inotify_add_watch(changes, folder.c_str(), changeEvents) < 0) {
    fprintf(stderr, "Can't watch %s: %s\n", folder.c_str(), strerror(errno));
    exit(failStatus);
  }
  changesInput = XtAppAddInput(appCon, changes, reinterpret_cast<XtPointer>(XtInputReadMask), folderChanged, nullptr);
}

void stopWatchingLnaFile() {
  if (changes < 0) return;
  XtRemoveInput(changesInput);
  close(changes);
  changes = -1;
}
