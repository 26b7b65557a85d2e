// The values of Sgetargs's option entries as text and back: the value texts
// of the usage listing and of sprintfptr/fprintfptr, and the conversions of
// command-line words by sscanfptr.  The argument scan itself is getargs.cpp.

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "exit.h"
#include "getargs_internal.h"
#include "slib.h"

// Value texts of the public sprintfptr are built in the caller's buffer of
// this many bytes, terminator included.
static const int valueBufferSize = 1024;

/* ---------------------------------------------------------------------------
 * Value texts
 * ------------------------------------------------------------------------- */

// The length modifier in front of the conversion letter of format: 'H' for
// "hh", 'q' for "ll", otherwise the modifier letter itself, or 0.  A "d"
// entry's variable is an int and an "f" entry's a float whatever the format
// says, so the value is widened to what the modifier makes printf take.
static char lengthModifier(const char *format) {
  const size_t n = strlen(format);
  if (n < 2) return 0;
  const char m = format[n - 2];
  if (n >= 3 && format[n - 3] == m && (m == 'l' || m == 'h')) return m == 'l' ? 'q' : 'H';
  if (m != '\0' && strchr("hlqLjzt", m) != nullptr) return m;
  return 0;
}

static int formatInt(char *buffer, size_t size, const char *format, int value) {
  switch (lengthModifier(format)) {
    case 'l':
      return snprintf(buffer, size, format, static_cast<long>(value));
    case 'q':
    case 'L':
      return snprintf(buffer, size, format, static_cast<long long>(value));
    case 'j':
      return snprintf(buffer, size, format, static_cast<intmax_t>(value));
    case 'z':
      return snprintf(buffer, size, format, static_cast<ssize_t>(value));
    case 't':
      return snprintf(buffer, size, format, static_cast<ptrdiff_t>(value));
    default:
      return snprintf(buffer, size, format, value);
  }
}

int SgetargsFormatValue(char *buffer, size_t size, const char *format, char type, const void *dest) {
  switch (type) {
    case 'c': {
      const unsigned char c = *static_cast<const unsigned char *>(dest);
      if (lengthModifier(format) == 'l') return snprintf(buffer, size, format, static_cast<wint_t>(c));
      return snprintf(buffer, size, format, static_cast<int>(c));
    }
    case 's': {
      const char *text = *static_cast<char *const *>(dest);
      if (text == nullptr) return snprintf(buffer, size, "%s", "(null)");
      return snprintf(buffer, size, format, text);
    }
    case 'd':
      return formatInt(buffer, size, format, *static_cast<const int *>(dest));
    case 'f': {
      const float value = *static_cast<const float *>(dest);
      if (lengthModifier(format) == 'L') return snprintf(buffer, size, format, static_cast<long double>(value));
      return snprintf(buffer, size, format, static_cast<double>(value));
    }
    default:
      SgetargsFormatError(format);
  }
}

int SgetargsValueLength(const SgetargsOption *option) {
  const int length = SgetargsFormatValue(nullptr, 0, option->format, option->type, option->dest);
  return length < 0 ? 0 : length;
}

char *SgetargsValueText(const SgetargsOption *option, int *length) {
  int n = SgetargsValueLength(option);
  // The length came from snprintf, so n + 1 fits an int unless n is INT_MAX.
  if (n == INT_MAX) n = INT_MAX - 1;
  char *text = static_cast<char *>(Smalloc(n + 1));
  const int written = SgetargsFormatValue(text, static_cast<size_t>(n) + 1, option->format, option->type, option->dest);
  if (written <= 0) {
    text[0] = '\0';
    n = 0;
  } else if (written < n) {
    n = written;
  }
  *length = n;
  return text;
}

void SgetargsFormatError(const char *format) {
  fprintf(stderr, "\nSgetargs: format not recognised: %s\n", format != nullptr ? format : "(null)");
  fprintf(stderr, "Sgetargs: please write me!\n");
  SlibExit(1);
}

int sprintfptr(char *buffer, const char *format, char type, const void *dest) {
  const int length = SgetargsFormatValue(buffer, valueBufferSize, format, type, dest);
  if (length < 0) {
    buffer[0] = '\0';
    return 0;
  }
  return length < valueBufferSize ? length : valueBufferSize - 1;
}

int fprintfptr(FILE *output, const char *format, char type, const void *dest) {
  // The text is built in a buffer sized to it, so a long value is written
  // whole.
  SgetargsOption entry;
  entry.format = format;
  entry.type = type;
  entry.dest = const_cast<void *>(dest);
  int length = 0;
  char *text = SgetargsValueText(&entry, &length);
  const int result = fprintf(output, "%s", text);
  Sfree(text);
  return result;
}

/* ---------------------------------------------------------------------------
 * Conversions of command-line words
 * ------------------------------------------------------------------------- */

static const char *skipSpace(const char *word) {
  while (isspace(static_cast<unsigned char>(*word))) word++;
  return word;
}

// "%d": leading white space skipped, the longest decimal number taken, the
// rest ignored.  A number outside the int range is not converted, like any
// other failed conversion.  EOF when nothing but white space was left.
static int scanInt(const char *word, int *dest) {
  const char *start = skipSpace(word);
  if (*start == '\0') return EOF;
  const int savedErrno = errno;
  errno = 0;
  char *end = nullptr;
  const long value = strtol(start, &end, 10);
  const bool inRange = errno != ERANGE && value >= INT_MIN && value <= INT_MAX;
  errno = savedErrno;
  if (end == start || !inRange) return 0;
  *dest = static_cast<int>(value);
  return 1;
}

// "%f": the scan itself.  A float has no undefined conversion to fear: a
// value beyond its range becomes an infinity.
static int scanFloat(const char *word, float *dest) {
  return sscanf(word, "%f", dest);
}

int sscanfptr(const char *word, const char *format, char type, void *dest) {
  switch (type) {
    case 'c':
      // "%c" takes the first character, white space included; an empty word
      // has none and leaves the variable as it was.
      if (word[0] == '\0') return EOF;
      *static_cast<char *>(dest) = word[0];
      return 1;
    case 's':
      *static_cast<char **>(dest) = const_cast<char *>(word);
      return 1;
    case 'd':
      return scanInt(word, static_cast<int *>(dest));
    case 'f':
      return scanFloat(word, static_cast<float *>(dest));
    default:
      SgetargsFormatError(format);
  }
}
