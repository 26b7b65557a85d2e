#include "wave_header.h"

#include <string.h>

namespace {

constexpr unsigned kRate = 16000;
// The largest format chunk kept whole; the extensible format has 40 bytes.
constexpr unsigned kFormatBytesKept = 40;

unsigned littleEndian(const unsigned char *bytes, int count) {
  unsigned value = 0;
  for (int i = count - 1; i >= 0; i--) value = value << 8 | bytes[i];
  return value;
}

struct Source {
  ReadBytes read;
  void *context;

  int fill(void *buffer, size_t count) const { return read(context, static_cast<char *>(buffer), count) == count; }

  int skip(unsigned long long count) const {
    char buffer[4096];
    while (count > 0) {
      const size_t want = count < sizeof buffer ? static_cast<size_t>(count) : sizeof buffer;
      if (!fill(buffer, want)) return 0;
      count -= want;
    }
    return 1;
  }
};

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

AudioHeader refused(const std::string &holds) {
  AudioHeader header;
  header.holds = holds;
  return header;
}

AudioHeader cut() {
  AudioHeader header = refused("a WAV header that is cut short");
  header.cutShort = 1;
  return header;
}

// A format chunk of size bytes, whose first bytes are in body: empty when
// it is the one format we decode, else what it describes.
std::string formatProblem(const unsigned char *body, unsigned size) {
  if (size < 16) return "a WAV header whose format chunk is too short";
  unsigned tag = littleEndian(body, 2);
  // The extensible format names the encoding in the first bytes of its
  // sub-format identifier.
  if (tag == 0xFFFE && size >= 26) tag = littleEndian(body + 24, 2);
  const unsigned channels = littleEndian(body + 2, 2);
  const unsigned rate = littleEndian(body + 4, 4);
  const unsigned bits = littleEndian(body + 14, 2);
  if (tag == 1 && channels == 1 && rate == kRate && bits == 16) return "";
  return describeFormat(tag, channels, rate, bits);
}

// The chunks of a WAV file after "RIFF", its size and "WAVE", up to the
// start of the samples.
AudioHeader readChunks(const Source &source, int regularFile) {
  int formatSeen = 0;
  for (;;) {
    unsigned char header[8];
    if (!source.fill(header, 8)) return cut();
    const unsigned size = littleEndian(header + 4, 4);
    if (memcmp(header, "data", 4) == 0) {
      if (!formatSeen) return refused("a WAV header without a format chunk before its samples");
      AudioHeader accepted;
      accepted.accepted = 1;
      accepted.sampleBytes = size == 0xFFFFFFFFu || (size == 0 && !regularFile) ? -1LL : static_cast<long long>(size);
      return accepted;
    }
    const unsigned long long padded = size + (size & 1ull);
    if (memcmp(header, "fmt ", 4) == 0) {
      unsigned char body[kFormatBytesKept] = {};
      const unsigned kept = size < kFormatBytesKept ? size : kFormatBytesKept;
      if (!source.fill(body, kept) || !source.skip(padded - kept)) return cut();
      const std::string problem = formatProblem(body, size);
      if (!problem.empty()) return refused(problem);
      formatSeen = 1;
    } else if (!source.skip(padded)) {
      return cut();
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

AudioHeader readAudioHeader(ReadBytes read, void *context, int regularFile) {
  const Source source = {read, context};
  char start[12];
  const size_t got = read(context, start, sizeof start);
  const std::string first(start, got);
  if (first.compare(0, 4, "RIFF") != 0) {
    if (const char *holds = otherKind(first)) return refused(holds);
    AudioHeader headerless;  // the bytes read so far are samples
    headerless.accepted = 1;
    headerless.pending = first;
    return headerless;
  }
  if (got < sizeof start) return cut();
  if (memcmp(start + 8, "WAVE", 4) != 0) return refused("a RIFF file that is not WAV audio");
  return readChunks(source, regularFile);
}
