// Line lists and text tables: SfreadList and SfscanTable against the plain
// code one would write instead, on the same generated file of about 100 MB,
// side by side in one run.
//
//   SfreadList's peers:
//   - slurp and split: the file's size from fstat, one read(2) of it into
//     one buffer, then every newline made a NUL and a pointer to the next
//     line pushed onto a std::vector<char *>;
//   - slurp and split with large pages: the same, but given what the
//     library gives itself: madvise(MADV_HUGEPAGE) on the buffer and on the
//     pointer array (grown by realloc) wherever the library asks for it, on
//     blocks of 8 MB and more;
//   - count first: the buffer read as above, its newlines counted (memchr),
//     an array of exactly that many pointers filled; without large pages,
//     and with them as the library asks.
//   SfscanTable's peers:
//   - getline and split: getline(3) into one reused buffer; comment and
//     empty lines skipped; every other line split at blanks and tabs
//     (strspn, strcspn), each field copied with its NUL onto one text grown
//     by realloc, its offset onto an array of 32-bit offsets, the row's
//     first field index onto another (half the memory of the library's
//     result: no table of pointers);
//   - getline and table: the same reading, then the library's own result
//     built from it: one block of R row pointers, R x K cell pointers
//     (null after a row's last field) and the texts, with large pages asked
//     for as the library does.
//   And the lines alone (getline, each line a std::string pushed onto a
//   std::vector, no splitting), the baseline of this bench's earlier figures.
//
// The file is a table: rows of up to eight words separated by blanks and
// tabs, with some comment and empty lines.  Every run of a reader is a child
// process of its own (fork and exec), which opens the file, reads all of it
// into the reader's result, releases the result and ends; it reports the
// processor time of the read alone, and the process's peak resident memory
// and page faults.  The passes rotate the order of the cases; medians are
// compared.  The library's readers also run with large pages barred (as on
// a system without transparent huge pages).  With -before, the same cases
// run also in another build of this bench, linked with an earlier library,
// interleaved with these.
//
//   lists_bench [-before PATH] [megabytes [passes]]   (default 100 MB, 5 passes)
//   lists_bench -case NAME FILE                       (one run, as the driver does)
//
// Where times are noisy, one run of a case under
//   valgrind --tool=callgrind --callgrind-out-file=/dev/null lists_bench -case NAME FILE
// counts its instructions (the process's own; not the kernel's copying and
// page clearing).

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_util.h"
#include "slib.h"
#include "support/files.h"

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

// Each reader returns what it read: lines, or rows of the table.

long withSfreadList(FILE *in) {
  int n;
  char **list = SfreadList(in, &n);
  Sfree(list);
  return n;
}

long withSfscanTable(FILE *in) {
  int rows, columns;
  char ***table = SfscanTable(in, &rows, &columns);
  Sfree(table);
  return rows;
}

long slurpAndSplit(FILE *in) {
  struct stat status;
  if (fstat(fileno(in), &status) != 0) return -1;
  const size_t size = static_cast<size_t>(status.st_size);
  char *text = static_cast<char *>(malloc(size + 1));
  size_t got = 0;
  for (ssize_t n; got < size && (n = read(fileno(in), text + got, size - got)) > 0;) got += static_cast<size_t>(n);
  if (got > 0 && text[got - 1] != '\n') text[got++] = '\n';
  std::vector<char *> lines;
  for (char *p = text, *end = text + got; p < end;) {
    char *newline = static_cast<char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
    *newline = '\0';
    lines.push_back(p);
    p = newline + 1;
  }
  const long n = static_cast<long>(lines.size());
  free(text);
  return n;
}

// Asks for large pages on a new block of 8 MB or more, as the library does
// (every page the block touches).
void largePages(void *block, size_t size) {
  const uintptr_t page = 4096;
  if (size < (8u << 20)) return;
  const uintptr_t from = reinterpret_cast<uintptr_t>(block) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + size + page - 1) & ~(page - 1);
  madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
}

// A buffer grown by doubling with realloc, as plain C code keeps one; with
// large, asking for large pages after each growth.
template <typename T>
struct Grown {
  T *items = nullptr;
  size_t used = 0, capacity = 0;
  bool large = false;
  T *room(size_t more) {
    if (capacity - used < more) {
      capacity = std::max(std::max<size_t>(4096, 2 * capacity), used + more);
      items = static_cast<T *>(realloc(items, capacity * sizeof(T)));
      if (large) largePages(items, capacity * sizeof(T));
    }
    return items + used;
  }
};

// The whole file in one buffer of its size and a newline, read with one
// read(2) (more where it returns less); null when it cannot be measured.
char *slurp(FILE *in, size_t *size, bool large) {
  struct stat status;
  if (fstat(fileno(in), &status) != 0) return nullptr;
  const size_t bytes = static_cast<size_t>(status.st_size);
  char *text = static_cast<char *>(malloc(bytes + 1));
  if (large) largePages(text, bytes + 1);
  size_t got = 0;
  for (ssize_t n; got < bytes && (n = read(fileno(in), text + got, bytes - got)) > 0;) got += static_cast<size_t>(n);
  if (got > 0 && text[got - 1] != '\n') text[got++] = '\n';
  *size = got;
  return text;
}

long slurpAndSplitLarge(FILE *in) {
  size_t size;
  char *text = slurp(in, &size, true);
  if (text == nullptr) return -1;
  Grown<char *> lines;
  lines.large = true;
  for (char *p = text, *end = text + size; p < end;) {
    char *newline = static_cast<char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
    *newline = '\0';
    *lines.room(1) = p;
    lines.used++;
    p = newline + 1;
  }
  const long n = static_cast<long>(lines.used);
  free(lines.items);
  free(text);
  return n;
}

long countFirstWith(FILE *in, bool large) {
  size_t size;
  char *text = slurp(in, &size, large);
  if (text == nullptr) return -1;
  size_t count = 0;
  for (const char *p = text, *end = text + size; (p = static_cast<const char *>(memchr(p, '\n', end - p))); p++)
    count++;
  char **lines = static_cast<char **>(malloc(count * sizeof(char *)));
  if (large) largePages(lines, count * sizeof(char *));
  size_t line = 0;
  for (char *p = text, *end = text + size; p < end;) {
    char *newline = static_cast<char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
    *newline = '\0';
    lines[line++] = p;
    p = newline + 1;
  }
  free(lines);
  free(text);
  return static_cast<long>(line);
}

long countFirst(FILE *in) {
  return countFirstWith(in, false);
}

long countFirstLarge(FILE *in) {
  return countFirstWith(in, true);
}

// One line from getline (n bytes): unless it is blank or a comment, a row
// whose fields, split at blanks and tabs, are copied to text each ending in
// a NUL, with their offsets in fields and the row's first field in rows.
void splitLine(char *line, ssize_t n, Grown<char> *text, Grown<uint32_t> *fields, Grown<uint32_t> *rows) {
  if (n > 0 && line[n - 1] == '\n') line[--n] = '\0';
  if (line[0] == '#' || line[0] == '\0') return;
  *rows->room(1) = static_cast<uint32_t>(fields->used);
  rows->used++;
  char *out = text->room(static_cast<size_t>(n) + 1);
  for (char *p = line + strspn(line, " \t"); *p != '\0'; p += strspn(p, " \t")) {
    const size_t length = strcspn(p, " \t");
    *fields->room(1) = static_cast<uint32_t>(out - text->items);
    fields->used++;
    memcpy(out, p, length);
    out[length] = '\0';
    out += length + 1;
    p += length;
  }
  text->used = static_cast<size_t>(out - text->items);
}

long getlineAndSplit(FILE *in) {
  Grown<char> text;
  Grown<uint32_t> fields, rows;
  char *line = nullptr;
  size_t capacity = 0;
  for (ssize_t n; (n = getline(&line, &capacity, in)) != -1;) splitLine(line, n, &text, &fields, &rows);
  free(line);
  free(text.items);
  free(fields.items);
  free(rows.items);
  return static_cast<long>(rows.used);
}

// getline and split, then the table the library returns: one block of
// row pointers, cell pointers and texts.
long getlineAndTable(FILE *in) {
  Grown<char> text;
  Grown<uint32_t> fields, rows;
  text.large = fields.large = rows.large = true;
  char *line = nullptr;
  size_t capacity = 0;
  size_t columns = 0;
  for (ssize_t n; (n = getline(&line, &capacity, in)) != -1;) {
    const size_t first = fields.used;
    splitLine(line, n, &text, &fields, &rows);
    columns = std::max(columns, fields.used - first);
  }
  free(line);
  const size_t r = rows.used;
  const size_t blockSize = (r + r * columns) * sizeof(char *) + text.used;
  char ***table = static_cast<char ***>(malloc(blockSize > 0 ? blockSize : 1));
  largePages(table, blockSize);
  char **cells = reinterpret_cast<char **>(table + r);
  char *texts = reinterpret_cast<char *>(cells + r * columns);
  if (text.used > 0) memcpy(texts, text.items, text.used);
  for (size_t row = 0; row < r; row++) {
    char **cell = cells + row * columns;
    table[row] = cell;
    const size_t from = rows.items[row], to = row + 1 < r ? rows.items[row + 1] : fields.used;
    size_t k = 0;
    for (size_t f = from; f < to; f++) cell[k++] = texts + fields.items[f];
    for (; k < columns; k++) cell[k] = nullptr;
  }
  free(text.items);
  free(fields.items);
  free(rows.items);
  free(table);
  return static_cast<long>(r);
}

// The lines alone, each a std::string in a std::vector, without splitting.
long getlineLines(FILE *in) {
  std::vector<std::string> lines;
  char *line = nullptr;
  size_t capacity = 0;
  for (ssize_t n; (n = getline(&line, &capacity, in)) != -1;) {
    if (n > 0 && line[n - 1] == '\n') n--;
    lines.emplace_back(line, static_cast<size_t>(n));
  }
  free(line);
  return static_cast<long>(lines.size());
}

struct Case {
  const char *name;
  long (*read)(FILE *);
};

const Case cases[] = {
    {"SfreadList", withSfreadList},
    {"slurp+split", slurpAndSplit},
    {"slurp+split large pages", slurpAndSplitLarge},
    {"count first", countFirst},
    {"count first large pages", countFirstLarge},
    {"SfscanTable", withSfscanTable},
    {"getline+split", getlineAndSplit},
    {"getline+table", getlineAndTable},
    {"getline lines only", getlineLines},
};

// One run: prints the count read, the processor seconds of the read, the
// peak resident kilobytes and the minor page faults of the process.
int runCase(const char *name, const char *path) {
  for (const Case &c : cases) {
    if (strcmp(c.name, name) != 0) continue;
    FILE *in = fopen(path, "r");
    if (in == nullptr) {
      perror(path);
      return 1;
    }
    const double start = bench::processSeconds();
    const long count = c.read(in);
    const double seconds = bench::processSeconds() - start;
    fclose(in);
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    printf("%ld %.6f %ld %ld\n", count, seconds, usage.ru_maxrss, usage.ru_minflt);
    return 0;
  }
  fprintf(stderr, "no case %s\n", name);
  return 2;
}

struct Run {
  long count = -1;
  double seconds = 0;
  long peakKb = 0, faults = 0;
};

// Runs one case in a child process of the given program; with smallPages,
// the child may not have large pages (transparent huge pages are off for
// it), whatever the code asks for.
Run runChild(const char *program, const char *name, const char *path, bool smallPages = false) {
  int out[2];
  Run run;
  if (pipe(out) != 0) return run;
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    if (smallPages) prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
    close(out[0]);
    close(out[1]);
    execl(program, program, "-case", name, path, static_cast<char *>(nullptr));
    _exit(127);
  }
  close(out[1]);
  char reply[256] = "";
  size_t got = 0;
  for (ssize_t n; got < sizeof reply - 1 && (n = read(out[0], reply + got, sizeof reply - 1 - got)) > 0;)
    got += static_cast<size_t>(n);
  reply[got] = '\0';
  close(out[0]);
  int status;
  waitpid(child, &status, 0);
  if (sscanf(reply, "%ld %lf %ld %ld", &run.count, &run.seconds, &run.peakKb, &run.faults) != 4) run.count = -1;
  return run;
}

struct Series {
  const char *program;
  const char *name;
  std::string label;
  bool smallPages;
  std::vector<double> seconds, peakKb, faults;
  long count = -1;
};

}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && strcmp(argv[1], "-case") == 0) return runCase(argv[2], argv[3]);
  const char *before = nullptr;
  int arg = 1;
  if (argc > 2 && strcmp(argv[1], "-before") == 0) {
    before = argv[2];
    arg = 3;
  }
  const long megabytes = argc > arg ? atol(argv[arg]) : 100;
  const int passes = argc > arg + 1 ? atoi(argv[arg + 1]) : 5;
  if (megabytes <= 0 || megabytes > 1000 || passes <= 0) {
    fprintf(stderr, "usage: %s [-before PATH] [megabytes (1 to 1000) [passes]]\n", argv[0]);
    return 2;
  }
  const TempFile file;
  const std::string &path = file.path();
  FILE *out = fopen(path.c_str(), "w");
  if (out == nullptr) {
    perror(path.c_str());
    return 1;
  }
  const long lines = writeTable(out, megabytes << 20);
  fclose(out);
  struct stat status;
  stat(path.c_str(), &status);
  const double fileMb = status.st_size / 1048576.0;
  printf("file: %ld lines, %.1f MB; pointers of its line list: %.1f MB\n", lines, fileMb,
         lines * sizeof(char *) / 1048576.0);

  std::vector<Series> series;
  for (const Case &c : cases) {
    series.push_back({argv[0], c.name, c.name, false, {}, {}, {}, -1});
    if (strncmp(c.name, "Sf", 2) != 0) continue;
    series.push_back({argv[0], c.name, std::string(c.name) + " small pages", true, {}, {}, {}, -1});
    if (before != nullptr) series.push_back({before, c.name, std::string(c.name) + " before", false, {}, {}, {}, -1});
  }
  // One untimed run of each warms the page cache.
  for (Series &s : series) s.count = runChild(s.program, s.name, path.c_str(), s.smallPages).count;
  for (int pass = 0; pass < passes; pass++) {
    for (size_t turn = 0; turn < series.size(); turn++) {
      Series &s = series[(pass + turn) % series.size()];  // the order rotates
      const Run run = runChild(s.program, s.name, path.c_str(), s.smallPages);
      if (run.count != s.count) s.count = -2;
      s.seconds.push_back(run.seconds);
      s.peakKb.push_back(static_cast<double>(run.peakKb));
      s.faults.push_back(static_cast<double>(run.faults));
    }
  }

  printf("passes: %d, medians; time is processor time of the read, memory the process's peak\n", passes);
  printf("%-26s %10s %9s %12s %10s %14s\n", "case", "count", "time s", "lines/s", "peak MB", "page faults");
  std::vector<double> medians(series.size());
  for (size_t i = 0; i < series.size(); i++) {
    const Series &s = series[i];
    medians[i] = bench::median(s.seconds);
    printf("%-26s %10ld %9.3f %12.0f %10.1f %14.0f\n", s.label.c_str(), s.count, medians[i], lines / medians[i],
           bench::median(s.peakKb) / 1024, bench::median(s.faults));
  }
  auto find = [&](const std::string &label) -> int {
    for (size_t i = 0; i < series.size(); i++)
      if (series[i].label == label) return static_cast<int>(i);
    return -1;
  };
  const auto ratio = [&](const char *a, const char *b) {
    const int i = find(a), j = find(b);
    if (i >= 0 && j >= 0) printf("time ratio %-24s / %-24s %5.2f\n", a, b, medians[i] / medians[j]);
  };
  for (const char *peer : {"slurp+split", "slurp+split large pages", "count first", "count first large pages"}) {
    ratio("SfreadList", peer);
    ratio("SfreadList small pages", peer);
    ratio("SfreadList before", peer);
  }
  for (const char *peer : {"getline+split", "getline+table", "getline lines only"}) {
    ratio("SfscanTable", peer);
    ratio("SfscanTable small pages", peer);
    ratio("SfscanTable before", peer);
  }
  const int list = find("SfreadList");
  printf("SfreadList peak / (file + pointers): %.2f\n", bench::median(series[static_cast<size_t>(list)].peakKb) / 1024 /
                                                            (fileMb + lines * sizeof(char *) / 1048576.0));
  const int table = find("SfscanTable"), peer = find("getline+split");
  if (series[static_cast<size_t>(list)].count != lines ||
      series[static_cast<size_t>(find("getline lines only"))].count != lines ||
      series[static_cast<size_t>(find("slurp+split"))].count != lines ||
      series[static_cast<size_t>(find("slurp+split large pages"))].count != lines ||
      series[static_cast<size_t>(find("count first"))].count != lines ||
      series[static_cast<size_t>(find("count first large pages"))].count != lines ||
      series[static_cast<size_t>(table)].count != series[static_cast<size_t>(peer)].count ||
      series[static_cast<size_t>(table)].count != series[static_cast<size_t>(find("getline+table"))].count)
    printf("warning: the readers disagree on what they read\n");
  for (const Series &s : series)
    if (s.count < 0) printf("warning: %s did not read the same every time\n", s.label.c_str());
  return 0;
}
