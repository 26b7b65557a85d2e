// The command line, parsed in the library's house style (Sgetargs): options
// first, then the audio files; none means standard input.
#ifndef LIVEDECODE_COMMAND_LINE_H
#define LIVEDECODE_COMMAND_LINE_H

struct Options {
  int chunkMs = 20;          // audio per decoding step and stream line
  int pace = 0;              // feed the input at real time
  char *lnaFile = nullptr;   // replaced after each utterance
  char *lnaAll = nullptr;    // every utterance appended
  char *wordFile = nullptr;  // the words of each picture of lnaFile
  char *wordAll = nullptr;   // the words of each utterance of lnaAll
  int lnaEvery = 200;        // ms of audio between partial pictures in lnaFile; 0: none
  int printPhones = 0;       // write the phone list and exit
  char *hmm;                 // the models; defaults: the installed en-us model
  char *lm;
  char *dict;
  char *phoneLm;
  char *decoderOptions = nullptr;  // further word-decoder settings
  int verbose = 0;                 // the library's log on standard error
  int firstFile = 0;               // argv index of the first audio file
};

// Fills options from the command line; answers -h and -help, and ends the
// program on any error.
void parseCommandLine(int argc, char **argv, Options *options);

// The value of a number option: text must be digits alone, making a whole
// number from smallest to largest; anything else ends the program with a
// message naming the option and status 1.
int wholeNumberOption(const char *option, const char *text, int smallest, int largest);

#endif
