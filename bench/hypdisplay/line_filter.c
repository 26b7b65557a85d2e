/* The floor for hypdisplay's speed: a plain line filter that reads each line
 * of standard input and writes it to standard output through stdio, with
 * buffers of 64 KiB as hypdisplay reads its input (and writes a backlog's
 * changes) in blocks of 64 KiB. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>

static char inputBuffer[1 << 16], outputBuffer[1 << 16];

int main(void) {
  setvbuf(stdin, inputBuffer, _IOFBF, sizeof inputBuffer);
  setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
  char *line = NULL;
  size_t capacity = 0;
  ssize_t length;
  while ((length = getline(&line, &capacity, stdin)) > 0) fwrite(line, 1, (size_t)length, stdout);
  free(line);
  return fflush(stdout) != 0 || ferror(stdout) || ferror(stdin);
}
