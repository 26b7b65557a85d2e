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

#include "line_end.h"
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

// The in-place reader finds the same lines as Sreadln, whatever the stream's
// buffer holds of them: a line held whole stays in the buffer, one that
// straddles a refill is gathered in the room.  It reads only in SreadlnFill:
// a step on a used-up buffer says so again rather than read.  A caller that
// takes whole lines from the buffer itself (SreadlnAhead, SreadlnTake)
// before each step finds them too.
TEST(SreadlnStep, TakesTheLinesOfSreadlnInPlace) {
  for (bool lookAhead : {false, true})
    for (Buffering buffering : kBufferings) {
      for (const LineCase &c : lineCases()) {
        SCOPED_TRACE(visible(c.input.substr(0, 40)) + " buffering " + std::to_string(buffering) +
                     (lookAhead ? " looking ahead" : ""));
        FILE *stream = streamOf(c.input, buffering);
        SreadlnRoom room = {nullptr, 0, 0};
        Lines lines;
        int gathered = 0;
        for (;;) {
          const char *ahead;
          size_t count;
          if (lookAhead && room.length == 0 && SreadlnAhead(stream, &ahead, &count)) {
            size_t taken = 0;
            for (const char *end; taken < count && (end = slib::lineEnd(ahead + taken, count - taken));) {
              lines.emplace_back(ahead + taken, static_cast<size_t>(end - ahead - taken));
              taken = static_cast<size_t>(end - ahead) + 1;
            }
            SreadlnTake(stream, taken);
          }
          const char *line = nullptr;
          int length = SreadlnStep(stream, &room, &line);
          if (length == -2) {
            ASSERT_EQ(SreadlnStep(stream, &room, &line), -2) << "a step does not read";
            SreadlnFill(stream);
            continue;
          }
          if (length == -1) break;
          ASSERT_GE(length, 0);
          gathered += line == room.bytes;
          lines.emplace_back(length > 0 ? line : "", static_cast<size_t>(length));
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(SreadlnStep(stream, &room, nullptr), -1) << "the end stays the end";
        // Ended lines stay in a 4 KiB buffer (a last line without its newline
        // is gathered); those longer than a 7-byte one are gathered.
        const bool ended = !c.input.empty() && (c.input.back() == '\n' || c.input.back() == '\0');
        if (buffering == kDefault && ended) {
          EXPECT_EQ(gathered, 0);
        }
        if (buffering == kSevenBytes && c.input.size() > 1000) {
          EXPECT_GE(gathered, 1);
        }
        free(room.bytes);
        fclose(stream);
      }
    }
}

// A read error is fatal in SreadlnFill, as in Sreadln.
TEST(SreadlnStep, ReadErrorIsFatal) {
  ChildResult r = runInChild([] {
    FILE *stream = failingAfter("whole\npart");
    SreadlnRoom room = {nullptr, 0, 0};
    for (;;) {
      const char *line;
      const int length = SreadlnStep(stream, &room, &line);
      if (length == -2) {
        SreadlnFill(stream);
        continue;
      }
      printf("%.*s\n", length, line);
    }
  });
  expectFatal(r, EIO, std::string("Sreadln: read error: ") + strerror(EIO) + "\n");
  EXPECT_EQ(r.out, "whole\n");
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

// Whether a whole line is buffered, so that reading it does not wait: a
// newline or a NUL byte ends one; the bytes of a line still coming do not.
TEST(SreadlnWaiting, TellsWhetherAWholeLineIsBuffered) {
  using namespace std::string_literals;
  FILE *stream = streamOf("one\ntwo\0three\nfou"s);
  char *buffer = nullptr;
  int capacity = 0;
  EXPECT_EQ(SreadlnWaiting(stream), 0) << "nothing buffered before the first read";
  const char *expected[] = {"one", "two", "three", "fou"};
  const int waitingAfter[] = {1, 1, 0, 0};
  for (int i = 0; i < 4; i++) {
    ASSERT_EQ(SreadlnInto(stream, &buffer, &capacity), static_cast<int>(strlen(expected[i])));
    EXPECT_STREQ(buffer, expected[i]);
    EXPECT_EQ(SreadlnWaiting(stream), waitingAfter[i]) << "after " << expected[i];
  }
  EXPECT_EQ(SreadlnInto(stream, &buffer, &capacity), -1);
  EXPECT_EQ(capacity, 512) << "the caller's buffer is kept at the end";
  free(buffer);
  fclose(stream);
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
