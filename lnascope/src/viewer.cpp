// Where each piece of the viewer's state lives; viewer.h says who sets what.
// The values here are those before procComLine runs; procComLine sets the
// option defaults itself.
#include "viewer.h"

XtAppContext appCon = nullptr;
Widget topLevel = nullptr;

int numPhones = 54;
char **phones = nullptr;
const char *lnaFile = "tmp.lna";
unsigned char **lnaArray = nullptr;

int logDomain = 0;
int drawSeg = 0;
int colour = 0;
int warn = 0;

int utterance = 1;
int watching = 0;
int frameMs = 10;
const char *snapshotPath = nullptr;

const char *wordFile = nullptr;
int wordBounds = 0;
int plotSeconds = defaultPlotSeconds;
int plotSecondsGiven = 0;

const char *nameFontName = nullptr;
const char *snapshotFileName = nullptr;

FrameView frameView;
FrameRange shownRange;
int shownScale = 0;
int shownTotal = 0;
int picturesDrawn = 0;

Widget dataLabel = nullptr;
Widget data = nullptr;
Widget readout = nullptr;
Widget wordStrip = nullptr;

void (*afterRedraw)() = nullptr;
