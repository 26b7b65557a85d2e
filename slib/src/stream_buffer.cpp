// The GNU C library's FILE keeps its unread bytes between _IO_read_ptr and
// _IO_read_end: the same two pointers that getc_unlocked reads and advances.

#include "stream_buffer.h"

namespace slib {

#if defined(__GLIBC__)
size_t streamBuffered(FILE *stream, const char **bytes) {
  *bytes = stream->_IO_read_ptr;
  return stream->_IO_read_ptr < stream->_IO_read_end ? static_cast<size_t>(stream->_IO_read_end - stream->_IO_read_ptr)
                                                      : 0;
}

void streamTake(FILE *stream, size_t count) {
  stream->_IO_read_ptr += count;
}
#else
size_t streamBuffered(FILE *, const char **bytes) {
  *bytes = nullptr;
  return 0;
}

void streamTake(FILE *, size_t) {}
#endif

}  // namespace slib
