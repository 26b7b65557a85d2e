// Fuzzes livedecode's audio header reader on arbitrary input bytes, read
// through a byte source as the program reads a file or a pipe.  A model
// here reads the same bytes on its own, with the whole input at hand, and
// decides what the reader must answer:
//   - a RIFF file: its chunks walked to the data chunk, refused when cut
//     short, not WAVE, without a format chunk before the data or with a
//     format other than 16 kHz mono 16-bit integers (the refusal's text
//     exact); accepted at the data chunk, whose size field gives the sample
//     bytes (0 and 0xFFFFFFFF: up to the end), the reader standing at its
//     first sample byte;
//   - another kind of audio, by its magic bytes (in the first 12) or by two
//     MPEG or ADTS frame headers in a row, refused with its name (and
//     whether sox reads it);
//   - anything else headerless samples, the bytes looked at kept in order
//     and none skipped.
//   wave_header_fuzz -close_fd_mask=3 -max_total_time=600 CORPUS fuzz/corpus/wave_header
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "wave_header.h"

namespace {

struct Input {
  const uint8_t *data;
  size_t size;
  size_t at;
};

size_t readPiece(void *context, char *buffer, size_t count) {
  Input *input = static_cast<Input *>(context);
  const size_t left = input->size - input->at;
  const size_t n = count < left ? count : left;
  if (n > 0) memcpy(buffer, input->data + input->at, n);
  input->at += n;
  return n;
}

// What the model expects.
struct Answer {
  bool accepted = false;
  bool headerless = false;
  bool cutShort = false;
  bool soxCannotRead = false;
  std::string holds;
  long long sampleBytes = -1;
  size_t readTo = 0;  // where the reader stands after an acceptance
};

uint32_t le(const uint8_t *p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; i++) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

Answer refusal(const std::string &holds) {
  Answer a;
  a.holds = holds;
  return a;
}

Answer cutShort() {
  Answer a = refusal("a WAV header that is cut short");
  a.cutShort = true;
  return a;
}

// The text for a format chunk's fields, as a person would describe them.
std::string formatText(const uint8_t *fmt, uint32_t size) {
  uint32_t encoding = le(fmt, 2);
  if (encoding == 0xFFFE && size >= 26) encoding = le(fmt + 24, 2);
  const uint32_t channels = le(fmt + 2, 2), rate = le(fmt + 4, 4), bits = le(fmt + 14, 2);
  std::string samples;
  if (encoding == 1)
    samples = std::to_string(bits) + "-bit integer samples";
  else if (encoding == 3)
    samples = std::to_string(bits) + "-bit float samples";
  else if (encoding == 6)
    samples = "A-law samples";
  else if (encoding == 7)
    samples = "mu-law samples";
  else
    samples = "samples in encoding " + std::to_string(encoding);
  if (encoding == 1 && channels == 1 && rate == 16000 && bits == 16) return "";
  return "WAV audio at " + std::to_string(rate) + " Hz, " + std::to_string(channels) + " channel" +
         (channels == 1 ? "" : "s") + ", " + samples;
}

Answer riffModel(const uint8_t *d, size_t n) {
  if (n < 12) return cutShort();
  if (memcmp(d + 8, "WAVE", 4) != 0) return refusal("a RIFF file that is not WAV audio");
  bool haveFormat = false;
  size_t at = 12;
  for (;;) {
    if (n - at < 8) return cutShort();
    const uint32_t size = le(d + at + 4, 4);
    const size_t body = at + 8;
    if (memcmp(d + at, "data", 4) == 0) {
      if (!haveFormat) return refusal("a WAV header without a format chunk before its samples");
      Answer a;
      a.accepted = true;
      a.sampleBytes = size == 0 || size == 0xFFFFFFFFu ? -1 : static_cast<long long>(size);
      a.readTo = body;
      return a;
    }
    const uint64_t padded = static_cast<uint64_t>(size) + (size % 2);
    if (padded > n - body) return cutShort();
    if (memcmp(d + at, "fmt ", 4) == 0) {
      if (size < 16) return refusal("a WAV header whose format chunk is too short");
      const std::string text = formatText(d + body, size);
      if (!text.empty()) return refusal(text);
      haveFormat = true;
    }
    at = body + static_cast<size_t>(padded);
  }
}

// MPEG audio frame headers: the frame's length in bytes, 0 for no frame
// (reserved fields, a free or invalid bitrate).
size_t mpegLength(const uint8_t *h, int *layerOut) {
  if (h[0] != 0xFF || h[1] < 0xE0) return 0;
  const int versionBits = (h[1] & 0x18) >> 3, layerBits = (h[1] & 0x06) >> 1;
  const int bitrate = (h[2] & 0xF0) >> 4, rate = (h[2] & 0x0C) >> 2, pad = (h[2] & 0x02) >> 1;
  if (versionBits == 1 || layerBits == 0 || bitrate == 0 || bitrate == 15 || rate == 3) return 0;
  const int layer = layerBits == 3 ? 1 : layerBits == 2 ? 2 : 3;
  const bool mpeg1 = versionBits == 3;
  int kbps;
  if (mpeg1) {
    static const int l1[] = {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448};
    static const int l2[] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
    static const int l3[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    kbps = (layer == 1 ? l1 : layer == 2 ? l2 : l3)[bitrate];
  } else {
    static const int l1[] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256};
    static const int l23[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    kbps = (layer == 1 ? l1 : l23)[bitrate];
  }
  static const int hz[3][3] = {{11025, 12000, 8000}, {22050, 24000, 16000}, {44100, 48000, 32000}};
  const int sampleRate = hz[versionBits == 0 ? 0 : versionBits == 2 ? 1 : 2][rate];
  const int samplesPerFrame = layer == 1 ? 384 : layer == 2 || mpeg1 ? 1152 : 576;
  *layerOut = layer;
  if (layer == 1) return static_cast<size_t>(4 * (samplesPerFrame / 32 * kbps * 1000 / sampleRate + pad));
  return static_cast<size_t>(samplesPerFrame / 8 * kbps * 1000 / sampleRate + pad);
}

size_t adtsLength(const uint8_t *h) {
  if (h[0] != 0xFF || (h[1] & 0xF0) != 0xF0 || (h[1] & 0x06) != 0 || ((h[2] & 0x3C) >> 2) >= 13) return 0;
  const size_t length = (static_cast<size_t>(h[3] & 0x03) << 11) + (static_cast<size_t>(h[4]) << 3) + (h[5] >> 5);
  return length < 7 ? 0 : length;
}

Answer otherModel(const uint8_t *d, size_t n) {
  Answer a;
  // Containers by their magic bytes; the last column: sox does not read it
  // (ffmpeg is suggested instead).
  static const struct {
    size_t offset;
    std::string magic;
    const char *holds;
    bool soxCannotRead;
  } magic[] = {
      {0, "fLaC", "FLAC audio", false},
      {0, "OggS", "Ogg audio", false},
      {0, "ID3", "MP3 audio", false},
      {0, "FORM", "AIFF audio", false},
      {0, ".snd", "AU audio", false},
      {0, "RIFX", "big-endian WAV audio", false},
      {0, "NIST_1A\n", "NIST SPHERE audio", false},
      {0, "Creative Voice File", "VOC audio", false},
      {4, "ftyp", "MP4 audio", true},
      {0, "RF64", "RF64 WAV audio", true},
      {0, "BW64", "BW64 WAV audio", true},
      {0, "riff\x2E\x91\xCF\x11\xA5\xD6\x28\xDB", "Wave64 audio", true},
      {0, "\x1A\x45\xDF\xA3", "Matroska or WebM audio", true},
      {0, std::string("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA", 12), "ASF (WMA) audio", true},
      {0, "caff", "CAF audio", true},
      {0, "#!AMR-WB\n", "AMR-WB audio", true},
      {0, "#!AMR\n", "AMR audio", true},
      {0, "wvpk", "WavPack audio", true},
      {0, "MAC ", "Monkey's Audio", true},
      {0, "TTA1", "TTA audio", true},
      {0, "MPCK", "Musepack audio", true},
      {0, "MP+", "Musepack audio", true},
      {0, "DSD ", "DSF audio", true},
      {0, "FRM8", "DSDIFF audio", true},
  };
  for (const auto &m : magic) {
    // No more than the first 12 bytes are looked at.
    const size_t length = std::min(m.magic.size(), 12 - m.offset);
    if (n >= m.offset + length && memcmp(d + m.offset, m.magic.data(), length) == 0) {
      a = refusal(m.holds);
      a.soxCannotRead = m.soxCannotRead;
      return a;
    }
  }
  // The bytes looked at: 12, or up to a second frame header.
  size_t looked = n < 12 ? n : 12;
  int layer = 0, layer2 = 0;
  const size_t mpeg = n >= 4 ? mpegLength(d, &layer) : 0;
  const size_t adts = mpeg == 0 && n >= 7 ? adtsLength(d) : 0;
  if (mpeg > 0) {
    if (n >= mpeg + 4 && mpegLength(d + mpeg, &layer2) > 0 && (d[1] & 0xFE) == (d[mpeg + 1] & 0xFE) &&
        (d[2] & 0x0C) == (d[mpeg + 2] & 0x0C))
      return refusal(layer == 3 ? "MP3 audio" : layer == 2 ? "MPEG layer II audio" : "MPEG layer I audio");
    looked = std::min(n, std::max<size_t>(12, mpeg + 4));
  } else if (adts > 0) {
    if (n >= adts + 7 && adtsLength(d + adts) > 0 && (d[adts + 2] & 0x3C) == (d[2] & 0x3C)) {
      a = refusal("AAC audio");
      a.soxCannotRead = true;
      return a;
    }
    looked = std::min(n, std::max<size_t>(12, adts + 7));
  }
  a.accepted = true;
  a.headerless = true;
  a.readTo = looked;
  return a;
}

}  // namespace

// A broken expectation names itself, then aborts (a finding).
#define check(condition)                                               \
  do {                                                                 \
    if (!(condition)) {                                                \
      fprintf(stderr, "wave_header_fuzz: not true: %s\n", #condition); \
      abort();                                                         \
    }                                                                  \
  } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input input = {data, size, 0};
  const AudioHeader header = readAudioHeader(readPiece, &input);
  const bool riff = size >= 4 && memcmp(data, "RIFF", 4) == 0;
  const Answer want = riff ? riffModel(data, size) : otherModel(data, size);

  check(input.at <= size);
  check(header.accepted == want.accepted);
  check(header.headerless == want.headerless);
  check(header.holds == want.holds);
  check(header.cutShort == want.cutShort);
  check(header.soxCannotRead == want.soxCannotRead);
  if (want.cutShort) check(input.at == size);  // all of it read before saying so
  if (want.accepted) {
    check(header.sampleBytes == want.sampleBytes);
    // Headerless: every byte read is kept as a sample byte; a WAV file: the
    // reader stands at the first sample, nothing kept.
    check(input.at == want.readTo);
    if (want.headerless)
      check(header.pending == std::string(reinterpret_cast<const char *>(data), want.readTo));
    else
      check(header.pending.empty());
  }
  return 0;
}
