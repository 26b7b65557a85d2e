// One hour of a model's output through lnaconvert: 360,000 frames (100 a
// second) of 40 float32 probabilities, 57.6 MB, written as a NumPy .npy in
// C order and in Fortran order.  Each conversion runs as its own process,
// and the processor time (user and system) and the peak resident memory
// that the kernel counts for it are taken from wait4, so the program is
// measured as a user runs it.  The peer does the same work in the plainest
// way, as a script would: it reads the whole array into memory, turns each
// value into floor(-24 ln p) (the byte rule of the kit's recogniser, one
// logarithm per value) and writes the records.  Runs alternate, program and
// peer, and the medians and their ratio are printed.
//   lnaconvert_bench [runs]          (default 5)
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

void writeArray(const std::string &path, bool fortran) {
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

// The peer: the whole array read into memory, a logarithm per value.
int peer(const char *path) {
  FILE *in = fopen(path, "rb");
  if (in == nullptr) return 1;
  fseek(in, 0, SEEK_END);
  const long size = ftell(in);
  rewind(in);
  std::vector<unsigned char> bytes(static_cast<size_t>(size));
  if (fread(bytes.data(), 1, bytes.size(), in) != bytes.size()) return 1;
  fclose(in);
  NpyHeader h;
  if (!parseNpyHeader(bytes.data(), bytes.size(), &h).empty()) return 1;
  const float *p = reinterpret_cast<const float *>(bytes.data() + h.dataOffset);
  std::vector<unsigned char> lna(kFrames * (1 + kClasses));
  unsigned char *o = lna.data();
  for (uint64_t f = 0; f < kFrames; f++) {
    *o++ = f + 1 == kFrames ? 0x80 : 0;
    for (uint64_t c = 0; c < kClasses; c++) {
      const float v = p[f * kClasses + c];
      const double b = v > 0 ? floor(-24.0 * log(v)) : 255;
      *o++ = static_cast<unsigned char>(b < 0 ? 0 : b > 254 ? (v > 0 ? 254 : 255) : b);
    }
  }
  return fwrite(lna.data(), 1, lna.size(), stdout) == lna.size() ? 0 : 1;
}

int program(const std::string &input, const char *from) {
  if (from != nullptr) {
    const int fd = open(input.c_str(), O_RDONLY);
    dup2(fd, 0);
    close(fd);
    execl(LNACONVERT_PROGRAM, "lnaconvert", "-from", from, static_cast<char *>(nullptr));
  } else {
    execl(LNACONVERT_PROGRAM, "lnaconvert", input.c_str(), static_cast<char *>(nullptr));
  }
  return 127;
}

void report(const char *what, const std::vector<Usage> &u) {
  std::vector<double> cpu, peak;
  for (const Usage &x : u) {
    cpu.push_back(x.cpu);
    peak.push_back(x.peakMb);
  }
  printf("  %-48s %7.3f s CPU   %6.1f MB peak resident\n", what, bench::median(cpu), bench::median(peak));
}

}  // namespace

int main(int argc, char **argv) {
  const int runs = argc > 1 ? atoi(argv[1]) : 5;
  char folder[] = "/tmp/lnaconvert-bench.XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::string c = std::string(folder) + "/hour_c.npy", fortran = std::string(folder) + "/hour_fortran.npy";
  writeArray(c, false);
  writeArray(fortran, true);
  printf("one hour: %llu frames x %llu float32 classes, %.1f MB; medians of %d runs, each its own process\n",
         static_cast<unsigned long long>(kFrames), static_cast<unsigned long long>(kClasses),
         kFrames * kClasses * 4 / 1e6, runs);
  std::vector<Usage> mine, mineFortran, mineStdin, plain;
  for (int i = 0; i < runs; i++) {
    mine.push_back(measure([&] { return program(c, nullptr); }));
    plain.push_back(measure([&] { return peer(c.c_str()); }));
    mineFortran.push_back(measure([&] { return program(fortran, nullptr); }));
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
  report("lnaconvert hour_c.npy (mapped)", mine);
  report("lnaconvert hour_fortran.npy (mapped)", mineFortran);
  report("lnaconvert < pipe (copied to a temporary file)", mineStdin);
  report("peer: read whole, floor(-24 ln p) per value", plain);
  std::vector<double> a, b;
  for (const Usage &u : mine) a.push_back(u.cpu);
  for (const Usage &u : plain) b.push_back(u.cpu);
  printf("  processor time, lnaconvert / peer: %.2f\n", bench::median(a) / bench::median(b));
  unlink(c.c_str());
  unlink(fortran.c_str());
  rmdir(folder);
  return 0;
}
