/*
 * Reads numpy .npz archives and writes stored ones. readZipDirectory finds the end record by
 * scanning back from the end of the file, switches to the zip64 end record when a 32-bit field is
 * saturated, and checks each directory entry against its local header, giving ZipMember records
 * that point at each member's bytes. memberBytes turns one member into contiguous bytes, in place
 * when stored or through InflatedMember's mapped temporary file when deflated, and checks its CRC.
 * NpzSource reads the directory on its first nextUtterance, then takes one member per call through
 * readNpyArray and serves its rows through MatrixFrames. NpzWriter writes each member as it is
 * added and remembers its entry, so finish, which writes the directory and end record, must come
 * after the last add.
 */
#include "npz.h"

#include <errno.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include "input_file.h"
#include "shown_text.h"

namespace {

const uint32_t kLocalHeader = 0x04034b50, kCentralHeader = 0x02014b50, kEnd = 0x06054b50;
const uint32_t kEnd64 = 0x06064b50, kEnd64Locator = 0x07064b50;
const size_t kEndSize = 22, kCentralSize = 46, kLocalSize = 30, kEnd64Size = 56, kLocatorSize = 20;

// Little-endian, built from the last byte down: the bytes 50 4b 03 04 give 0x04034b50,
// kLocalHeader.
uint64_t le(const unsigned char *p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; i--) v = v << 8 | p[i];
  return v;
}

// Two bytes, low first; le32 joins two halves, so le32(0x21) gives 21 00 00 00.
std::string le16(uint64_t v) {
  return std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8 & 0xff)};
}
std::string le32(uint64_t v) {
  return le16(v & 0xffff) + le16(v >> 16 & 0xffff);
}

// A zip64 extra field (id 1) holds, in this order, each of the size, the
// compressed size and the offset whose 32-bit field is 0xFFFFFFFF.
bool zip64Extra(const unsigned char *extra, size_t length, uint64_t *size, uint64_t *compressed, uint64_t *offset) {
  // Walks the (id, length, data) records; one whose length runs past the field fails, and when
  // there is no id-1 record every value is kept and the result is true.
  size_t at = 0;
  while (at + 4 <= length) {
    const uint64_t id = le(extra + at, 2), n = le(extra + at + 2, 2);
    if (n > length - at - 4) return false;
    if (id == 1) {
      const unsigned char *p = extra + at + 4;
      size_t left = n;
      // Only the saturated fields take an 8-byte value, in turn: when only the offset is
      // 0xFFFFFFFF, the first 8 bytes are the offset. A null pointer is skipped.
      for (uint64_t *field : {size, compressed, offset}) {
        if (field == nullptr || *field != 0xFFFFFFFF) continue;
        if (left < 8) return false;
        *field = le(p, 8);
        p += 8;
        left -= 8;
      }
      return true;
    }
    at += 4 + n;
  }
  return true;
}

}  // namespace

bool isZip(const unsigned char *data, size_t size) {
  return size >= 4 && le(data, 4) == kLocalHeader;
}

std::string readZipDirectory(const unsigned char *data, size_t size, std::vector<ZipMember> *members) {
  members->clear();
  if (size < kEndSize) return "a zip archive cut short (no end record)";
  // The end record, before a comment of at most 65535 bytes.
  size_t end = size - kEndSize;
  // The backward search stops 65535 bytes before the last place an end record could start; in a
  // 100-byte file it runs from 78 down to 0.
  const size_t earliest = size - kEndSize > 65535 ? size - kEndSize - 65535 : 0;
  while (le(data + end, 4) != kEnd) {
    if (end == earliest) return "a zip archive cut short (no end record)";
    end--;
  }
  uint64_t count = le(data + end + 10, 2), directorySize = le(data + end + 12, 4), directory = le(data + end + 16, 4);
  // Any saturated field means zip64: the locator sits just before the end record, and the 8 bytes
  // at its offset 8 give where the zip64 end record starts, with its count, size and offset at 32,
  // 40 and 48.
  if (count == 0xFFFF || directorySize == 0xFFFFFFFF || directory == 0xFFFFFFFF) {
    if (end < kLocatorSize || le(data + end - kLocatorSize, 4) != kEnd64Locator)
      return "a zip64 archive without its zip64 end record";
    const uint64_t at = le(data + end - kLocatorSize + 8, 8);
    if (at > size || size - at < kEnd64Size || le(data + at, 4) != kEnd64) return "a damaged zip64 end record";
    count = le(data + at + 32, 8);
    directorySize = le(data + at + 40, 8);
    directory = le(data + at + 48, 8);
  }
  // Written as subtractions so that huge values cannot wrap past the size.
  if (directory > size || directorySize > size - directory) return "a zip directory beyond the end of the file";
  // Each entry takes at least 46 bytes, which bounds the count before the loop trusts it.
  if (count > directorySize / kCentralSize) return "a zip directory shorter than its entries";
  const unsigned char *p = data + directory;
  const unsigned char *stop = p + directorySize;
  for (uint64_t i = 0; i < count; i++) {
    if (static_cast<size_t>(stop - p) < kCentralSize || le(p, 4) != kCentralHeader)
      return "a damaged zip directory (entry " + std::to_string(i + 1) + ")";
    ZipMember m;
    m.flags = static_cast<int>(le(p + 8, 2));
    m.method = static_cast<int>(le(p + 10, 2));
    m.crc = static_cast<uint32_t>(le(p + 16, 4));
    m.compressedSize = le(p + 20, 4);
    m.size = le(p + 24, 4);
    const size_t nameLength = le(p + 28, 2), extraLength = le(p + 30, 2), commentLength = le(p + 32, 2);
    uint64_t local = le(p + 42, 4);
    // Name, extra field and comment must fit in what is left of the directory.
    if (static_cast<size_t>(stop - p) - kCentralSize < nameLength + extraLength + commentLength)
      return "a damaged zip directory (entry " + std::to_string(i + 1) + ")";
    m.name.assign(reinterpret_cast<const char *>(p + kCentralSize), nameLength);
    if (!zip64Extra(p + kCentralSize + nameLength, extraLength, &m.size, &m.compressedSize, &local))
      return "a damaged zip64 field in the directory entry of " + shownText(m.name);
    p += kCentralSize + nameLength + extraLength + commentLength;
    if (local > size || size - local < kLocalSize || le(data + local, 4) != kLocalHeader)
      return "the zip member " + shownText(m.name) + " is not where the directory says";
    // The bytes start after the local header's own name and extra lengths (at 26 and 28), which
    // can differ from the directory's.
    const uint64_t start = local + kLocalSize + le(data + local + 26, 2) + le(data + local + 28, 2);
    if (start > size || m.compressedSize > size - start) return "the zip member " + shownText(m.name) + " is cut short";
    m.dataOffset = start;
    members->push_back(m);
  }
  return "";
}

// Unwatches and unmaps the inflated copy and resets data_, so that data() no longer gives it;
// inflate and the destructor both begin with this.
void InflatedMember::clear() {
  if (mapped_ != nullptr) {
    unwatchMapping(mapped_);
    munmap(mapped_, size_);
  }
  mapped_ = nullptr;
  data_ = nullptr;
  size_ = 0;
}

std::string InflatedMember::inflate(const unsigned char *deflated, uint64_t compressedSize, uint64_t size) {
  clear();
  crc_ = crc32(0, nullptr, 0);
  std::string e;
  const int fd = temporaryFile("inflating it", &e);
  if (fd < 0) return e;
  z_stream z;
  memset(&z, 0, sizeof z);
  // A negative window size means raw deflate, with no zlib header or trailer, as zip members hold.
  const int started = inflateInit2(&z, -MAX_WBITS);
  if (started != Z_OK) {
    close(fd);
    return started == Z_MEM_ERROR ? "cannot be inflated: out of memory" : "cannot be inflated (zlib does not start)";
  }
  // The sizes may pass what one call of zlib takes: fed in pieces.
  const uint64_t piece = 1u << 30;
  // Static, so the 256 KiB buffer is not on the stack; it is shared by all InflatedMember objects.
  static unsigned char out[1 << 18];
  uint64_t inLeft = compressedSize, written = 0, checked = 0;
  z.next_in = const_cast<unsigned char *>(deflated);
  int status;
  do {
    // avail_in is a uInt, so the input is fed in 1 GiB pieces: 3.5 GiB goes in as 1, 1, 1 and 0.5
    // GiB.
    if (z.avail_in == 0 && inLeft > 0) {
      z.avail_in = static_cast<uInt>(inLeft < piece ? inLeft : piece);
      inLeft -= z.avail_in;
    }
    z.next_out = out;
    z.avail_out = sizeof out;
    status = ::inflate(&z, Z_NO_FLUSH);
    const size_t got = sizeof out - z.avail_out;
    crc_ = crc32(crc_, out, static_cast<uInt>(got));
    // Checked before writing, so written never passes size: a member that claims 100 bytes and
    // inflates to 101 stops here.
    if (got > size - written) {
      e = "is damaged: its deflated bytes inflate to more than its size";
      break;
    }
    // Retries on EINTR and resumes after short writes.
    for (size_t done = 0; done < got && e.empty();) {
      const ssize_t n = write(fd, out + done, got - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) e = std::string("inflating it: ") + strerror(errno);
      if (n > 0) done += static_cast<size_t>(n);
    }
    written += got;
    // roomLeft is consulted on each 64 MiB more that is written, and can set e.
    if (e.empty() && written - checked >= (64u << 20)) {
      checked = written;
      roomLeft(fd, "inflating it", &e);
    }
  } while (e.empty() && status == Z_OK);
  inflateEnd(&z);
  if (e.empty() && status == Z_MEM_ERROR) e = "cannot be inflated: out of memory";
  // A stream that stops before its end or ends at another size lands here.
  if (e.empty() && (status != Z_STREAM_END || written != size))
    e = "is damaged: its deflated bytes do not inflate to its size";
  if (e.empty() && size > 0) {
    // Mapping zero bytes is not allowed, hence the test above; the mapping stays valid after the
    // file is closed below.
    mapped_ = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped_ == MAP_FAILED) {
      mapped_ = nullptr;
      e = "inflating it: " + std::to_string(size) + " bytes cannot be mapped: " + strerror(errno) +
          (errno == ENOMEM ? " (a memory limit, ulimit -v?)" : "");
    } else {
      size_ = size;
      data_ = static_cast<const unsigned char *>(mapped_);
      madvise(mapped_, size_, MADV_SEQUENTIAL);
    }
  }
  close(fd);
  static const unsigned char nothing = 0;
  // An empty member gets a non-null pointer, so callers can rely on data() after success.
  if (e.empty() && size == 0) data_ = &nothing;
  return e;
}

std::string memberBytes(const unsigned char *archive, const ZipMember &member, InflatedMember *inflated,
                        const unsigned char **bytes) {
  // Bit 0 of the flags marks an encrypted member.
  if (member.flags & 1) return "is encrypted";
  const unsigned char *stored = archive + member.dataOffset;
  if (member.method == 0) {
    if (member.size != member.compressedSize) return "is stored with two different sizes";
    *bytes = stored;
  } else if (member.method == 8) {
    // Deflate makes at most 1032 bytes of one; more is a damaged size.
    if (member.size / 1032 > member.compressedSize) return "claims a size its compressed bytes cannot hold";
    const std::string e = inflated->inflate(stored, member.compressedSize, member.size);
    if (!e.empty()) return e;
    *bytes = inflated->data();
  } else {
    return "is compressed with zip method " + std::to_string(member.method) +
           ", not stored or deflated as numpy.savez and numpy.savez_compressed write";
  }
  // A deflated member's sum was taken while it was inflated; a stored one is summed here.
  uLong crc = inflated->crc();
  if (member.method == 0) {
    // In pieces, each let go once summed: a large member need not stay
    // resident before its rows are read.
    crc = crc32(0, nullptr, 0);
    for (uint64_t done = 0; done < member.size;) {
      // 4 MiB pieces fit crc32's uInt length.
      const uInt n = static_cast<uInt>(member.size - done < (4u << 20) ? member.size - done : (4u << 20));
      crc = crc32(crc, *bytes + done, n);
      done += n;
      releaseMappedBefore(*bytes + done);
    }
  }
  if (crc != member.crc) return "is damaged: its check sum is wrong";
  return "";
}

NpzSource::NpzSource(const unsigned char *data, size_t size, const std::string &label)
    : data_(data), size_(size), label_(label), archiveMapped_(isWatchedMapping(data)) {}

// The directory is read only on the first call; an archive with no members is an error, while
// running out of members later gives false with no error.
bool NpzSource::nextUtterance(std::string *error) {
  if (!read_) {
    read_ = true;
    const std::string e = readZipDirectory(data_, size_, &members_);
    if (!e.empty()) {
      *error = label_ + ": " + e;
      return false;
    }
    if (members_.empty()) {
      *error = label_ + ": an archive without arrays";
      return false;
    }
  }
  if (next_ >= members_.size()) return false;
  const ZipMember &m = members_[next_++];
  std::string member = m.name;
  // Strips ".npy" only when a name is left: "a.npy" becomes "a", while ".npy" stays as it is.
  if (member.size() > 4 && member.compare(member.size() - 4, 4, ".npy") == 0) member.resize(member.size() - 4);
  name_ = label_ + ": " + shownText(member);
  const unsigned char *bytes = nullptr;
  FloatMatrix matrix;
  uint64_t used = 0;
  // The pages let go as the member is read: the archive's for a stored
  // member (as it is summed, then again as its rows are read), when the
  // archive is a mapped input, or the inflated copy's.
  inflated_.clear();
  if (archiveMapped_) watchMapping(data_, size_);
  std::string e = memberBytes(data_, m, &inflated_, &bytes);
  if (e.empty() && m.method == 8) watchMapping(inflated_.data(), m.size);
  if (e.empty() && m.method != 8 && archiveMapped_) watchMapping(data_, size_);
  if (e.empty()) e = readNpyArray(bytes, m.size, &matrix, &used);
  if (!e.empty()) {
    *error = name_ + ": " + e;
    return false;
  }
  matrix_.start(matrix);
  columns_ = matrix.columns;
  frames_ = static_cast<long long>(matrix.rows);
  return true;
}

bool NpzSource::nextFrame(double *values, std::string *) {
  return matrix_.next(values);
}

// offset_ counts every byte written, which gives each local header's offset and the directory's.
void NpzWriter::put(const std::string &bytes) {
  write_(bytes.data(), bytes.size());
  offset_ += bytes.size();
}

bool NpzWriter::add(const std::string &name, const std::string &header, const unsigned char *data, size_t dataSize) {
  Entry e;
  e.name = name + ".npy";
  e.size = header.size() + dataSize;
  e.offset = offset_;
  // Without zip64 fields every size and offset has 32 bits.
  if (offset_ + 2 * (e.size + 200) > 0xFFFFFFFF) return false;
  // Header and data are summed as one member, the data in 1 GiB pieces for crc32's uInt length.
  uLong crc = crc32(0, reinterpret_cast<const Bytef *>(header.data()), static_cast<uInt>(header.size()));
  for (size_t done = 0; done < dataSize;) {
    const uInt n = static_cast<uInt>(dataSize - done < (1u << 30) ? dataSize - done : (1u << 30));
    crc = crc32(crc, data + done, n);
    done += n;
  }
  e.crc = static_cast<uint32_t>(crc);
  // version 2.0 needed, no flags, stored, a fixed time (1980-01-01)
  put(le32(kLocalHeader) + le16(20) + le16(0) + le16(0) + le16(0) + le16(0x21) + le32(e.crc) + le32(e.size) +
      le32(e.size) + le16(e.name.size()) + le16(0) + e.name + header);
  // The data goes straight to write_, not copied into a string as the header is.
  write_(data, dataSize);
  offset_ += dataSize;
  entries_.push_back(e);
  return true;
}

// Each central entry repeats its local header's fields and adds that header's offset; the end
// record gives the entry count twice, the directory's size and offset, and no comment.
void NpzWriter::finish() {
  const uint64_t directory = offset_;
  for (const Entry &e : entries_) {
    put(le32(kCentralHeader) + le16(20) + le16(20) + le16(0) + le16(0) + le16(0) + le16(0x21) + le32(e.crc) +
        le32(e.size) + le32(e.size) + le16(e.name.size()) + le16(0) + le16(0) + le16(0) + le16(0) + le32(0) +
        le32(e.offset) + e.name);
  }
  put(le32(kEnd) + le16(0) + le16(0) + le16(entries_.size()) + le16(entries_.size()) + le32(offset_ - directory) +
      le32(directory) + le16(0));
}
