// Line reading: Sreadln against POSIX getline on the same generated file of
// about 100 MB of lines of mixed length, side by side in one run.  Each pass
// opens the file, reads every line to the end and closes it; Sreadln's lines
// are freed as a caller would.  The passes alternate between the two readers
// and the medians are compared.
//
//   readln_bench [megabytes [passes]]      (default 100 MB, 7 passes)

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_util.h"
#include "slib.h"
#include "support/files.h"

namespace {

struct Totals {
  long lines = 0;
  long bytes = 0;  // line bytes without newlines: both readers must agree
};

// Mostly short lines, a quarter of medium ones, a few long ones and some
// empty ones, in printable bytes; a fixed seed keeps runs comparable.
long writeLines(FILE *out, long target) {
  bench::Random random;
  auto next = [&random] { return random.next(); };
  std::string line;
  long written = 0, lines = 0;
  while (written < target) {
    const uint64_t kind = next() % 100;
    size_t length = kind < 5 ? 0 : kind < 70 ? next() % 80 : kind < 97 ? 80 + next() % 220 : 300 + next() % 3000;
    line.clear();
    for (size_t i = 0; i < length; i++) line += static_cast<char>(' ' + next() % 95);
    line += '\n';
    fwrite(line.data(), 1, line.size(), out);
    written += static_cast<long>(line.size());
    lines++;
  }
  return lines;
}

// The byte count is taken in the untimed check only: Sreadln's caller
// would need a strlen for it, getline's caller gets it free.
Totals readWithSreadln(const char *path, bool countBytes) {
  Totals t;
  FILE *in = fopen(path, "r");
  while (char *line = Sreadln(in)) {
    t.lines++;
    if (countBytes) t.bytes += static_cast<long>(strlen(line));
    Sfree(line);
  }
  fclose(in);
  return t;
}

Totals readWithGetline(const char *path) {
  Totals t;
  FILE *in = fopen(path, "r");
  char *line = nullptr;
  size_t capacity = 0;
  ssize_t n;
  while ((n = getline(&line, &capacity, in)) != -1) {
    t.lines++;
    t.bytes += n - (n > 0 && line[n - 1] == '\n');
  }
  free(line);
  fclose(in);
  return t;
}

}  // namespace

int main(int argc, char **argv) {
  const long megabytes = argc > 1 ? atol(argv[1]) : 100;
  const int passes = argc > 2 ? atoi(argv[2]) : 7;
  if (megabytes <= 0 || passes <= 0) {
    fprintf(stderr, "usage: %s [megabytes [passes]]\n", argv[0]);
    return 2;
  }
  const TempFile file;
  const std::string &path = file.path();
  FILE *out = fopen(path.c_str(), "w");
  if (out == nullptr) {
    perror(path.c_str());
    return 1;
  }
  const long lines = writeLines(out, megabytes << 20);
  fclose(out);
  printf("file: %ld lines, %ld MB\n", lines, megabytes);

  // One untimed pass of each warms the page cache and the allocator, and
  // checks that both readers see the same lines.
  Totals s = readWithSreadln(path.c_str(), true), g = readWithGetline(path.c_str());
  if (s.lines != g.lines || s.bytes != g.bytes || s.lines != lines) {
    fprintf(stderr, "readers disagree: Sreadln %ld lines %ld bytes, getline %ld lines %ld bytes\n", s.lines, s.bytes,
            g.lines, g.bytes);
    return 1;
  }
  std::vector<double> sreadln, getln;
  for (int pass = 0; pass < passes; pass++) {
    for (int which = 0; which < 2; which++) {
      const bool sreadlnTurn = (pass + which) % 2 == 0;  // the order alternates
      const double start = bench::processSeconds();
      if (sreadlnTurn)
        readWithSreadln(path.c_str(), false);
      else
        readWithGetline(path.c_str());
      (sreadlnTurn ? sreadln : getln).push_back(bench::processSeconds() - start);
    }
  }

  const double ts = bench::median(sreadln), tg = bench::median(getln);
  printf("passes: %d, medians of processor time\n", passes);
  printf("Sreadln: %8.3f s  %12.0f lines/s\n", ts, lines / ts);
  printf("getline: %8.3f s  %12.0f lines/s\n", tg, lines / tg);
  printf("ratio (Sreadln time / getline time): %.2f (goal: at most 1.5)\n", ts / tg);
  return 0;
}
