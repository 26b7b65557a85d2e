// Reads the header line byte by byte with getc, leaving the stream exactly
// where a scan with "vantro version %s\n" would leave it, but never storing
// more of the version token than its buffer holds.

#include "header.h"

#include "readln_internal.h"

namespace {

// Asked before a byte is taken that would read the file.
bool (*waitHook)(FILE *input) = nullptr;

// The next byte, or EOF: getc, but a read of the file only when the wait
// hook allows it.
int next(FILE *input) {
  const char *bytes;
  size_t buffered;
  if (waitHook != nullptr && SreadlnAhead(input, &bytes, &buffered) && buffered == 0 && !waitHook(input)) return EOF;
  return getc(input);
}

// White space as the scan functions know it in the C locale.
bool isScanSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Consumes white space; the first other byte is put back.
void skipSpace(FILE *input) {
  int c;
  do c = next(input);
  while (c != EOF && isScanSpace(c));
  if (c != EOF) ungetc(c, input);
}

// Consumes word if the input holds it here; the first byte that differs is
// put back.
bool matchWord(FILE *input, const char *word) {
  for (; *word != '\0'; word++) {
    const int c = next(input);
    if (c != static_cast<unsigned char>(*word)) {
      if (c != EOF) ungetc(c, input);
      return false;
    }
  }
  return true;
}

}  // namespace

int readHeader(FILE *input, char version[VERSION_SIZE], bool (*wait)(FILE *input)) {
  waitHook = wait;
  if (!matchWord(input, "vantro")) return 0;
  skipSpace(input);
  if (!matchWord(input, "version")) return 0;
  skipSpace(input);
  int length = 0;
  int c = next(input);
  while (c != EOF && !isScanSpace(c)) {
    if (length < VERSION_SIZE - 1) version[length++] = static_cast<char>(c);
    c = next(input);
  }
  version[length] = '\0';
  if (length == 0) return 0;  // the end of input came before the token
  if (c != EOF) skipSpace(input);
  return !ferror(input);  // a read error is no header, wherever it came
}
