// The program's audio: files named on the command line, or standard input.
// Each must hold 16 kHz mono 16-bit little-endian samples, either as a WAV
// file (its header checked) or headerless.  Anything else ends the program
// with a message that names the input, says what it holds and how to convert
// it, before anything is written to standard output.
#ifndef LIVEDECODE_AUDIO_INPUT_H
#define LIVEDECODE_AUDIO_INPUT_H

#include <string>

constexpr int kSampleRate = 16000;

struct AudioSource {
  std::string name;  // the input as messages name it
  int fd = -1;       // read with waits that a stop signal ends
  bool isStandardInput = false;
  long long bytesLeft = -1;  // sample bytes still to come; -1: up to the end of the input
  std::string pending;       // sample bytes already read while the header was looked at
  bool ended = false;        // the end of the input (or a stop signal) was met
};

// Opens path ("-" for standard input) and reads its header, if any, so that
// the next byte is the first sample.  Every problem is fatal.
void openAudio(const char *path, AudioSource *source);

// Reads up to count samples into samples; fewer only at the end of the input
// or when a stop signal arrives (see stop_signals.h).  0: nothing is left.
// An odd byte at the very end is not a sample and is dropped.
int readSamples(AudioSource *source, short *samples, int count);

// Closes the input (standard input stays open).
void closeAudio(AudioSource *source);

#endif
