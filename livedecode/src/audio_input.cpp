#include "audio_input.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "slib.h"
#include "stop_signals.h"

namespace {

// The largest format chunk read whole; the extensible format needs 40 bytes.
constexpr unsigned kFormatBytesRead = 40;

// Reads up to count bytes, waiting as long as the input is open; fewer only
// at its end or on a stop signal.
size_t readBytes(AudioSource *source, char *buffer, size_t count) {
  size_t got = 0;
  while (got < count) {
    if (!waitReadable(source->fd)) break;
    const ssize_t n = read(source->fd, buffer + got, count - got);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      Sperror("%s", source->name.c_str());
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

unsigned littleEndian(const unsigned char *bytes, int count) {
  unsigned value = 0;
  for (int i = count - 1; i >= 0; i--) value = value << 8 | bytes[i];
  return value;
}

// The name that the conversion hint shows for the input.
const char *soxName(const AudioSource *source) {
  return source->isStandardInput ? "IN" : source->name.c_str();
}

[[noreturn]] void rejectInput(const AudioSource *source, const std::string &holds) {
  Spanic("%s: holds %s, not 16000 Hz mono 16-bit audio\n%s: convert it with: sox %s -r 16000 -c 1 -b 16 OUT.wav\n",
         source->name.c_str(), holds.c_str(), SlibCommandName, soxName(source));
}

// A header that ended early: fatal, unless a stop signal cut the reading
// short, in which case the input simply holds nothing.
int headerEnded(AudioSource *source) {
  if (stopRequested()) {
    source->ended = true;
    return 1;
  }
  rejectInput(source, "a WAV header that is cut short");
}

// Skips count bytes of the header.  Returns 0 when the input ends first.
int skipBytes(AudioSource *source, unsigned long long count) {
  char buffer[4096];
  while (count > 0) {
    const size_t want = count < sizeof buffer ? static_cast<size_t>(count) : sizeof buffer;
    if (readBytes(source, buffer, want) < want) return 0;
    count -= want;
  }
  return 1;
}

std::string describeFormat(unsigned tag, unsigned channels, unsigned rate, unsigned bits) {
  std::string encoding;
  switch (tag) {
    case 1:
      encoding = std::to_string(bits) + "-bit integer samples";
      break;
    case 3:
      encoding = std::to_string(bits) + "-bit float samples";
      break;
    case 6:
      encoding = "A-law samples";
      break;
    case 7:
      encoding = "mu-law samples";
      break;
    default:
      encoding = "samples in encoding " + std::to_string(tag);
      break;
  }
  return "WAV audio at " + std::to_string(rate) + " Hz, " + std::to_string(channels) +
         (channels == 1 ? " channel, " : " channels, ") + encoding;
}

// Checks a format chunk of size bytes, whose first bytes are in body.
void checkFormat(const AudioSource *source, const unsigned char *body, unsigned size) {
  if (size < 16) rejectInput(source, "a WAV header whose format chunk is too short");
  unsigned tag = littleEndian(body, 2);
  // The extensible format names the encoding in the first bytes of its
  // sub-format identifier.
  if (tag == 0xFFFE && size >= 26) tag = littleEndian(body + 24, 2);
  const unsigned channels = littleEndian(body + 2, 2);
  const unsigned rate = littleEndian(body + 4, 4);
  const unsigned bits = littleEndian(body + 14, 2);
  if (tag != 1 || channels != 1 || rate != kSampleRate || bits != 16)
    rejectInput(source, describeFormat(tag, channels, rate, bits));
}

// Reads the chunks of a WAV file after "RIFF", its size and "WAVE", up to
// the start of the samples.
void readWaveChunks(AudioSource *source) {
  int formatSeen = 0;
  for (;;) {
    unsigned char header[8];
    if (readBytes(source, reinterpret_cast<char *>(header), 8) < 8) {
      headerEnded(source);
      return;
    }
    const unsigned size = littleEndian(header + 4, 4);
    if (memcmp(header, "data", 4) == 0) {
      if (!formatSeen) rejectInput(source, "a WAV header without a format chunk before its samples");
      // A writer that streams into a pipe cannot know the size: it writes
      // the largest value, or 0, and the samples run to the end.
      struct stat status;
      const int regular = fstat(source->fd, &status) == 0 && S_ISREG(status.st_mode);
      source->bytesLeft = size == 0xFFFFFFFFu || (size == 0 && !regular) ? -1 : size;
      return;
    }
    const unsigned long long padded = size + (size & 1ull);
    if (memcmp(header, "fmt ", 4) == 0) {
      unsigned char body[kFormatBytesRead] = {};
      const unsigned kept = size < kFormatBytesRead ? size : kFormatBytesRead;
      if (readBytes(source, reinterpret_cast<char *>(body), kept) < kept || !skipBytes(source, padded - kept)) {
        headerEnded(source);
        return;
      }
      checkFormat(source, body, size);
      formatSeen = 1;
    } else if (!skipBytes(source, padded)) {
      headerEnded(source);
      return;
    }
  }
}

// What a file of another kind holds, by its first bytes; null for anything
// that can be headerless samples.
const char *otherKind(const std::string &start) {
  static const struct {
    const char *magic;
    const char *holds;
  } kinds[] = {{"fLaC", "FLAC audio"}, {"OggS", "Ogg audio"}, {"ID3", "MP3 audio"},
               {"FORM", "AIFF audio"}, {".snd", "AU audio"},  {"RIFX", "big-endian WAV audio"}};
  for (const auto &kind : kinds)
    if (start.compare(0, strlen(kind.magic), kind.magic) == 0) return kind.holds;
  return nullptr;
}

}  // namespace

void openAudio(const char *path, AudioSource *source) {
  *source = AudioSource();
  if (strcmp(path, "-") == 0) {
    source->name = "standard input";
    source->fd = 0;
    source->isStandardInput = true;
  } else {
    source->name = path;
    source->fd = open(path, O_RDONLY | O_CLOEXEC);
    if (source->fd < 0) Sperror("%s", path);
  }
  char start[12];
  const size_t got = readBytes(source, start, sizeof start);
  source->pending.assign(start, got);
  if (source->pending.compare(0, 4, "RIFF") != 0) {
    if (const char *holds = otherKind(source->pending)) rejectInput(source, holds);
    return;  // headerless samples, the bytes read so far included
  }
  if (got < sizeof start) {
    source->pending.clear();
    headerEnded(source);
    return;
  }
  if (memcmp(start + 8, "WAVE", 4) != 0) rejectInput(source, "a RIFF file that is not WAV audio");
  source->pending.clear();
  readWaveChunks(source);
}

int readSamples(AudioSource *source, short *samples, int count) {
  if (source->ended || count <= 0) return 0;
  size_t want = static_cast<size_t>(count) * 2;
  if (source->bytesLeft >= 0 && static_cast<unsigned long long>(source->bytesLeft) < want)
    want = static_cast<size_t>(source->bytesLeft);
  std::string bytes;
  bytes.resize(want);
  size_t got = source->pending.size() < want ? source->pending.size() : want;
  memcpy(&bytes[0], source->pending.data(), got);
  source->pending.erase(0, got);
  got += readBytes(source, &bytes[got], want - got);
  if (source->bytesLeft >= 0) source->bytesLeft -= static_cast<long long>(got);
  if (got < static_cast<size_t>(count) * 2) source->ended = true;
  const int n = static_cast<int>(got / 2);
  const unsigned char *b = reinterpret_cast<const unsigned char *>(bytes.data());
  for (int i = 0; i < n; i++)
    samples[i] = static_cast<short>(static_cast<unsigned short>(b[2 * i] | b[2 * i + 1] << 8));
  return n;
}

void closeAudio(AudioSource *source) {
  if (!source->isStandardInput && source->fd >= 0) close(source->fd);
  source->fd = -1;
}
