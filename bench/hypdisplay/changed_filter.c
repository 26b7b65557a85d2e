/* The best simple peer of hypdisplay: a plain stdio filter, reading and
 * writing through 64 KiB buffers as hypdisplay does, that keeps the previous
 * hypothesis and writes only what changed.  Each line's first field (the
 * frame number) is skipped; a line holding only "0" starts a new screen
 * line; of any other line, the rest is compared with the previous one (eight
 * bytes at a time), and the change written: backspaces from the end of the old text
 * back to its first byte that differs, the new text from there, then blanks
 * and backspaces over what is left of the old one.  No fields beyond the
 * first, no wrapping, no character set, no label: a floor for the work of
 * comparing each update and writing its change. */
#define _POSIX_C_SOURCE 200809L
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char inputBuffer[1 << 16], outputBuffer[1 << 16];

/* Writes count copies of c (runs of blanks or backspaces). */
static void repeat(char c, size_t count) {
  static char blanks[256], backspaces[256];
  char *run = c == ' ' ? blanks : backspaces;
  if (run[0] != c) memset(run, c, sizeof blanks);
  for (; count > sizeof blanks; count -= sizeof blanks) fwrite(run, 1, sizeof blanks, stdout);
  fwrite(run, 1, count, stdout);
}

int main(void) {
  setvbuf(stdin, inputBuffer, _IOFBF, sizeof inputBuffer);
  setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
  char *line = NULL, *previous = NULL;
  const char *previousText = NULL;
  size_t capacity = 0, previousCapacity = 0, previousLength = 0;
  ssize_t got;
  while ((got = getline(&line, &capacity, stdin)) > 0) {
    size_t length = (size_t)got;
    if (line[length - 1] == '\n') line[--length] = '\0';
    /* The text after the first field and its blanks. */
    size_t start = strspn(line, " \t");
    const size_t field = strcspn(line + start, " \t");
    const int utteranceStart = field == 1 && line[start] == '0';
    start += field;
    start += strspn(line + start, " \t");
    if (utteranceStart && start == length) {
      putchar('\n');
      previousLength = 0;
      continue;
    }
    const char *text = line + start;
    length -= start;
    const size_t shorter = length < previousLength ? length : previousLength;
    size_t common = 0;
    /* Eight bytes at a time, then singly. */
    for (; common + 8 <= shorter; common += 8) {
      uint64_t a, b;
      memcpy(&a, text + common, 8);
      memcpy(&b, previousText + common, 8);
      if (a != b) break;
    }
    while (common < shorter && text[common] == previousText[common]) common++;
    if (common < length || common < previousLength) {
      repeat('\b', previousLength - common);
      fwrite(text + common, 1, length - common, stdout);
      if (previousLength > length) {
        repeat(' ', previousLength - length);
        repeat('\b', previousLength - length);
      }
    }
    /* The text becomes the previous one: the two buffers trade places. */
    char *keep = previous;
    previous = line;
    previousText = text;
    line = keep;
    const size_t keepCapacity = previousCapacity;
    previousCapacity = capacity;
    capacity = keepCapacity;
    previousLength = length;
  }
  putchar('\n');
  free(line);
  free(previous);
  return fflush(stdout) != 0 || ferror(stdout) || ferror(stdin);
}
