/* A plain C caller of the library: includes the header as C and links
 * libslib.a with the C compiler alone. */
#include <stdio.h>
#include <string.h>

#include "slib.h"

/* A contiguous array indexed the C way. */
static int arrayWorks(void) {
  float **a = Sfloat2d(2, 3);
  int i, j, ok;
  for (i = 0; i < 2; i++)
    for (j = 0; j < 3; j++) a[i][j] = (float)(10 * i + j);
  ok = a[0][5] == 12.0f && (char *)a[0] == (char *)a + 2 * sizeof(float *);
  Sfree(a);
  return ok;
}

/* Two lines, the last without its newline, then the end of input. */
static int linesWork(void) {
  FILE *stream = tmpfile();
  char *first, *second;
  int ok;
  if (stream == NULL) return 0;
  fputs("first\nsecond", stream);
  rewind(stream);
  first = Sreadln(stream);
  second = Sreadln(stream);
  ok = strcmp(first, "first") == 0 && strcmp(second, "second") == 0 && Sreadln(stream) == NULL;
  Sfree(first);
  Sfree(second);
  fclose(stream);
  return ok;
}

int main(void) {
  char *copy = Sstrdup("hello");
  int ok = strcmp(copy, "hello") == 0;
  ok = ok && strcmp(Sbasename("a/b/c"), "c") == 0;
  Sfree(copy);
  ok = ok && arrayWorks() && linesWork();
  return ok ? 0 : 1;
}
