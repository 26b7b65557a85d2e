// The program's reads and writes: failures that must not pass for success,
// and when the display's bytes are written.  System calls are watched with
// strace: its write calls are counted, and a read error is injected.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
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

// The environment of a traced child: the C locale, and no leak check in a
// sanitizer build (LeakSanitizer cannot work under ptrace).
std::vector<std::string> tracedEnvironment() {
  const char *options = getenv("ASAN_OPTIONS");
  return {"LC_ALL=C", "ASAN_OPTIONS=" + std::string(options != nullptr ? options : "") + ":detect_leaks=0"};
}

// Runs strace with the given options on the program (in the C locale) with
// standard input from a file; the trace goes to log.
ChildResult traced(const std::vector<std::string> &options, const std::string &log, const std::string &inputPath) {
  RunOptions run;
  run.wrapper = {"strace", "-qq", "-o", log};
  run.wrapper.insert(run.wrapper.end(), options.begin(), options.end());
  run.inputFile = inputPath;
  run.environment = tracedEnvironment();
  return runProgram(programPath(), {}, run);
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
  ScratchFolder scratch;
  const std::string input = scratch.path("input");
  writeFile(input, kHeader + "0\n5 THE\n9 THE CAT\n");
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
  ScratchFolder scratch;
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
  const std::string input = scratch.path("input");
  writeFile(input, stream);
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
  ScratchFolder scratch;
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
  Piped program(programPath(), {}, tracedEnvironment(), {"strace", "-qq", "-o", log, "-e", "trace=write"});
  int changing = 0;
  for (const Step &step : steps) {
    ASSERT_TRUE(program.write(step.line));
    changing += !step.out.empty();
    // What the line changed arrives while the program waits for the next.
    EXPECT_EQ(program.readSize(step.out.size()), step.out) << visible(step.line);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const ChildResult rest = program.finish();
  EXPECT_EQ(rest.out, "\n");
  EXPECT_EQ(rest.status, 0);
  EXPECT_EQ(callsIn(readFile(log), "write(1,"), changing + 1) << readFile(log);
}

}  // namespace
