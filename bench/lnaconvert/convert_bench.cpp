// One hour of a model's output through lnaconvert: 360,000 frames (100 a
// second) of 40 float32 probabilities, 57.6 MB, written as a NumPy .npy in
// C order and in Fortran order.  Each conversion runs as its own process,
// and the processor time (user and system) and the peak resident memory
// that the kernel counts for it are taken from wait4, so the program is
// measured as a user runs it.  The peer (peer.c) is a plain C converter
// doing the same work and the same checks, which must write the same bytes:
// it maps the file and takes each float through a table on its top 16 bits.
// Another build of lnaconvert (an earlier one) may be measured beside this
// one.  Runs alternate, and the medians are printed side by side; then,
// under callgrind, the instructions each program spends per value (the
// difference between an input of 36,000 frames and one of 3,600, so that
// starting up is not counted).
//   lnaconvert_bench [runs [OTHER_LNACONVERT]]          (default 5 runs)
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench_util.h"
#include "npy.h"

namespace {

const uint64_t kFrames = 360000, kClasses = 40;

struct Usage {
  double cpu;     // seconds, user and system
  double peakMb;  // peak resident memory
};

// Runs body in a child process with standard output and error to
// /dev/null (the hour is split into 73 utterances, which the program says).
template <typename Body>
Usage measure(Body body) {
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    close(null);
    _exit(body());
  }
  int status;
  struct rusage r;
  wait4(pid, &status, 0, &r);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "a conversion failed (status %d)\n", status);
    exit(1);
  }
  return {r.ru_utime.tv_sec + r.ru_utime.tv_usec * 1e-6 + r.ru_stime.tv_sec + r.ru_stime.tv_usec * 1e-6,
          r.ru_maxrss / 1024.0};
}

void writeArray(const std::string &path, bool fortran, uint64_t kFrames = kFrames) {
  bench::Random random;
  std::vector<float> values(kFrames * kClasses);
  for (uint64_t f = 0; f < kFrames; f++) {
    double sum = 0;
    std::vector<double> row(kClasses);
    for (double &v : row) {
      // Peaked like a model's posteriors: a few classes hold most of it.
      const double u = (random.next() >> 11) * 0x1.0p-53;
      v = pow(u, 8);
      sum += v;
    }
    for (uint64_t c = 0; c < kClasses; c++) {
      const uint64_t at = fortran ? c * kFrames + f : f * kClasses + c;
      values[at] = static_cast<float>(row[c] / sum);
    }
  }
  std::string header = npyHeaderBytes({kFrames, kClasses});
  if (fortran) header.replace(header.find("False"), 5, "True ");
  FILE *out = fopen(path.c_str(), "wb");
  fwrite(header.data(), 1, header.size(), out);
  fwrite(values.data(), sizeof(float), values.size(), out);
  fclose(out);
}

// Runs program (lnaconvert or the peer) on input, writing to standard
// output.
int run(const char *program, const std::string &input) {
  execl(program, program, input.c_str(), static_cast<char *>(nullptr));
  return 127;
}

// The bytes a program writes for input.
std::string output(const char *program, const std::string &input) {
  char name[] = "/tmp/lnaconvert-bench-out.XXXXXX";
  const int fd = mkstemp(name);
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fd, 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    _exit(run(program, input));
  }
  waitpid(pid, nullptr, 0);
  std::string bytes;
  char buffer[1 << 16];
  ssize_t n;
  lseek(fd, 0, SEEK_SET);
  while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
  close(fd);
  unlink(name);
  return bytes;
}

// The instructions callgrind counts for program on input, or -1.
double instructions(const char *program, const std::string &input) {
  const std::string command = std::string("valgrind --tool=callgrind --callgrind-out-file=/dev/null ") + program + " " +
                              input + " 2>&1 >/dev/null | sed -n 's/.*Collected : *//p'";
  FILE *p = popen(command.c_str(), "r");
  if (p == nullptr) return -1;
  double n = -1;
  if (fscanf(p, "%lf", &n) != 1) n = -1;
  pclose(p);
  return n;
}

void report(const char *what, const std::vector<Usage> &u, double instructionsPerValue) {
  std::vector<double> cpu, peak;
  for (const Usage &x : u) {
    cpu.push_back(x.cpu);
    peak.push_back(x.peakMb);
  }
  printf("  %-48s %7.3f s CPU   %6.1f MB peak resident", what, bench::median(cpu), bench::median(peak));
  if (instructionsPerValue >= 0) printf("   %5.1f instructions a value", instructionsPerValue);
  printf("\n");
}

}  // namespace

int main(int argc, char **argv) {
  const int runs = argc > 1 ? atoi(argv[1]) : 5;
  const char *other = argc > 2 ? argv[2] : nullptr;
  char folder[] = "/tmp/lnaconvert-bench.XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::string c = std::string(folder) + "/hour_c.npy", fortran = std::string(folder) + "/hour_fortran.npy";
  const std::string small = std::string(folder) + "/small.npy", tiny = std::string(folder) + "/tiny.npy";
  writeArray(c, false);
  writeArray(fortran, true);
  writeArray(small, false, 36000);
  writeArray(tiny, false, 3600);
  printf("one hour: %llu frames x %llu float32 classes, %.1f MB; medians of %d runs, each its own process\n",
         static_cast<unsigned long long>(kFrames), static_cast<unsigned long long>(kClasses),
         kFrames * kClasses * 4 / 1e6, runs);
  const std::string mineBytes = output(LNACONVERT_PROGRAM, c);
  printf("  the peer writes the same bytes as lnaconvert: %s\n",
         output(LNACONVERT_PEER, c) == mineBytes ? "yes" : "NO");
  if (other != nullptr) printf("  %s writes the same bytes: %s\n", other, output(other, c) == mineBytes ? "yes" : "no");
  std::vector<Usage> mine, mineFortran, mineStdin, theirs, theirsFortran, plain;
  for (int i = 0; i < runs; i++) {
    mine.push_back(measure([&] { return run(LNACONVERT_PROGRAM, c); }));
    plain.push_back(measure([&] { return run(LNACONVERT_PEER, c); }));
    mineFortran.push_back(measure([&] { return run(LNACONVERT_PROGRAM, fortran); }));
    if (other != nullptr) {
      theirs.push_back(measure([&] { return run(other, c); }));
      theirsFortran.push_back(measure([&] { return run(other, fortran); }));
    }
    // Standard input from a pipe is copied aside before it is mapped.
    mineStdin.push_back(measure([&] {
      int p[2];
      if (pipe(p) != 0) return 1;
      if (fork() == 0) {
        close(p[0]);
        const int fd = open(c.c_str(), O_RDONLY);
        char buffer[1 << 16];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0)
          if (write(p[1], buffer, static_cast<size_t>(n)) != n) _exit(1);
        _exit(0);
      }
      close(p[1]);
      dup2(p[0], 0);
      close(p[0]);
      execl(LNACONVERT_PROGRAM, "lnaconvert", static_cast<char *>(nullptr));
      return 127;
    }));
  }
  const double values = (36000 - 3600) * static_cast<double>(kClasses);
  const auto perValue = [&](const char *program) {
    const double a = instructions(program, small), b = instructions(program, tiny);
    return a < 0 || b < 0 ? -1.0 : (a - b) / values;
  };
  report("lnaconvert hour_c.npy (mapped)", mine, perValue(LNACONVERT_PROGRAM));
  if (other != nullptr) report("other lnaconvert hour_c.npy", theirs, perValue(other));
  report("lnaconvert hour_fortran.npy (mapped)", mineFortran, -1);
  if (other != nullptr) report("other lnaconvert hour_fortran.npy", theirsFortran, -1);
  report("lnaconvert < pipe (copied to a temporary file)", mineStdin, -1);
  report("peer: mapped, a table on the float's top bits", plain, perValue(LNACONVERT_PEER));
  std::vector<double> a, b;
  for (const Usage &u : mine) a.push_back(u.cpu);
  for (const Usage &u : plain) b.push_back(u.cpu);
  printf("  processor time, lnaconvert / peer: %.2f\n", bench::median(a) / bench::median(b));
  for (const std::string &f : {c, fortran, small, tiny}) unlink(f.c_str());
  rmdir(folder);
  return 0;
}
