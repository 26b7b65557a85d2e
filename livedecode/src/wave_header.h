// The first bytes of an audio input: a WAV header whose format must be 16 kHz
// mono 16-bit integer samples, a file of another kind that can be named, or
// headerless samples.  Pure parsing over a byte source, so that any input can
// be tried on it.
#ifndef LIVEDECODE_WAVE_HEADER_H
#define LIVEDECODE_WAVE_HEADER_H

#include <stddef.h>

#include <string>

// Reads up to count bytes into buffer; fewer only at the end of the input.
typedef size_t (*ReadBytes)(void *context, char *buffer, size_t count);

struct AudioHeader {
  int accepted = 0;            // 16 kHz mono 16-bit samples follow
  int cutShort = 0;            // the input ended inside its WAV header
  std::string holds;           // when not accepted: what the input holds
  std::string pending;         // sample bytes already read (headerless input)
  long long sampleBytes = -1;  // the WAV data size; -1: up to the end of the input
};

// Reads the header, if any, leaving the source at the first sample byte
// after pending.  regularFile tells whether a WAV data size of 0 is to be
// believed (a writer that streams into a pipe cannot know the size and
// writes 0 or the largest value).
AudioHeader readAudioHeader(ReadBytes read, void *context, int regularFile);

#endif
