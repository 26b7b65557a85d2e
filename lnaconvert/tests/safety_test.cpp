// lnaconvert never destroys a file it reads, and leaves nothing behind: an
// output that names an input, the phone list or the other output (however
// spelt: a link, "./", a hard link) is refused before anything is written;
// a run stopped by a signal, a file size or memory limit, or an input cut
// short ends with the old output intact and no temporary file beside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "input_file.h"
#include "npy.h"
#include "support/expect.h"
#include "support/files.h"
#include "support/lna.h"
#include "support/process.h"

namespace {

const std::string kProgram = LNACONVERT_PROGRAM;

// Runs the program after before() has run in the child (limits, standard
// streams).
ChildResult runAfter(const std::function<void()> &before, const std::vector<std::string> &args,
                     const std::string &input = "") {
  return runInChild(
      [&] {
        before();
        std::vector<char *> argv{const_cast<char *>(kProgram.c_str())};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(kProgram.c_str(), argv.data());
        _exit(127);
      },
      input);
}

std::string frames(int count) {
  std::string text;
  for (int i = 0; i < count; i++) text += "0.25 0.75\n";
  return text;
}

class Safety : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(path("in.txt"), "0.5 0.5\n0.25 0.75\n");
    writeFile(path("phones.txt"), "a b\n");
    writeFile(path("out.lna"), "old");
    writeFile(path("in.lna"), std::string("\x80\x10", 2));
    ASSERT_EQ(symlink("in.txt", path("link.lna").c_str()), 0);
    ASSERT_EQ(link(path("in.txt").c_str(), path("hard.lna").c_str()), 0);
    ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
  }
  std::string path(const std::string &name) const { return work.path(name); }
  // Every file's bytes, by name: what must be the same after a refusal.
  std::vector<std::pair<std::string, std::string>> contents() const {
    std::vector<std::pair<std::string, std::string>> all;
    for (const std::string &name : work.names()) {
      struct stat st;
      if (lstat(path(name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) all.push_back({name, readFile(path(name))});
    }
    return all;
  }
  // The names of hidden files, where a temporary output would be.
  std::vector<std::string> hidden() const {
    std::vector<std::string> found;
    for (const std::string &name : work.names())
      if (name[0] == '.') found.push_back(name);
    return found;
  }
  // Waits (generously) until the program's temporary output is in the
  // folder.
  bool temporaryAppears() const {
    for (int i = 0; i < 30000; i++) {
      for (const std::string &name : work.names())
        if (name.rfind(".out.lna.", 0) == 0) return true;
      usleep(1000);
    }
    return false;
  }
  ScratchFolder work;
};

TEST_F(Safety, AnOutputThatIsAFileReadIsRefusedBeforeAnythingIsWritten) {
  const std::string in = path("in.txt"), phones = path("phones.txt");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"-o", in, in}, "-o " + in + ": the input " + in + "; the output needs a file of its own"},
      {{"-o", work.path() + "/./in.txt", in},
       "-o " + work.path() + "/./in.txt: the input " + in + "; the output needs a file of its own"},
      {{"-o", work.path() + "/sub/../in.txt", "-from", "text", in},
       "-o " + work.path() + "/sub/../in.txt: the input " + in + "; the output needs a file of its own"},
      {{"-o", path("link.lna"), in},
       "-o " + path("link.lna") + ": the input " + in + "; the output needs a file of its own"},
      {{"-o", path("hard.lna"), in},
       "-o " + path("hard.lna") + ": the input " + in + "; the output needs a file of its own"},
      {{"-o", path("out.lna"), path("out.lna"), in},
       "-o " + path("out.lna") + ": the input " + path("out.lna") + "; the output needs a file of its own"},
      {{"-phones", phones, "-o", phones, in},
       "-o " + phones + ": the phone list of -phones; the output needs a file of its own"},
      {{"-o", path("out.lna"), "-names_out", in, in},
       "-names_out " + in + ": the input " + in + "; the names need a file of their own"},
      {{"-phones", phones, "-names_out", phones, in},
       "-names_out " + phones + ": the phone list of -phones; the names need a file of their own"},
      {{"-o", path("y.lna"), "-names_out", work.path() + "/./y.lna", in},
       "-names_out " + work.path() + "/./y.lna: the file of -o; the names need a file of their own"},
      {{"-o", path("out.lna"), "-names_out", path("sub/../out.lna"), in},
       "-names_out " + path("sub/../out.lna") + ": the file of -o; the names need a file of their own"},
      {{"-to", "text", "-num_phones", "1", "-o", path("in.lna"), path("in.lna")},
       "-o " + path("in.lna") + ": the input " + path("in.lna") + "; the output needs a file of its own"},
      {{"-names_out", "-", in}, "-names_out -: standard output holds the LNA file; name a file"},
  };
  const auto before = contents();
  for (const Case &c : cases) {
    const ChildResult r = runProgram(kProgram, c.args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.out, "") << c.message;
    EXPECT_EQ(r.err, "lnaconvert: " + c.message + "\n");
    EXPECT_EQ(contents(), before) << c.message;
  }
  // Standard input or output that is the file named.
  const ChildResult fromIt = runAfter(
      [&] {
        const int fd = open(in.c_str(), O_RDONLY);
        dup2(fd, 0);
      },
      {"-o", in});
  EXPECT_EQ(fromIt.err, "lnaconvert: -o " + in + ": standard input; the output needs a file of its own\n");
  const ChildResult intoIt = runAfter(
      [&] {
        const int fd = open(in.c_str(), O_WRONLY | O_APPEND);
        dup2(fd, 1);
      },
      {in});
  EXPECT_EQ(intoIt.err, "lnaconvert: standard output: the input " + in + "; the output needs a file of its own\n");
  EXPECT_EQ(contents(), before);
}

TEST_F(Safety, AStopSignalLeavesTheOldOutputAndNoTemporaryFile) {
  // Standard input is a pipe that the test holds open: the program waits
  // for the rest of it, its temporary output made.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      close(in[0]);
      close(in[1]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      execl(kProgram.c_str(), "lnaconvert", "-o", path("out.lna").c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
    close(in[0]);
    const std::string some = frames(100);
    ASSERT_EQ(write(in[1], some.data(), some.size()), static_cast<ssize_t>(some.size()));
    EXPECT_TRUE(temporaryAppears()) << signal;
    kill(pid, signal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(in[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << " " << status;
    EXPECT_EQ(readFile(path("out.lna")), "old");
    EXPECT_EQ(hidden(), std::vector<std::string>{});
  }
}

TEST_F(Safety, ALimitEndsTheRunWithAMessageAndLeavesNothingBehind) {
  const std::string big = path("big.txt"), out = path("out.lna");
  writeFile(big, frames(3000));  // 9000 bytes of LNA
  const auto limit = [](int resource, rlim_t bytes) {
    return [=] {
      const struct rlimit r = {bytes, bytes};
      setrlimit(resource, &r);
    };
  };
  // ulimit -f: the output file, and the copy of a piped input.
  ChildResult r = runAfter(limit(RLIMIT_FSIZE, 4096), {"-o", out, big});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "lnaconvert: " + out + ": File too large (the file size limit, ulimit -f)\n");
  r = runAfter(limit(RLIMIT_FSIZE, 4096), {"-o", out}, frames(3000));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "lnaconvert: standard input: File too large (the file size limit, ulimit -f)\n");
  // The names of -names_out, 8 KB of them for an LNA file of 41 bytes.
  std::string names, frame = "1";
  for (int c = 0; c < 40; c++) names += std::string(200, static_cast<char>('a' + c % 26)) + std::to_string(c) + "\n";
  for (int c = 1; c < 40; c++) frame += " 0";
  writeFile(path("long.names"), names);
  r = runAfter(limit(RLIMIT_FSIZE, 4096), {"-o", out, "-phones", path("long.names"), "-names_out", path("n.txt")},
               frame + "\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "lnaconvert: " + path("n.txt") + ": File too large (the file size limit, ulimit -f)\n");
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's shadow memory needs more than any such limit
  // ulimit -v: a frame of two million values, which the program must hold.
  std::string wide = "0";
  for (int i = 1; i < 2000000; i++) wide += " 0";
  writeFile(path("wide.txt"), wide + "\n");
  r = runAfter(limit(RLIMIT_AS, 24u << 20), {"-o", out, "-columns", "1-2", path("wide.txt")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "lnaconvert: out of memory (is a memory limit, ulimit -v, set?)\n");
#endif
  EXPECT_EQ(readFile(out), "old");
  EXPECT_EQ(hidden(), std::vector<std::string>{});
}

TEST_F(Safety, MemoryIsBoundedByTheInput) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory needs more than any such limit";
#else
  const auto limit = [](rlim_t bytes) {
    return [=] {
      const struct rlimit r = {bytes, bytes};
      setrlimit(RLIMIT_AS, &r);
    };
  };
  // Two million columns (an 8 MB array) are refused before a column is made.
  const std::string wide = path("wide.npy");
  writeFile(wide, npyHeaderBytes({1, 2000000}) + std::string(8000000, '\0'));
  ChildResult r = runAfter(limit(48u << 20), {"-o", path("out.lna"), wide});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("lnaconvert: " + wide + ": 2000000 columns, more than the viewer's 400: keep some", 0), 0u)
      << r.err;
  r = runAfter(limit(48u << 20), {"-o", path("out.lna"), "-columns", "1-2,3-1000000", wide});
  EXPECT_EQ(r.err.rfind("lnaconvert: " + wide + ": 1000000 columns, more than the viewer's 400: keep some", 0), 0u)
      << r.err;
  // A deflated member of 160 MB, in a file of a few hundred KB: inflated
  // aside and mapped, its pages let go as they are read, never held.
  const ChildResult made = runProgram(DEBIAN_PYTHON, {"-c", R"(
import sys, zipfile, struct
rows, columns = 1000000, 40
header = "{'descr': '<f4', 'fortran_order': False, 'shape': (%d, %d), }" % (rows, columns)
header += " " * (118 - len(header)) + "\n"
row = struct.pack("<f", 1.0) + bytes(4 * (columns - 1))
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    with z.open("arr_0.npy", "w", force_zip64=False) as member:
        member.write(b"\x93NUMPY\x01\x00" + struct.pack("<H", len(header)) + header.encode())
        for i in range(1000):
            member.write(row * (rows // 1000))
)",
                                                      path("bomb.npz")});
  ASSERT_EQ(made.status, 0) << made.err;
  struct rusage usage;
  int status = 0;
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execl(kProgram.c_str(), "lnaconvert", "-o", "/dev/null", path("bomb.npz").c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_LT(usage.ru_maxrss, 64 << 10) << "KB resident at most, for a member of 160 MB";
  // A member that claims more than it inflates to.
  std::string liar = readFile(path("bomb.npz"));
  const size_t entry = liar.find("PK\x01\x02");
  ASSERT_NE(entry, std::string::npos);
  liar[entry + 25] = static_cast<char>(liar[entry + 25] + 1);  // 256 bytes more
  writeFile(path("liar.npz"), liar);
  r = runAfter(limit(256u << 20), {"-o", path("out.lna"), path("liar.npz")});
  EXPECT_EQ(r.err,
            "lnaconvert: " + path("liar.npz") + ": arr_0: is damaged: its deflated bytes do not inflate to its size\n");
  // A stream whose start is no input is refused at once.
  r = runProgram(kProgram, {"-o", path("out.lna"), "/dev/zero"});
  EXPECT_EQ(r.err,
            "lnaconvert: /dev/zero: not a NumPy array (.npy, .npz), a Kaldi archive of matrices or a text "
            "matrix of numbers\n");
  EXPECT_EQ(readFile(path("out.lna")), "old");
  EXPECT_EQ(hidden(), std::vector<std::string>{});
#endif
}

TEST(Streams, AStreamIsCopiedAsideUpToItsLimit) {
  // 2 MiB through a pipe, with a limit of 1 MiB and of 4 MiB.
  for (const uint64_t most : {1ull << 20, 4ull << 20}) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    const pid_t writer = fork();
    if (writer == 0) {
      close(p[0]);
      const std::string piece(1 << 16, '1');
      for (int i = 0; i < 32; i++)
        if (write(p[1], piece.data(), piece.size()) < 0) break;
      _exit(0);
    }
    close(p[1]);
    const std::string name = "/dev/fd/" + std::to_string(p[0]);
    StreamLimits limits;
    limits.maxBytes = most;
    InputFile in;
    std::string e;
    const bool opened = in.open(name.c_str(), &e, limits);
    close(p[0]);
    waitpid(writer, nullptr, 0);
    if (most < (2u << 20)) {
      EXPECT_FALSE(opened);
      EXPECT_EQ(e, name +
                       ": more than 1 MiB from a stream, the most that is copied aside; save it to a file and name "
                       "the file");
    } else {
      EXPECT_TRUE(opened) << e;
      EXPECT_EQ(in.size(), 2u << 20);
    }
  }
}

TEST_F(Safety, AnInputCutShortWhileItIsReadIsSaidAndLeavesNothingBehind) {
  // A large array; the program is stopped as soon as it has mapped it, the
  // array cut to its header, and the program let go on: the pages it reads
  // next are gone.  (Tried again if the program was done before it could be
  // stopped.)
  const std::string array = path("big.npy"), out = path("out.lna");
  const uint64_t rows = 200000, columns = 40;
  const std::string header = npyHeaderBytes({rows, columns});
  std::string bytes = header;
  bytes.resize(header.size() + rows * columns * 4);
  for (size_t at = header.size(); at < bytes.size(); at += 4 * columns) bytes[at + 3] = 0x3f;  // 0.5, 0, ... 0
  for (int attempt = 0; attempt < 5; attempt++) {
    writeFile(array, bytes);
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(err[1], 2);
      close(err[0]);
      close(err[1]);
      execl(kProgram.c_str(), "lnaconvert", "-o", out.c_str(), array.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
    close(err[1]);
    const std::string maps = "/proc/" + std::to_string(pid) + "/maps";
    for (int i = 0; i < 30000 && readFile(maps).find(array) == std::string::npos; i++) usleep(500);
    kill(pid, SIGSTOP);
    ASSERT_EQ(truncate(array.c_str(), static_cast<off_t>(header.size())), 0);
    kill(pid, SIGCONT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::string message;
    char buffer[4096];
    ssize_t n;
    while ((n = read(err[0], buffer, sizeof buffer)) > 0) message.append(buffer, static_cast<size_t>(n));
    close(err[0]);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      writeFile(out, "old");
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(message, "lnaconvert: " + array + ": cut short by another program while it was read\n");
    EXPECT_EQ(readFile(out), "old");
    EXPECT_EQ(hidden(), std::vector<std::string>{});
    return;
  }
  ADD_FAILURE() << "the program was never stopped before it was done";
}

TEST_F(Safety, ADanglingLinkIsWrittenThroughAndStaysALink) {
  ASSERT_EQ(symlink("sub/made.lna", path("dangling.lna").c_str()), 0);
  const ChildResult r = runProgram(kProgram, {"-o", path("dangling.lna"), path("in.txt")});
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat st;
  ASSERT_EQ(lstat(path("dangling.lna").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_TRUE(sameBytes(readFile(path("sub/made.lna")), lnaBytesOfUtterances({{{16, 16}, {33, 6}}})));
  // Links in a loop are refused, and stay links.
  ASSERT_EQ(symlink("loop_b.lna", path("loop_a.lna").c_str()), 0);
  ASSERT_EQ(symlink("loop_a.lna", path("loop_b.lna").c_str()), 0);
  const ChildResult loop = runProgram(kProgram, {"-o", path("loop_a.lna"), path("in.txt")});
  EXPECT_EQ(loop.err, "lnaconvert: " + path("loop_a.lna") + ": symbolic links that lead round in a loop, or too far\n");
  for (const char *name : {"loop_a.lna", "loop_b.lna"}) {
    ASSERT_EQ(lstat(path(name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
  }
  EXPECT_EQ(hidden(), std::vector<std::string>{});
}

}  // namespace
