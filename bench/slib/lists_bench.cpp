// Line lists and text tables: SfreadList and SfscanTable against a plain
// baseline (POSIX getline, each line pushed into a std::vector<std::string>)
// on the same generated file of about 100 MB, side by side in one run.  The
// file is a table: rows of up to eight words separated by blanks and tabs,
// with some comment and empty lines.  Each pass opens the file, reads all of
// it into the reader's result, releases the result and closes the file.  The
// passes rotate the order of the three readers; medians are compared.
//
//   lists_bench [megabytes [passes]]      (default 100 MB, 5 passes)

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

namespace {

// Rows of one to eight words of 1 to 12 letters or digits, separated by one
// or two blanks or tabs; one line in fifty a comment, one in fifty empty.
// A fixed seed keeps runs comparable.
long writeTable(FILE *out, long target) {
  bench::Random random;
  auto next = [&random] { return random.next(); };
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789.-";
  std::string line;
  long written = 0, lines = 0;
  while (written < target) {
    line.clear();
    const uint64_t kind = next() % 50;
    if (kind == 0) {
      line = "# comment line";
    } else if (kind != 1) {
      const int words = 1 + static_cast<int>(next() % 8);
      for (int w = 0; w < words; w++) {
        if (w > 0) line += next() % 4 == 0 ? "\t" : next() % 8 == 0 ? "  " : " ";
        const int length = 1 + static_cast<int>(next() % 12);
        for (int i = 0; i < length; i++) line += letters[next() % (sizeof letters - 1)];
      }
    }
    line += '\n';
    fwrite(line.data(), 1, line.size(), out);
    written += static_cast<long>(line.size());
    lines++;
  }
  return lines;
}

long readWithSfreadList(const char *path) {
  FILE *in = fopen(path, "r");
  int n;
  char **list = SfreadList(in, &n);
  fclose(in);
  Sfree(list);
  return n;
}

long readWithSfscanTable(const char *path) {
  FILE *in = fopen(path, "r");
  int rows, columns;
  char ***table = SfscanTable(in, &rows, &columns);
  fclose(in);
  Sfree(table);
  return rows;
}

long readWithGetline(const char *path) {
  FILE *in = fopen(path, "r");
  std::vector<std::string> lines;
  char *line = nullptr;
  size_t capacity = 0;
  ssize_t n;
  while ((n = getline(&line, &capacity, in)) != -1) {
    if (n > 0 && line[n - 1] == '\n') n--;
    lines.emplace_back(line, static_cast<size_t>(n));
  }
  free(line);
  fclose(in);
  return static_cast<long>(lines.size());
}

}  // namespace

int main(int argc, char **argv) {
  const long megabytes = argc > 1 ? atol(argv[1]) : 100;
  const int passes = argc > 2 ? atoi(argv[2]) : 5;
  if (megabytes <= 0 || megabytes > 1000 || passes <= 0) {
    fprintf(stderr, "usage: %s [megabytes (1 to 1000) [passes]]\n", argv[0]);
    return 2;
  }
  const char *dir = getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp";
  std::string path = std::string(dir) + "/lists_bench-XXXXXX";
  const int fd = mkstemp(&path[0]);
  if (fd < 0) {
    perror("mkstemp");
    return 1;
  }
  FILE *out = fdopen(fd, "w");
  const long lines = writeTable(out, megabytes << 20);
  fclose(out);
  printf("file: %ld lines, %ld MB\n", lines, megabytes);

  // One untimed pass of each warms the page cache and the allocator, and
  // checks what each reader saw: every line, and every line that is neither
  // empty nor a comment.
  const long listed = readWithSfreadList(path.c_str()), got = readWithGetline(path.c_str());
  const long tableRows = readWithSfscanTable(path.c_str());
  if (listed != lines || got != lines || tableRows <= 0 || tableRows >= lines) {
    fprintf(stderr, "readers disagree: %ld lines written, SfreadList %ld, getline %ld, SfscanTable %ld rows\n", lines,
            listed, got, tableRows);
    unlink(path.c_str());
    return 1;
  }

  long (*const readers[3])(const char *) = {readWithSfreadList, readWithSfscanTable, readWithGetline};
  std::vector<double> times[3];
  for (int pass = 0; pass < passes; pass++) {
    for (int turn = 0; turn < 3; turn++) {
      const int which = (pass + turn) % 3;  // the order rotates
      const double start = bench::now();
      readers[which](path.c_str());
      times[which].push_back(bench::now() - start);
    }
  }
  unlink(path.c_str());

  const double tl = bench::median(times[0]), tt = bench::median(times[1]), tg = bench::median(times[2]);
  printf("passes: %d, medians of processor time\n", passes);
  printf("SfreadList:                %8.3f s  %12.0f lines/s\n", tl, lines / tl);
  printf("SfscanTable:               %8.3f s  %12.0f lines/s\n", tt, lines / tt);
  printf("getline into vector<string>: %6.3f s  %12.0f lines/s\n", tg, lines / tg);
  printf("ratio SfreadList / baseline:  %.2f (goal: at most 1.00)\n", tl / tg);
  printf("ratio SfscanTable / baseline: %.2f\n", tt / tg);
  return 0;
}
