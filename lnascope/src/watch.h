// -watch: the plot follows the LNA file (and the word file, when there is
// one) as a recogniser rewrites it.
//
// The kernel reports changes in the files' folders (inotify) on a descriptor
// that the toolkit's event loop waits on beside the X connection, so an idle
// viewer does no work at all.  A change is a file written and closed, or
// another file renamed over it; each change redraws the plot once.
#ifndef LNASCOPE_WATCH_H
#define LNASCOPE_WATCH_H

// Starts watching the folders of lnaFile and wordFile for changes to those
// files, as an input source of appCon.  Ends the program (status 255) with a message when
// the folder cannot be watched.
void watchLnaFile();

// Stops watching (for a viewer that is torn down without ending the process).
void stopWatchingLnaFile();

#endif
