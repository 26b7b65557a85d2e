#include "wave_header.h"

#include <string.h>

#include <algorithm>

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
AudioHeader readChunks(const Source &source) {
  int formatSeen = 0;
  for (;;) {
    unsigned char header[8];
    if (!source.fill(header, 8)) return cut();
    const unsigned size = littleEndian(header + 4, 4);
    if (memcmp(header, "data", 4) == 0) {
      if (!formatSeen) return refused("a WAV header without a format chunk before its samples");
      AudioHeader accepted;
      accepted.accepted = 1;
      accepted.sampleBytes = size == 0xFFFFFFFFu || size == 0 ? -1LL : static_cast<long long>(size);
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

const unsigned char *bytesOf(const std::string &text, size_t at) {
  return reinterpret_cast<const unsigned char *>(text.data()) + at;
}

// The length of the MPEG audio frame (layer I, II or III) whose 4-byte
// header is at h; 0 when h is not such a header, and for a frame of the
// free bitrate, whose length its header does not tell.
size_t mpegFrameLength(const unsigned char *h) {
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return 0;
  const int version = h[1] >> 3 & 3;      // 3: MPEG 1, 2: MPEG 2, 0: MPEG 2.5, 1: reserved
  const int layer = 4 - (h[1] >> 1 & 3);  // 4: reserved
  const int bitrateIndex = h[2] >> 4, rateIndex = h[2] >> 2 & 3, padding = h[2] >> 1 & 1;
  if (version == 1 || layer == 4 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return 0;
  // Kilobits per second by bitrate index (from 1): MPEG 1 layers I, II,
  // III; MPEG 2 and 2.5 layer I, then layers II and III.
  static const int kKbps[5][14] = {{32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
                                   {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
                                   {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
                                   {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
                                   {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
  const int table = version == 3 ? layer - 1 : layer == 1 ? 3 : 4;
  const long bitsPerSecond = kKbps[table][bitrateIndex - 1] * 1000L;
  static const long kRates[3] = {44100, 48000, 32000};
  const long rate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
  if (layer == 1) return static_cast<size_t>((12 * bitsPerSecond / rate + padding) * 4);
  const long samples = layer == 3 && version != 3 ? 576 : 1152;  // per frame
  return static_cast<size_t>(samples / 8 * bitsPerSecond / rate + padding);
}

// The length of the ADTS frame (AAC) whose 7-byte header is at h; 0 when h
// is not such a header.
size_t adtsFrameLength(const unsigned char *h) {
  if (h[0] != 0xFF || (h[1] & 0xF6) != 0xF0 || (h[2] >> 2 & 0xF) > 12) return 0;
  const size_t length = static_cast<size_t>((h[3] & 3) << 11 | h[4] << 3 | h[5] >> 5);
  return length >= 7 ? length : 0;
}

// The kinds told by their frames: the header's size, its frame length, the
// bits that the next frame's header must share (sync, version, layer; rate).
struct FrameKind {
  size_t headerBytes;
  size_t (*length)(const unsigned char *);
  unsigned char same1, same2;
};
constexpr FrameKind kMpeg = {4, mpegFrameLength, 0xFE, 0x0C};
constexpr FrameKind kAdts = {7, adtsFrameLength, 0xF6, 0x3C};

// The length of the frame of that kind at the start, 0 when there is none.
size_t firstFrame(const std::string &start, const FrameKind &kind) {
  return start.size() >= kind.headerBytes ? kind.length(bytesOf(start, 0)) : 0;
}

// Whether start holds two frames of that kind, the second where the first
// one's length says, with the same version, layer and sampling rate.
bool twoFrames(const std::string &start, const FrameKind &kind) {
  const size_t first = firstFrame(start, kind);
  if (first == 0 || start.size() < first + kind.headerBytes) return false;
  const unsigned char *a = bytesOf(start, 0), *b = bytesOf(start, first);
  return kind.length(b) != 0 && (a[1] & kind.same1) == (b[1] & kind.same1) &&
         (a[2] & kind.same2) == (b[2] & kind.same2);
}

}  // namespace

size_t bytesToTellAudio(const std::string &start) {
  if (const size_t mpeg = firstFrame(start, kMpeg)) return std::max(start.size(), mpeg + kMpeg.headerBytes);
  if (const size_t adts = firstFrame(start, kAdts)) return std::max(start.size(), adts + kAdts.headerBytes);
  return start.size();
}

const char *otherAudioKind(const std::string &start, int *soxCannotRead) {
  // Kinds by their magic bytes, all within the first 12 bytes (the first
  // 12 of a 16-byte identifier where a kind begins with one); ffmpeg for
  // those that sox does not read.
  static const struct {
    size_t at;
    std::string magic;
    const char *holds;
    int soxCannotRead;
  } kinds[] = {
      {0, "fLaC", "FLAC audio", 0},
      {0, "OggS", "Ogg audio", 0},
      {0, "ID3", "MP3 audio", 0},
      {0, "FORM", "AIFF audio", 0},
      {0, ".snd", "AU audio", 0},
      {0, "RIFX", "big-endian WAV audio", 0},
      {0, "NIST_1A\n", "NIST SPHERE audio", 0},
      {0, "Creative Voi", "VOC audio", 0},
      {4, "ftyp", "MP4 audio", 1},
      {0, "RF64", "RF64 WAV audio", 1},
      {0, "BW64", "BW64 WAV audio", 1},
      {0, std::string("riff\x2E\x91\xCF\x11\xA5\xD6\x28\xDB", 12), "Wave64 audio", 1},
      {0, "\x1A\x45\xDF\xA3", "Matroska or WebM audio", 1},
      {0, std::string("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA", 12), "ASF (WMA) audio", 1},
      {0, "caff", "CAF audio", 1},
      {0, "#!AMR-WB\n", "AMR-WB audio", 1},
      {0, "#!AMR\n", "AMR audio", 1},
      {0, "wvpk", "WavPack audio", 1},
      {0, "MAC ", "Monkey's Audio", 1},
      {0, "TTA1", "TTA audio", 1},
      {0, "MPCK", "Musepack audio", 1},
      {0, "MP+", "Musepack audio", 1},
      {0, "DSD ", "DSF audio", 1},
      {0, "FRM8", "DSDIFF audio", 1},
  };
  int cannot = 0;
  const char *holds = nullptr;
  for (const auto &kind : kinds)
    if (holds == nullptr && start.size() >= kind.at + kind.magic.size() &&
        start.compare(kind.at, kind.magic.size(), kind.magic) == 0) {
      holds = kind.holds;
      cannot = kind.soxCannotRead;
    }
  if (holds == nullptr && twoFrames(start, kMpeg)) {
    static const char *const kLayers[] = {"MP3 audio", "MPEG layer II audio", "MPEG layer I audio"};
    holds = kLayers[(static_cast<unsigned char>(start[1]) >> 1 & 3) - 1];
  }
  if (holds == nullptr && twoFrames(start, kAdts)) {
    holds = "AAC audio";
    cannot = 1;
  }
  if (soxCannotRead != nullptr) *soxCannotRead = cannot;
  return holds;
}

AudioHeader readAudioHeader(ReadBytes read, void *context) {
  const Source source = {read, context};
  char start[12];
  const size_t got = read(context, start, sizeof start);
  std::string first(start, got);
  if (first.compare(0, 4, "RIFF") != 0) {
    // A frame header at the start: the next one decides.
    const size_t more = bytesToTellAudio(first) - first.size();
    if (more > 0) {
      std::string rest(more, '\0');
      rest.resize(read(context, &rest[0], more));
      first += rest;
    }
    int soxCannotRead = 0;
    if (const char *holds = otherAudioKind(first, &soxCannotRead)) {
      AudioHeader header = refused(holds);
      header.soxCannotRead = soxCannotRead;
      return header;
    }
    AudioHeader headerless;  // the bytes read so far are samples
    headerless.accepted = 1;
    headerless.headerless = 1;
    headerless.pending = first;
    return headerless;
  }
  if (got < sizeof start) return cut();
  if (memcmp(start + 8, "WAVE", 4) != 0) return refused("a RIFF file that is not WAV audio");
  return readChunks(source);
}
