/* A plain C caller of the library: includes the header as C and links
 * libslib.a with the C compiler alone. */
#include <string.h>

#include "slib.h"

int main(void) {
  char *copy = Sstrdup("hello");
  int ok = strcmp(copy, "hello") == 0;
  ok = ok && strcmp(Sbasename("a/b/c"), "c") == 0;
  Sfree(copy);
  return ok ? 0 : 1;
}
