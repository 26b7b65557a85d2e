// The program's reads and writes: failures that must not pass for success,
// and when the display's bytes are written.  System calls are watched with
// strace: its write calls are counted, and a read error is injected.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program.h"

namespace {

const std::string kHeader = "vantro version 1.0\n";

// Whether strace is there and may trace (a container can forbid ptrace).
bool haveStrace() {
  return system("strace -qq -o /dev/null true >/dev/null 2>&1") == 0;
}

// A scratch folder for one test, removed with it.
class Scratch {
 public:
  Scratch() {
    char dir[] = "/tmp/hypdisplay-io-XXXXXX";
    if (mkdtemp(dir) == nullptr) throw std::runtime_error("mkdtemp");
    dir_ = dir;
  }
  ~Scratch() {
    // Best effort: a folder left behind in /tmp fails no test.
    if (system(("rm -rf '" + dir_ + "'").c_str()) != 0) return;
  }
  std::string path(const std::string &name) const { return dir_ + "/" + name; }
  std::string file(const std::string &name, const std::string &content) const {
    std::ofstream(path(name), std::ios::binary) << content;
    return path(name);
  }

 private:
  std::string dir_;
};

// Sets the environment of a traced child: the C locale, and no leak check
// in a sanitizer build (LeakSanitizer cannot work under ptrace).
void tracedEnvironment(const std::string &sanitizerOptions) {
  setenv("LC_ALL", "C", 1);
  setenv("ASAN_OPTIONS", sanitizerOptions.c_str(), 1);
}

std::string sanitizerOptions() {
  const char *options = getenv("ASAN_OPTIONS");
  return std::string(options != nullptr ? options : "") + ":detect_leaks=0";
}

// Runs strace with the given options on the program (in the C locale) with
// standard input from a file; the trace goes to log.
ChildResult traced(const std::vector<std::string> &options, const std::string &log, const std::string &inputPath) {
  std::vector<std::string> words{"strace", "-qq", "-o", log};
  words.insert(words.end(), options.begin(), options.end());
  words.push_back(programPath());
  std::vector<char *> argv;
  for (std::string &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string sanitizer = sanitizerOptions();
  return runInChild([&] {
    const int fd = open(inputPath.c_str(), O_RDONLY);
    if (fd < 0 || dup2(fd, STDIN_FILENO) < 0) _exit(126);
    tracedEnvironment(sanitizer);
    execvp(argv[0], argv.data());
    _exit(127);
  });
}

// The calls of a trace that begin with prefix, e.g. "write(1,".
int callsIn(const std::string &trace, const std::string &prefix) {
  int count = 0;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) count += line.rfind(prefix, 0) == 0;
  return count;
}

TEST(Failures, HelpThatCannotBeWrittenFails) {
  const ChildResult r = runProgram({"-h"}, "", "/dev/full");
  EXPECT_EQ(r.status, ENOSPC);
  EXPECT_EQ(r.err, std::string("hypdisplay: Sgetargs: write to standard output: ") + strerror(ENOSPC) + "\n");
}

TEST(Failures, DirectoryAsInputHasNoHeader) {
  const ChildResult r = runInChild([] {
    const int fd = open("/", O_RDONLY | O_DIRECTORY);
    if (fd < 0 || dup2(fd, STDIN_FILENO) < 0) _exit(126);
    execl(programPath(), programPath(), static_cast<char *>(nullptr));
    _exit(127);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "hypdisplay: failed to read vantro header\n");
}

// A read of standard input that fails after the first: what was read is on
// the screen, then the failure is reported with the system's text and
// status; the final newline of a finished run is not written.
TEST(Failures, ReadErrorEndsTheProgram) {
  if (!haveStrace()) GTEST_SKIP() << "needs strace, allowed to trace";
  Scratch scratch;
  const std::string input = scratch.file("input", kHeader + "0\n5 THE\n9 THE CAT\n");
  // Which read call is the first of standard input: the loader and the C
  // library read before it.
  const ChildResult dry = traced({"-e", "trace=read"}, scratch.path("dry"), input);
  ASSERT_EQ(dry.status, 0) << dry.err << dry.out;
  const std::string trace = readFile(scratch.path("dry"));
  const size_t firstOfInput = trace.find("read(0,");
  ASSERT_NE(firstOfInput, std::string::npos) << trace;
  const int before = callsIn(trace.substr(0, firstOfInput), "read(");
  const ChildResult r = traced({"-e", "trace=read", "-e", "inject=read:error=EIO:when=" + std::to_string(before + 2)},
                               scratch.path("log"), input);
  EXPECT_EQ(r.status, EIO);
  EXPECT_EQ(r.out, "1 THE CAT");
  EXPECT_EQ(r.err, std::string("hypdisplay: Sreadln: read error: ") + strerror(EIO) + "\n");
}

// A backlog (a file) is written in few calls: one per buffer of input, not
// one per line; the bytes are the same as without the trace.
TEST(Writes, BacklogGoesOutInFewWrites) {
  if (!haveStrace()) GTEST_SKIP() << "needs strace, allowed to trace";
  Scratch scratch;
  std::string stream = kHeader;
  for (int utterance = 0; utterance < 150; utterance++) {
    stream += "0\n";
    std::string words;
    for (int frame = 1; frame <= 20; frame++) {
      words += " W" + std::to_string(frame);
      stream += std::to_string(frame) + words + "\n";
    }
  }
  ASSERT_GT(stream.size(), 100000u);
  const std::string input = scratch.file("input", stream);
  const ChildResult plain = runProgram({}, stream);
  const ChildResult r = traced({"-e", "trace=write"}, scratch.path("log"), input);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, plain.out);
  const int writes = callsIn(readFile(scratch.path("log")), "write(1,");
  EXPECT_GE(writes, 1);
  EXPECT_LE(writes, 4) << "3,150 lines in " << stream.size() << " bytes";
}

// Fed live, a line at a time, every line that changes the display reaches
// the output before the next line is sent, in one write; a line that
// changes nothing writes nothing.
TEST(Writes, LiveLinesGoOutOneWriteEach) {
  if (!haveStrace()) GTEST_SKIP() << "needs strace, allowed to trace";
  Scratch scratch;
  const std::string log = scratch.path("log");
  struct Step {
    std::string line, out;
  } steps[] = {{kHeader + "0\n", "1"},
               {"5 THE\n", " THE"},
               {"9 THE CAT\n", " CAT"},
               {"10 THE CAT\n", ""},
               {"14 THE HAT\n", "\r1 THE HAT"},
               {"20 A\n", "\r1 A" + std::string(6, ' ') + std::string(6, '\b')},
               {"0\n", "\n2"}};
  const std::string sanitizer = sanitizerOptions();
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    tracedEnvironment(sanitizer);
    execlp("strace", "strace", "-qq", "-o", log.c_str(), "-e", "trace=write", programPath(),
           static_cast<char *>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  int changing = 0;
  for (const Step &step : steps) {
    ASSERT_EQ(write(in[1], step.line.data(), step.line.size()), static_cast<ssize_t>(step.line.size()));
    changing += !step.out.empty();
    // What the line changed arrives while the program waits for the next.
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got.size() < step.out.size() && std::chrono::steady_clock::now() < deadline) {
      struct pollfd ready = {out[0], POLLIN, 0};
      if (poll(&ready, 1, 50) <= 0) continue;
      char buffer[256];
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, step.out) << visible(step.line);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  close(in[1]);
  char buffer[256];
  std::string rest;
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) rest.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(rest, "\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(callsIn(readFile(log), "write(1,"), changing + 1) << readFile(log);
}

}  // namespace
