#include "audio_input.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <strings.h>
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

[[noreturn]] void rejectInput(const AudioSource *source, const std::string &holds, int soxCannotRead = 0) {
  if (soxCannotRead)
    Spanic("%s: holds %s, not 16000 Hz mono 16-bit audio\n%s: convert it with: ffmpeg -i %s -ar 16000 -ac 1 OUT.wav\n",
           source->name.c_str(), holds.c_str(), SlibCommandName, source->isStandardInput ? "-" : source->name.c_str());
  Spanic("%s: holds %s, not 16000 Hz mono 16-bit audio\n%s: convert it with: sox %s -r 16000 -c 1 -b 16 OUT.wav\n",
         source->name.c_str(), holds.c_str(), SlibCommandName, soxName(source));
}

// The compressed kinds that a file's name can tell, when its bytes do not:
// a file without a WAV header whose name ends so is not headerless samples.
void rejectCompressedName(const AudioSource *source) {
  static const struct {
    const char *extension;
    const char *holds;
    int soxCannotRead;
  } kinds[] = {{".mp3", "MP3 audio", 0},   {".flac", "FLAC audio", 0}, {".ogg", "Ogg audio", 0},
               {".opus", "Opus audio", 0}, {".m4a", "MP4 audio", 1},   {".aac", "AAC audio", 1}};
  const std::string &name = source->name;
  for (const auto &kind : kinds) {
    const size_t length = strlen(kind.extension);
    if (name.size() > length && strcasecmp(name.c_str() + name.size() - length, kind.extension) == 0)
      rejectInput(source, std::string(kind.holds) + " (by its name)", kind.soxCannotRead);
  }
}

}  // namespace

void openAudio(const char *path, AudioSource *source) {
  *source = AudioSource();
  if (strcmp(path, "-") == 0) {
    source->name = "standard input";
    source->fd = 0;
    source->isStandardInput = true;
    // A forgotten file name would leave the program waiting on the
    // keyboard for audio that never comes.
    if (isatty(0)) Spanic("standard input is a terminal: give a file or pipe audio in\n");
  } else {
    source->name = path;
    source->fd = open(path, O_RDONLY | O_CLOEXEC);
    if (source->fd < 0) Sperror("%s", path);
  }
  const AudioHeader header = readAudioHeader(readFromSource, source);
  // A stop signal that cuts the header short leaves an input that holds
  // nothing; an input that ends there is refused.
  if (header.cutShort && stopRequested()) {
    source->ended = true;
    return;
  }
  if (!header.accepted) rejectInput(source, header.holds, header.soxCannotRead);
  if (header.headerless && !source->isStandardInput) rejectCompressedName(source);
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
