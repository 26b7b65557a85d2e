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
  int headerless = 0;          // accepted with no header: every byte is a sample byte
  int cutShort = 0;            // the input ended inside its WAV header
  int soxCannotRead = 0;       // refused audio that sox does not read (AAC, MP4): ffmpeg converts it
  std::string holds;           // when not accepted: what the input holds
  std::string pending;         // sample bytes already read (headerless input)
  long long sampleBytes = -1;  // the WAV data size; -1: up to the end of the input
};

// Reads the header, if any, leaving the source at the first sample byte
// after pending.  A WAV data size of 0 or 0xFFFFFFFF means "up to the end":
// a writer that streams cannot know the size and writes one of them.
AudioHeader readAudioHeader(ReadBytes read, void *context);

// The bytes that decide whether an input beginning with start is audio of
// another kind: start.size(), or more when start begins like an MPEG or
// ADTS frame, whose kind is told from samples only by a second frame
// header where the first frame's length says.  At most 8199.
size_t bytesToTellAudio(const std::string &start);

// What an input holds, by its first bytes (as many as bytesToTellAudio
// asks for, or fewer at its end), when they are audio that is not WAV and
// cannot be headerless samples: "FLAC audio", "MP3 audio" ...; null
// otherwise.  soxCannotRead, when not null, is set to 1 for the kinds that
// sox does not read.
const char *otherAudioKind(const std::string &start, int *soxCannotRead = nullptr);

#endif
