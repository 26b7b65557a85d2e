// The line reader: lines of any length through the one shared buffer, NUL
// bytes and carriage returns, the end of input, and the filters that skip
// lines by their first character or as comments.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

#include <regex>
#include <string>
#include <vector>

#include "readln_internal.h"
#include "slib.h"
#include "support/expect.h"

namespace {

using Lines = std::vector<std::string>;

// How the stream buffers what it reads: the reader takes the bytes that the
// stream holds in one go and reads singly only to refill, so lines that
// straddle refills must come out the same.
enum Buffering { kDefault = 0, kUnbuffered = 1, kSevenBytes = 7 };
const Buffering kBufferings[] = {kDefault, kUnbuffered, kSevenBytes};

// A stream holding exactly these bytes, NULs included.
FILE *streamOf(const std::string &bytes, Buffering buffering = kDefault) {
  FILE *stream = tmpfile();
  if (stream == nullptr) abort();
  fwrite(bytes.data(), 1, bytes.size(), stream);
  rewind(stream);
  if (buffering == kUnbuffered) setvbuf(stream, nullptr, _IONBF, 0);
  if (buffering == kSevenBytes) {
    static char buffer[kSevenBytes];  // one such stream open at a time
    setvbuf(stream, buffer, _IOFBF, sizeof buffer);
  }
  return stream;
}

// Every line that reader returns until its null, each freed with Sfree.
template <typename Reader>
Lines drain(FILE *stream, Reader reader) {
  Lines lines;
  while (char *line = reader(stream)) {
    lines.push_back(line);
    Sfree(line);
  }
  return lines;
}
template <typename Reader>
Lines readAll(const std::string &input, Reader reader, Buffering buffering = kDefault) {
  FILE *stream = streamOf(input, buffering);
  Lines lines = drain(stream, reader);
  fclose(stream);
  return lines;
}
Lines readLines(const std::string &input, Buffering buffering = kDefault) {
  return readAll(input, Sreadln, buffering);
}

// Reading to the end of an empty stream releases the shared buffer.
void releaseLineBuffer() {
  EXPECT_EQ(readLines(""), Lines{});
  ASSERT_EQ(SreadlnCapacity(), 0);
}

// Inputs and the lines a reader must find in them.
struct LineCase {
  std::string input;
  Lines lines;
};

std::vector<LineCase> lineCases() {
  using namespace std::string_literals;
  return {
      {"", {}},
      {"\n", {""}},
      {"\n\n", {"", ""}},
      {"one\ntwo\n", {"one", "two"}},
      {"one\nlast", {"one", "last"}},       // no final newline
      {"crlf\r\n\r\n", {"crlf\r", "\r"}},   // the carriage return stays
      {"ab\0cd\nef"s, {"ab", "cd", "ef"}},  // NUL ends a line; the rest is the next
      {"\0\n"s, {"", ""}},                  //
      {"x\0"s, {"x"}},                      // NUL then end of input: no empty line
      {"\xff\x80 \t\n", {"\xff\x80 \t"}},   // bytes pass unchanged
      {std::string(2000, 'x') + "\nend", {std::string(2000, 'x'), "end"}},
  };
}

TEST(Sreadln, SplitsLinesAtNewlinesAndNulBytes) {
  for (Buffering buffering : kBufferings) {
    for (const LineCase &c : lineCases()) {
      EXPECT_EQ(readLines(c.input, buffering), c.lines) << visible(c.input) << " buffering " << buffering;
      EXPECT_EQ(SreadlnCapacity(), 0) << "the end of input releases the buffer";
    }
  }
}

TEST(Sreadln, BufferDoublesWhenTheTerminatorDoesNotFit) {
  struct Case {
    int length;
    bool newline;
    int capacity;
  } cases[] = {
      {511, true, 512},   {512, true, 1024},  {512, false, 1024},
      {1023, true, 1024}, {1024, true, 2048}, {10000, true, 16384},
  };
  for (const Case &c : cases)
    for (Buffering buffering : kBufferings) {
      SCOPED_TRACE(std::to_string(c.length) + (c.newline ? " with newline" : " without newline") + ", buffering " +
                   std::to_string(buffering));
      releaseLineBuffer();
      std::string line;
      for (int i = 0; i < c.length; i++) line += static_cast<char>('a' + i % 26);
      FILE *stream = streamOf(line + (c.newline ? "\nshort\n" : ""), buffering);
      char *got = Sreadln(stream);
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(got, line);
      EXPECT_EQ(SreadlnCapacity(), c.capacity);
      Sfree(got);
      if (c.newline) {  // a shorter line later keeps the grown buffer
        got = Sreadln(stream);
        EXPECT_STREQ(got, "short");
        EXPECT_EQ(SreadlnCapacity(), c.capacity);
        Sfree(got);
      }
      EXPECT_EQ(Sreadln(stream), nullptr);
      EXPECT_EQ(SreadlnCapacity(), 0);
      fclose(stream);
    }
}

TEST(Sreadln, EmptyInputLeavesNoBufferAndTheNextStreamStartsAfresh) {
  releaseLineBuffer();
  FILE *empty = streamOf("");
  EXPECT_EQ(Sreadln(empty), nullptr);
  EXPECT_EQ(Sreadln(empty), nullptr);
  EXPECT_EQ(SreadlnCapacity(), 0);
  fclose(empty);
  FILE *other = streamOf("abc\n");
  char *line = Sreadln(other);
  EXPECT_STREQ(line, "abc");
  EXPECT_EQ(SreadlnCapacity(), 512);
  Sfree(line);
  EXPECT_EQ(Sreadln(other), nullptr);
  fclose(other);
}

TEST(Sreadln, StreamsMayBeInterleaved) {
  FILE *a = streamOf("a1\na2\n");
  FILE *b = streamOf(std::string(2000, 'b') + "\nb2");
  Lines got;
  for (FILE *stream : {a, b, a, b}) {
    char *line = Sreadln(stream);
    got.push_back(line);
    Sfree(line);
  }
  EXPECT_EQ(got, (Lines{"a1", std::string(2000, 'b'), "a2", "b2"}));
  EXPECT_EQ(Sreadln(a), nullptr);
  EXPECT_EQ(Sreadln(b), nullptr);
  fclose(a);
  fclose(b);
}

// A stream that yields its text, then fails every further read.
FILE *failingAfter(const char *text) {
  cookie_io_functions_t io = {};
  io.read = [](void *cookie, char *buffer, size_t size) -> ssize_t {
    const char **rest = static_cast<const char **>(cookie);
    const size_t n = strnlen(*rest, size);
    if (n == 0) {
      errno = EIO;
      return -1;
    }
    memcpy(buffer, *rest, n);
    *rest += n;
    return static_cast<ssize_t>(n);
  };
  static const char *rest;
  rest = text;
  return fopencookie(&rest, "r", io);
}

// A failed read is not the end of the input: the rest would be lost without
// a word, so it ends the process like every other failure of the library.
TEST(Sreadln, ReadErrorIsFatal) {
  ChildResult r = runInChild([] {
    FILE *stream = failingAfter("whole\npart");
    char *line = Sreadln(stream);
    printf("%s\n", line);
    Sreadln(stream);
    printf("returned\n");
  });
  expectFatal(r, EIO, std::string("Sreadln: read error: ") + strerror(EIO) + "\n");
  EXPECT_EQ(r.out, "whole\n");
}

TEST(Sreadln, GrowthThatFailsIsFatal) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit does not work under AddressSanitizer";
#else
  ChildResult r = runInChild([] {
    // An endless line in a process allowed 64 MiB more address space.
    cookie_io_functions_t io = {};
    io.read = [](void *, char *buffer, size_t size) -> ssize_t {
      memset(buffer, 'x', size);
      return static_cast<ssize_t>(size);
    };
    FILE *endless = fopencookie(nullptr, "r", io);
    getc(endless);
    long pages = 0;
    FILE *statm = fopen("/proc/self/statm", "r");
    if (statm == nullptr || fscanf(statm, "%ld", &pages) != 1) _exit(99);
    fclose(statm);
    const rlim_t limit = static_cast<rlim_t>(pages) * 4096 + (64 << 20);
    struct rlimit space = {limit, limit};
    if (setrlimit(RLIMIT_AS, &space) != 0) _exit(98);
    Sreadln(endless);
  });
  EXPECT_EQ(r.status, ENOMEM) << visible(r.err);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(r.err, m, std::regex("Sreadln: realloc\\([0-9]+, ([0-9]+)\\): : (.*)\n")))
      << visible(r.err);
  const long capacity = std::stol(m[1]);
  EXPECT_GE(capacity, 1 << 20);
  EXPECT_EQ(capacity & (capacity - 1), 0) << "a power of two";
  EXPECT_EQ(m[2], strerror(ENOMEM));
#endif
}

TEST(SisComment, HashAloneOrBeforeABlankTabOrNewline) {
  struct Case {
    const char *line;
    int comment;
  } cases[] = {
      {nullptr, 0}, {"", 0},   {"#", 1},  {"# remark", 1}, {"#\tx", 1},
      {"#\n", 1},   {"#x", 0}, {"##", 0}, {" #", 0},       {"x#", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(SisComment(c.line), c.comment) << (c.line ? c.line : "(null)");
}

TEST(SreadlnSkip, SkipsEmptyLinesAndLinesStartingWithTheSet) {
  const std::string input = "\n#c\n;x\n\nkeep # this\n#y\n  indented\nlast";
  EXPECT_EQ(readAll(input, [](FILE *s) { return SreadlnSkip(s, "#;"); }), (Lines{"keep # this", "  indented", "last"}));
  EXPECT_EQ(readAll(input, [](FILE *s) { return SreadlnSkip(s, ""); }),
            (Lines{"#c", ";x", "keep # this", "#y", "  indented", "last"}));
  EXPECT_EQ(readAll("\n#\n\n", [](FILE *s) { return SreadlnSkip(s, "#"); }), Lines{});
}

TEST(SreadlnData, SkipsCommentLinesButReturnsEmptyOnes) {
  const std::string input = "#\n# remark\n#directive\n\ndata\n#\tx\n#";
  EXPECT_EQ(readAll(input, SreadlnData), (Lines{"#directive", "", "data"}));
}

}  // namespace
