// The command line, the phone-name list and the frame store: everything that
// lnascope fixes before its window exists.
#include "command_line.h"

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "phone_count_fit.h"
#include "regular_file.h"
#include "viewer.h"
#include "viewer_exit.h"

const char *const defaultOrthoFile = LNASCOPE_DEFAULT_ORTHO_FILE;

namespace {

const int defaultNumPhones = 54;
const char *const defaultLnaFile = "tmp.lna";
const int defaultUtterance = 1;
const int defaultFrameMs = 10;
const int maxFrameMs = 1000;

// Every allocation of start-up goes through here: without memory the viewer
// cannot start, so it says what it could not allocate and stops.
void *allocate(size_t size, const char *what) {
  void *block = malloc(size);
  if (block == nullptr) {
    fprintf(stderr, "Out of memory: cannot allocate %s\n", what);
    viewerExit(failStatus);
  }
  return block;
}

// A value option takes the next argument.  When there is none (the option is
// the last argument, or the arguments after it were all options already
// consumed) the command line is incomplete: the usage text says what is
// expected.
char *takeValue(int *argc, char **argv, int i) {
  if (i + 1 >= *argc) {
    printUsage(argv[0]);
    viewerExit(failStatus);
  }
  char *value = argv[i + 1];
  updateArgs(argc, argv, i + 1);
  updateArgs(argc, argv, i);
  return value;
}

void takeFlag(int *argc, char **argv, int i, int *flag) {
  *flag = 1;
  updateArgs(argc, argv, i);
}

// The whole argument must be the number: "12abc" and "" are refused like
// "abc".  False when it is not a number from min to max.
bool parseNumber(const char *text, long min, long max, int *value) {
  char *end = nullptr;
  errno = 0;
  long number = strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno == ERANGE || number < min || number > max) return false;
  *value = static_cast<int>(number);
  return true;
}

// The window gives every phone row at least one pixel of a plot at most 400
// pixels high, so only 1 to 400 phones can be shown.
int parseNumPhones(const char *text) {
  int value = 0;
  if (!parseNumber(text, minNumPhones, maxNumPhones, &value)) {
    fprintf(stderr, "-num_phones must be a number from %d to %d, not \"%s\"\n", minNumPhones, maxNumPhones, text);
    viewerExit(failStatus);
  }
  return value;
}

// Utterances are counted from 1; "last" is the file's last one.
int parseUtterance(const char *text) {
  int value = 0;
  if (strcmp(text, "last") == 0) return lastUtterance;
  if (!parseNumber(text, 1, INT_MAX, &value)) {
    fprintf(stderr, "-utterance must be a whole number from 1 or last, not \"%s\"\n", text);
    viewerExit(failStatus);
  }
  return value;
}

int parseFrameMs(const char *text) {
  int value = 0;
  if (!parseNumber(text, 1, maxFrameMs, &value)) {
    fprintf(stderr, "-frame_ms must be a whole number from 1 to %d, not \"%s\"\n", maxFrameMs, text);
    viewerExit(failStatus);
  }
  return value;
}

int parsePlotSeconds(const char *text) {
  int value = 0;
  if (!parseNumber(text, 1, maxPlotSeconds, &value)) {
    fprintf(stderr, "-seconds must be a whole number from 1 to %d, not \"%s\"\n", maxPlotSeconds, text);
    viewerExit(failStatus);
  }
  return value;
}

char *copyName(const char *name) {
  size_t length = strlen(name);
  char *copy = static_cast<char *>(allocate(length + 1, "the phone names"));
  memcpy(copy, name, length + 1);
  return copy;
}

// Reads the next whitespace-delimited name into name (phoneNameSize bytes).
// A longer token is one name all the same: its first phoneNameSize - 1
// characters are kept and the rest of it is skipped, so the names after it
// keep their rows.  Returns 0 at the end of the list, -1 when the name was
// cut, 1 otherwise.
int readName(FILE *list, char *name) {
  static_assert(phoneNameSize == 256, "the scanf width below is phoneNameSize - 1");
  if (fscanf(list, "%255s", name) != 1) return 0;
  int c = getc(list);
  if (c == EOF || isspace(c)) return 1;
  while ((c = getc(list)) != EOF && !isspace(c)) {
  }
  return -1;
}

// phones[i] names the i-th probability byte of every frame.  Names after the
// first numPhones are ignored.  A list with fewer names leaves the remaining
// rows unnamed (empty strings), with a warning, so that every entry of phones
// is a valid string.
void readPhoneNames(const char *orthoFile) {
  phones = static_cast<char **>(allocate(sizeof *phones * numPhones, "the phone names"));
  const char *problem = nullptr;
  FILE *list = openRegularFile(orthoFile, &problem);
  if (list == nullptr) {
    fprintf(stderr, "%s: %s\n", orthoFile, problem);
    viewerExit(failStatus);
  }
  char name[phoneNameSize];
  int found = 0;
  while (found < numPhones) {
    int got = readName(list, name);
    if (got == 0) break;
    if (got < 0) {
      fprintf(stderr, "Warning: phone name %d in %s is longer than %d characters; only its first %d are kept\n",
              found + 1, orthoFile, phoneNameSize - 1, phoneNameSize - 1);
    }
    phones[found++] = copyName(name);
  }
  // The names after the first numPhones are only counted, for the warning
  // that the list has more.
  long names = found;
  if (found == numPhones) {
    while (readName(list, name) != 0) names++;
  }
  if (ferror(list)) {
    perror(orthoFile);
    viewerExit(failStatus);
  }
  fclose(list);
  fputs(listCountWarning(orthoFile, names, numPhones).c_str(), stderr);
  if (found < numPhones) {
    fprintf(stderr, "Warning: %s holds %d phone names, %d wanted; the other rows stay unnamed\n", orthoFile, found,
            numPhones);
  }
  for (int i = found; i < numPhones; i++) phones[i] = copyName("");
}

// maxFrames rows of numPhones bytes, allocated once; the LNA reader fills
// them from row 0 at every redraw.  The rows share one block.
void allocateFrameStore() {
  lnaArray = static_cast<unsigned char **>(allocate(sizeof *lnaArray * maxFrames, "the frame store"));
  size_t rowSize = static_cast<size_t>(numPhones);
  unsigned char *rows = static_cast<unsigned char *>(allocate(rowSize * maxFrames, "the frame store"));
  memset(rows, 0, rowSize * maxFrames);
  for (int f = 0; f < maxFrames; f++) lnaArray[f] = rows + rowSize * f;
}

}  // namespace

void printUsage(const char *progName) {
  if (progName == nullptr) progName = "lnascope";
  fprintf(stderr, "Usage: %s [X-options] [lna-options] [pre-options]\n", progName);
  fprintf(stderr, "\t-num_phones %d\n", defaultNumPhones);
  fprintf(stderr, "\t-ortho_file %s\n", defaultOrthoFile);
  fprintf(stderr, "\t-lna_file %s\n", defaultLnaFile);
  fprintf(stderr, "\t-log_lna\n");
  fprintf(stderr, "\t-draw_seg\n");
  fprintf(stderr, "\t-colour\n");
  fprintf(stderr, "\t-warn\n");
  fprintf(stderr, "\t-utterance %d|last\n", defaultUtterance);
  fprintf(stderr, "\t-watch\n");
  fprintf(stderr, "\t-frame_ms %d\n", defaultFrameMs);
  fprintf(stderr, "\t-snapshot FILE.png\n");
  fprintf(stderr, "\t-word_file FILE\n");
  fprintf(stderr, "\t-seconds %d\n", defaultPlotSeconds);
  fprintf(stderr, "\t-h\n");
}

void updateArgs(int *argc, char **argv, int index) {
  (*argc)--;
  for (int j = index; j < *argc; j++) argv[j] = argv[j + 1];
}

void procComLine(int *argc, char **argv) {
  const char *orthoFile = defaultOrthoFile;
  const char *numPhonesText = nullptr;  // checked once the leftmost -num_phones is known
  const char *utteranceText = nullptr;  // and the leftmost -utterance
  const char *frameMsText = nullptr;    // and -frame_ms
  const char *secondsText = nullptr;    // and -seconds
  numPhones = defaultNumPhones;
  lnaFile = defaultLnaFile;
  utterance = defaultUtterance;
  logDomain = drawSeg = colour = warn = watching = 0;
  frameMs = defaultFrameMs;
  snapshotPath = nullptr;
  wordFile = nullptr;
  plotSeconds = defaultPlotSeconds;
  plotSecondsGiven = 0;

  // Each comparison reads argv[i] afresh: after a removal the entry that has
  // moved into position i meets the options still to be compared.
  for (int i = *argc - 1; i >= 1; i--) {
    if (strcmp(argv[i], "-h") == 0) {
      printUsage(argv[0]);
      viewerExit(1);
    }
    if (strcmp(argv[i], "-num_phones") == 0) numPhonesText = takeValue(argc, argv, i);
    if (strcmp(argv[i], "-ortho_file") == 0) orthoFile = takeValue(argc, argv, i);
    if (strcmp(argv[i], "-lna_file") == 0) lnaFile = takeValue(argc, argv, i);
    if (strcmp(argv[i], "-log_lna") == 0) takeFlag(argc, argv, i, &logDomain);
    if (strcmp(argv[i], "-draw_seg") == 0) takeFlag(argc, argv, i, &drawSeg);
    if (strcmp(argv[i], "-colour") == 0) takeFlag(argc, argv, i, &colour);
    if (strcmp(argv[i], "-warn") == 0) takeFlag(argc, argv, i, &warn);
    if (strcmp(argv[i], "-utterance") == 0) utteranceText = takeValue(argc, argv, i);
    if (strcmp(argv[i], "-watch") == 0) takeFlag(argc, argv, i, &watching);
    if (strcmp(argv[i], "-frame_ms") == 0) frameMsText = takeValue(argc, argv, i);
    if (strcmp(argv[i], "-snapshot") == 0) snapshotPath = takeValue(argc, argv, i);
    if (strcmp(argv[i], "-word_file") == 0) wordFile = takeValue(argc, argv, i);
    if (strcmp(argv[i], "-seconds") == 0) secondsText = takeValue(argc, argv, i);
  }
  if (numPhonesText != nullptr) numPhones = parseNumPhones(numPhonesText);
  if (utteranceText != nullptr) utterance = parseUtterance(utteranceText);
  if (frameMsText != nullptr) frameMs = parseFrameMs(frameMsText);
  if (secondsText != nullptr) {
    plotSeconds = parsePlotSeconds(secondsText);
    plotSecondsGiven = 1;
  }

  readPhoneNames(orthoFile);
  allocateFrameStore();
}
