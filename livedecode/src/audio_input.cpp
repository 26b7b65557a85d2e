#include "audio_input.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "slib.h"
#include "stop_signals.h"
#include "wave_header.h"

namespace {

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

size_t readFromSource(void *context, char *buffer, size_t count) {
  return readBytes(static_cast<AudioSource *>(context), buffer, count);
}

// The name that the conversion hint shows for the input.
const char *soxName(const AudioSource *source) {
  return source->isStandardInput ? "IN" : source->name.c_str();
}

[[noreturn]] void rejectInput(const AudioSource *source, const std::string &holds) {
  Spanic("%s: holds %s, not 16000 Hz mono 16-bit audio\n%s: convert it with: sox %s -r 16000 -c 1 -b 16 OUT.wav\n",
         source->name.c_str(), holds.c_str(), SlibCommandName, soxName(source));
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
  struct stat status;
  const int regular = fstat(source->fd, &status) == 0 && S_ISREG(status.st_mode);
  const AudioHeader header = readAudioHeader(readFromSource, source, regular);
  // A stop signal that cuts the header short leaves an input that holds
  // nothing; an input that ends there is refused.
  if (header.cutShort && stopRequested()) {
    source->ended = true;
    return;
  }
  if (!header.accepted) rejectInput(source, header.holds);
  source->pending = header.pending;
  source->bytesLeft = header.sampleBytes;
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
