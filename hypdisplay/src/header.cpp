// Reads the header line byte by byte, leaving the input exactly where a scan
// with "vantro version %s\n" would leave it, but never storing more of the
// version token than its buffer holds.

#include "header.h"

namespace {

constexpr int kEnd = -1;

// Asked before a read of the input.
bool (*waitHook)(int fd) = nullptr;

// The next byte, or kEnd; a read of the input only when the wait hook allows
// it.
int next(Input *input) {
  if (inputWaiting(input) == 0) {
    if (input->ended || (waitHook != nullptr && !waitHook(input->fd))) return kEnd;
    if (inputRead(input) != kReadSome) return kEnd;  // a read error is no header either
  }
  return static_cast<unsigned char>(input->bytes[input->start++]);
}

// Puts back the byte that next has just taken.
void putBack(Input *input) {
  input->start--;
}

// White space as the scan functions know it in the C locale.
bool isScanSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Consumes white space; the first other byte is left.
void skipSpace(Input *input) {
  int c;
  do c = next(input);
  while (c != kEnd && isScanSpace(c));
  if (c != kEnd) putBack(input);
}

// Consumes word if the input holds it here; the first byte that differs is
// left.
bool matchWord(Input *input, const char *word) {
  for (; *word != '\0'; word++) {
    const int c = next(input);
    if (c != static_cast<unsigned char>(*word)) {
      if (c != kEnd) putBack(input);
      return false;
    }
  }
  return true;
}

}  // namespace

int readHeader(Input *input, char version[VERSION_SIZE], bool (*wait)(int fd)) {
  waitHook = wait;
  if (!matchWord(input, "vantro")) return 0;
  skipSpace(input);
  if (!matchWord(input, "version")) return 0;
  skipSpace(input);
  int length = 0;
  int c = next(input);
  while (c != kEnd && !isScanSpace(c)) {
    if (length < VERSION_SIZE - 1) version[length++] = static_cast<char>(c);
    c = next(input);
  }
  version[length] = '\0';
  if (length == 0) return 0;  // the end of input came before the token
  if (c != kEnd) skipSpace(input);
  return 1;
}
