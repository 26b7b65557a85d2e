/* wordcount: counts the lines and words of its standard input with slib's
 * line reader and word counter, and names itself with slib's base name.
 * Built against an installed slib, with pkg-config and with find_package. */
#include <slib.h>
#include <stdio.h>

int main(int argc, char **argv) {
  char *line;
  int lines = 0, words = 0;
  (void)argc;
  while ((line = Sreadln(stdin)) != NULL) {
    lines++;
    words += ScountWords(line);
    Sfree(line);
  }
  printf("%s: %d lines, %d words\n", Sbasename(argv[0]), lines, words);
  return 0;
}
