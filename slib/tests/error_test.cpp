// The fatal reporters and the checked wrappers: exact messages on standard
// error and exact exit statuses, each fatal path run in a child process.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "slib.h"
#include "support/expect.h"
#include "support/files.h"

namespace {

TEST(Spanic, WritesTheMessageAloneUntilTheCommandNameIsSet) {
  // Without a command name the message is written alone, and the second child sets the name only
  // in its own copy of the process, so later tests still start without it.
  expectFatal(runInChild([] { Spanic("bad %d thing\n", 7); }), 1, "bad 7 thing\n");
  expectFatal(runInChild([] {
                SlibCommandName = const_cast<char *>("prog");
                Spanic("bad %s\n", "x");
              }),
              1, "prog: bad x\n");
}

TEST(Sperror, AddsTheSystemTextAndExitsWithErrno) {
  expectFatal(runInChild([] {
                SlibCommandName = const_cast<char *>("prog");
                // The exit status is errno's value, ENOENT here, and the system's text follows the
                // formatted message after a colon.
                errno = ENOENT;
                Sperror("open %s", "f");
              }),
              ENOENT, std::string("prog: open f: ") + strerror(ENOENT) + "\n");
}

TEST(Sperror, ErrnoZeroStillEndsWithFailure) {
  expectFatal(runInChild([] {
                // An errno of 0 would exit as success, so the status becomes 1 while the text
                // still uses strerror(0).
                errno = 0;
                Sperror("nothing");
              }),
              1, std::string("nothing: ") + strerror(0) + "\n");
}

TEST(Smalloc, ZeroGivesDistinctUsableBlocks) {
  // A request of 0 gives distinct non-null blocks, each with at least one writable byte.
  char *a = static_cast<char *>(Smalloc(0));
  char *b = static_cast<char *>(Smalloc(0));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a, b);
  a[0] = b[0] = 'x';
  Sfree(a);
  Sfree(b);
}

TEST(Smalloc, FailureNamesTheSize) {
  // The negative size fails with ENOMEM as the exit status and is printed as passed.
  expectFatal(runInChild([] { Smalloc(-5); }), ENOMEM,
              std::string("Smalloc(-5) == NULL: ") + strerror(ENOMEM) + "\n");
}

TEST(Srealloc, NullPointerAllocatesAndZeroKeepsAValidBlock) {
  char *p = static_cast<char *>(Srealloc(nullptr, 16));
  memset(p, 'a', 16);
  // Shrinking to 0 keeps a non-null block whose first byte survives the later growth to 4.
  p = static_cast<char *>(Srealloc(p, 0));
  ASSERT_NE(p, nullptr);
  p[0] = 'b';
  p = static_cast<char *>(Srealloc(p, 4));
  EXPECT_EQ(p[0], 'b');
  Sfree(p);
}

TEST(Srealloc, FailureGoesThroughSpanic) {
  static char *block = static_cast<char *>(Smalloc(8));
  // This failure goes through Spanic, with status 1 and no system text, and block is static so the
  // capture-less lambda can reach it.
  expectFatal(runInChild([] { Srealloc(block, -1); }), 1, "Srealloc(" + hex(block) + ", -1) == NULL\n");
  Sfree(block);
}

TEST(Sfree, NullIsFatal) { expectFatal(runInChild([] { Sfree(nullptr); }), 1, "Sfree(NULL)\n"); }

TEST(Sstrdup, CopiesIncludingTheTerminator) {
  char *copy = Sstrdup("abc");
  EXPECT_STREQ(copy, "abc");
  Sfree(copy);
}

TEST(Sfopen, MissingFileTakesThreeAttemptsThenReports) {
  time_t before = time(nullptr);
  auto r = runInChild([] {
    SlibCommandName = const_cast<char *>("hypdisplay");
    // The path and mode are printed in quotes, and errno ENOENT becomes the exit status.
    Sfopen("/nonexistent/x", "r");
  });
  time_t after = time(nullptr);
  expectFatal(r, ENOENT, std::string("hypdisplay: Sfopen(\"/nonexistent/x\", \"r\"): ") + strerror(ENOENT) + "\n");
  EXPECT_GE(after - before, 2);  // three one-second sleeps, give or take a clock tick
}

TEST(Sfread, ShortReadReportsWholeItems) {
  TempFile file("1234567");
  static FILE *stream;
  static char buffer[20];
  stream = Sfopen(file.path().c_str(), "r");
  // Seven bytes hold three whole 2-byte items, so the message reports 3 of the 10 asked for.
  auto r = runInChild([] { Sfread(buffer, 2, 10, stream); });
  expectFatal(r, 1, "Sfread(" + hex(buffer) + ", 2, 10, " + hex(stream) + ") == 3\n");
  rewind(stream);  // the child moved the shared file offset
  EXPECT_EQ(Sfread(buffer, 1, 7, stream), 7);
  Sfclose(stream);
}

TEST(Sfwrite, FailureReportsTheCountWritten) {
  static FILE *stream;
  stream = Sfopen("/dev/full", "w");
  // With no buffer, writing to /dev/full fails inside Sfwrite itself with 0 items written, not at
  // a later flush.
  setvbuf(stream, nullptr, _IONBF, 0);
  static char buffer[4] = "abc";
  auto r = runInChild([] { Sfwrite(buffer, 1, 3, stream); });
  expectFatal(r, 1, "Sfwrite(" + hex(buffer) + ", 1, 3, " + hex(stream) + ") == 0\n");
  fclose(stream);
}

TEST(Sfseek, FailureOnAPipe) {
  static int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  static FILE *stream;
  stream = fdopen(fds[0], "r");
  auto r = runInChild([] { Sfseek(stream, 0, SEEK_END); });
  // A pipe cannot seek, so ESPIPE becomes the status, and SEEK_END appears as its value 2.
  expectFatal(r, ESPIPE, "Sfseek(" + hex(stream) + ", 0, 2): " + strerror(ESPIPE) + "\n");
  fclose(stream);
  close(fds[1]);
}

TEST(Sfclose, FailureShowsTheStream) {
  // A write error surfaces when the buffered data is flushed on close.
  auto r = runInChild([] {
    FILE *stream = Sfopen("/dev/full", "w");
    fputs("data", stream);
    // The child first writes the stream's address and a bar, so the parent can cut out the address
    // and build the expected message, and the failed flush exits with ENOSPC.
    fprintf(stderr, "%lx|", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(stream)));
    Sfclose(stream);
  });
  const std::string address = r.err.substr(0, r.err.find('|'));
  EXPECT_EQ(r.status, ENOSPC);
  EXPECT_EQ(r.err, address + "|Sfclose(0x" + address + "): " + strerror(ENOSPC) + "\n");
}

TEST(DescriptorWrappers, ShortCountsAndEndOfFileAreNotFailures) {
  TempFile file("abc");
  int fd = Sopen(file.path().c_str(), O_RDONLY, 0);
  char buffer[8];
  // A short count of 3, and 0 at end of file, are returned rather than reported.
  EXPECT_EQ(Sread(fd, buffer, 8), 3);
  EXPECT_EQ(Sread(fd, buffer, 8), 0);
  EXPECT_EQ(Sclose(fd), 0);
}

TEST(DescriptorWrappers, FailuresNameTheCall) {
  // Descriptor 999 fails with EBADF, which becomes the exit status, and each message names every
  // argument.
  expectFatal(runInChild([] { Sclose(999); }), EBADF, std::string("Sclose(999): ") + strerror(EBADF) + "\n");
  // Flags and mode are printed in hexadecimal, O_RDONLY as 0x0 and mode 0644 as 0x1a4.
  expectFatal(runInChild([] { Sopen("/nonexistent/x", O_RDONLY, 0644); }), ENOENT,
              std::string("Sopen(\"/nonexistent/x\", 0x0, 0x1a4): ") + strerror(ENOENT) + "\n");
  static char buffer[4];
  expectFatal(runInChild([] { Sread(999, buffer, 4); }), EBADF,
              "Sread(999, 0x" + hex(buffer) + ", 4): " + strerror(EBADF) + "\n");
  expectFatal(runInChild([] { Swrite(999, buffer, 4); }), EBADF,
              "Swrite(999, 0x" + hex(buffer) + ", 4): " + strerror(EBADF) + "\n");
}

}  // namespace
