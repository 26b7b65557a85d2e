// Start-up pieces of lnascope that read the command line: the usage text, the
// removal of consumed arguments, and procComLine, which also loads the
// phone-name list and allocates the frame store.
#ifndef LNASCOPE_COMMAND_LINE_H
#define LNASCOPE_COMMAND_LINE_H

// The phone-name list used when -ortho_file is not given: the installed copy
// of the list that comes with the program (fixed when the program is built).
extern const char *const defaultOrthoFile;

// Writes the usage text to standard error, one line per option, showing the
// defaults (never the values given on the command line).
void printUsage(const char *progName);

// Removes argv[index]: *argc falls by one and the entries after index move
// down one place.  The slot at the new *argc keeps its old pointer.
void updateArgs(int *argc, char **argv, int index);

// Sets the option defaults, then consumes the viewer's options from argv
// (from the last argument to the first, so the leftmost of a repeated option
// wins), leaving anything it does not know in place.  Then reads numPhones
// names from the phone-name list into phones and allocates the frame store
// lnaArray.  Ends the program on -h (status 1), on a value option with no
// value left, a bad -num_phones or -utterance, or a phone-name list that is
// not a regular file or cannot be read (status 255).
void procComLine(int *argc, char **argv);

#endif
