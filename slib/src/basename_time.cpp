// The last component of a path, and the current local time as text.

#include <string.h>
#include <time.h>

#include "slib.h"

char *Sbasename(const char *path) {
  const char *slash = strrchr(path, '/');
  return const_cast<char *>(slash != nullptr ? slash + 1 : path);
}

// Overwritten by every call; the caller copies what it keeps.
static char timeText[MAXSTRTIMELEN];

char *Sstrtime(const char *format) {
  if (format == nullptr) format = "%c";
  const time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  // strftime returns 0 both when the text does not fit and when it is empty;
  // an empty format expands to nothing and fits.
  if (strftime(timeText, sizeof timeText, format, &local) == 0 && format[0] != '\0') {
    timeText[0] = '\0';
    Spanic("Sstrtime: internal error: MAXSTRTIMELEN too small\n");
  }
  return timeText;
}
