/*
 * Records the bytes Xlib sends on one connection and splits them into X requests. The constructor
 * adds an extension entry and hangs a before-flush hook on it; the hook appends to whichever log
 * start last made current through one shared pointer, and stop clears it, so one log records at a
 * time. requests walks the bytes by each request's length field, and the static helpers read a
 * PolySegment request's GC and segments from that split.
 */
#include "wire_log.h"

#include <X11/Xlibint.h>
#include <string.h>

namespace {

// Null while no log records.
WireLog *logging = nullptr;

void beforeFlush(Display *, XExtCodes *, const char *data, long length) {
  if (logging != nullptr && length > 0) logging->take(data, length);
}

// Any size but 2 reads 4 bytes, in host order, which is the client's own.
unsigned readCard(const std::vector<unsigned char> &bytes, size_t at, size_t size) {
  if (size == 2) {
    unsigned short v;
    memcpy(&v, &bytes[at], 2);
    return v;
  }
  unsigned v;
  memcpy(&v, &bytes[at], 4);
  return v;
}

}  // namespace

WireLog::WireLog(Display *display) : display_(display) {
  XExtCodes *codes = XAddExtension(display);
  XESetBeforeFlush(display, codes->extension, beforeFlush);
}

void WireLog::start() {
  // Flushing before clearing keeps requests buffered earlier out of the log.
  XFlush(display_);
  bytes_.clear();
  logging = this;
}

void WireLog::stop() {
  XFlush(display_);
  logging = nullptr;
}

// Requests are in the client's own byte order; the length counts 4-byte
// units, and a length of 0 means the big-requests form with a 32-bit length
// after the first word.
std::vector<WireRequest> WireLog::requests() const {
  std::vector<WireRequest> list;
  size_t at = 0;
  while (at + 4 <= bytes_.size()) {
    size_t units = readCard(bytes_, at + 2, 2), header = 4;
    if (units == 0 && at + 8 <= bytes_.size()) {
      units = readCard(bytes_, at + 4, 4);
      header = 8;
    }
    size_t length = units * 4;
    // A zero length with fewer than 8 bytes left fails here too, so a partial request at the end
    // is dropped.
    if (length < header || at + length > bytes_.size()) break;
    list.push_back({bytes_[at], at, length, header});
    at += length;
  }
  return list;
}

unsigned long WireLog::gcOf(const std::vector<unsigned char> &bytes, const WireRequest &r) {
  // The body starts with the drawable, so the GC is the next word.
  return readCard(bytes, r.offset + r.header + 4, 4);
}

size_t WireLog::segmentCount(const WireRequest &r) {
  // For example a 4-byte header and length 28 give (28 - 4 - 8) / 8 = 2 segments.
  return (r.length - r.header - 8) / 8;
}

const short *WireLog::segments(const std::vector<unsigned char> &bytes, const WireRequest &r) {
  return reinterpret_cast<const short *>(&bytes[r.offset + r.header + 8]);
}
