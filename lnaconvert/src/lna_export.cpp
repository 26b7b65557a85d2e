/*
 * Turns LNA bytes back into probabilities. Each utterance is found by scanning flag bytes for the
 * 0x80 end mark, and its phone bytes are mapped through byteProbability. The result goes out as
 * text lines, as a .npy header followed by little-endian float32 data, or as an arr_N entry of an
 * NpzWriter archive. exportLna does no checks of its own; main runs scanLna on the same bytes
 * before calling it.
 */
#include "lna_export.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "npy.h"
#include "npz.h"
#include "quantise.h"

namespace {

// NpzWriter is given a plain function, so the output and the first write error reach npzWrite
// through these; exportLna sets both before it builds the archive.
OutputFile *npzOut = nullptr;
std::string npzError;

// The archive writer's output: into the output file, the first failure kept.
void npzWrite(const void *bytes, size_t count) {
  if (npzError.empty()) npzOut->write(bytes, count, &npzError);
}

// The utterance that starts at data: its frame count.
size_t utteranceFrames(const unsigned char *data, size_t size, size_t record) {
  // Counts frames up to and including the first one flagged 0x80, or to the end when none is
  // flagged: with 2 phones and flags 00, 80, 00 it returns 2.
  size_t frames = 0;
  for (size_t at = 0; at + record <= size; at += record) {
    frames++;
    if (data[at] & 0x80) break;
  }
  return frames;
}

void littleEndianFloats(const unsigned char *records, size_t frames, int phones, std::vector<unsigned char> *bytes) {
  float table[256];
  for (int b = 0; b < 256; b++) table[b] = static_cast<float>(byteProbability(b));
  bytes->resize(frames * static_cast<size_t>(phones) * 4);
  unsigned char *p = bytes->data();
  for (size_t f = 0; f < frames; f++) {
    // Frame f starts at f × (1 + phones) and the + 1 skips its flag byte, so with 2 phones frame
    // 1's values are bytes 4 and 5.
    const unsigned char *r = records + f * (1 + static_cast<size_t>(phones)) + 1;
    for (int c = 0; c < phones; c++, p += 4) {
      uint32_t bits;
      memcpy(&bits, &table[r[c]], 4);
      // Bytes are stored lowest first, so the data is little-endian whatever the host's order, as
      // the '<f4' of npyHeaderBytes says.
      p[0] = static_cast<unsigned char>(bits);
      p[1] = static_cast<unsigned char>(bits >> 8);
      p[2] = static_cast<unsigned char>(bits >> 16);
      p[3] = static_cast<unsigned char>(bits >> 24);
    }
  }
}

}  // namespace

std::string scanLna(const unsigned char *data, size_t size, int phones, LnaUtterances *found) {
  const size_t record = 1 + static_cast<size_t>(phones);
  if (size == 0) return "holds no frames";
  if (size % record != 0) {
    return std::to_string(size) + " bytes, not whole frames of 1 + " + std::to_string(phones) +
           " bytes (is -num_phones right?)";
  }
  found->count = 0;
  found->lastUnflagged = false;
  // As the viewer takes a file for LNA: a flag byte is 0x00 or 0x80, never
  // a phone's byte, which a wrong -num_phones would put in its place.
  for (size_t at = 0; at < size; at += record) {
    if (data[at] & 0x7f) {
      char flag[8];
      snprintf(flag, sizeof flag, "0x%02X", data[at]);
      return "frame " + std::to_string(at / record + 1) + " has the flag byte " + flag +
             ", not 0x00 or 0x80: not an LNA file of " + std::to_string(phones) + (phones == 1 ? " phone" : " phones") +
             " (is -num_phones right?)";
    }
    if (data[at] & 0x80) found->count++;
  }
  // A last frame without a flag still ends an utterance: flags 80, 00, 00 give a count of 2 and
  // set lastUnflagged.
  if (!(data[size - record] & 0x80)) {
    found->count++;
    found->lastUnflagged = true;
  }
  return "";
}

std::string exportLna(const unsigned char *data, size_t size, int phones, ExportFormat format, OutputFile *out) {
  const size_t record = 1 + static_cast<size_t>(phones);
  std::string e;
  std::vector<unsigned char> floats;
  npzOut = out;
  npzError.clear();
  NpzWriter archive(npzWrite);
  size_t number = 0;
  for (size_t at = 0; at < size; number++) {
    const size_t frames = utteranceFrames(data + at, size - at, record);
    const unsigned char *records = data + at;
    // at moves past the utterance before the format branches, so the text path's continue still
    // advances.
    at += frames * record;
    if (format == ExportFormat::kText) {
      std::string text;
      char value[32];
      for (size_t f = 0; f < frames; f++) {
        const unsigned char *r = records + f * record + 1;
        for (int c = 0; c < phones; c++) {
          snprintf(value, sizeof value, c == 0 ? "%.7g" : " %.7g",
                   static_cast<double>(static_cast<float>(byteProbability(r[c]))));
          text += value;
        }
        text += '\n';
        // Flushes at about 64 KiB so a long utterance does not grow the buffer without bound.
        if (text.size() > (1 << 16)) {
          if (!out->write(text.data(), text.size(), &e)) return e;
          text.clear();
        }
      }
      text += '\n';
      if (!out->write(text.data(), text.size(), &e)) return e;
      continue;
    }
    littleEndianFloats(records, frames, phones, &floats);
    const std::string header = npyHeaderBytes({frames, static_cast<uint64_t>(phones)});
    if (format == ExportFormat::kNpy) {
      if (!out->write(header.data(), header.size(), &e) || !out->write(floats.data(), floats.size(), &e)) return e;
    } else {
      if (!archive.add("arr_" + std::to_string(number), header, floats.data(), floats.size()))
        return "the arrays pass the 4 GiB a zip archive without zip64 fields can hold; write -to text instead";
      if (!npzError.empty()) return npzError;
    }
  }
  if (format == ExportFormat::kNpz) {
    // The archive's closing records go out only after every entry; their write errors land in
    // npzError too.
    archive.finish();
    if (!npzError.empty()) return npzError;
  }
  return "";
}
