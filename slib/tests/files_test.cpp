// Whole files, skipping bytes, and raw waveforms with their mirrored window.
#include "support/files.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "slib.h"
#include "support/expect.h"

namespace {

// Byte i is i * 7 + 1 cut to a char, so the values vary and wrap past 255; the middle byte is
// forced to NUL, so a reader that stops at a terminator would lose the second half.
std::string someBytes(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; i++) s += static_cast<char>(i * 7 + 1);
  s[n / 2] = '\0';
  return s;
}

TEST(SfreadFile, ReadsTheRestOfTheStreamAndLeavesItAtTheEnd) {
  const std::string content = someBytes(100);
  TempFile file(content);
  // Starts at the beginning, inside, at the last byte and exactly at the end; starting at 10 of
  // 100 bytes must give length 90, and starting at 100 gives length 0.
  for (long start : {0L, 10L, 99L, 100L}) {
    FILE *stream = fopen(file.path().c_str(), "rb");
    fseek(stream, start, SEEK_SET);
    int length = -1;
    char *buffer = SfreadFile(stream, &length);
    EXPECT_EQ(length, 100 - start);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(length)), content.substr(static_cast<size_t>(start)));
    // Reading always leaves the stream at its end, wherever it started.
    EXPECT_EQ(ftell(stream), 100);
    buffer[0] = 'x';  // at the end of the stream still a usable one-byte block
    Sfree(buffer);
    fclose(stream);
  }
}

TEST(SfreadFileName, WholeFileAndOptionalLength) {
  const std::string content = someBytes(3000);
  TempFile file(content);
  int length = -1;
  char *buffer = SfreadFileName(file.path().c_str(), &length);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(length)), content);
  Sfree(buffer);
  // A null length pointer is accepted; the contents must still come back whole.
  buffer = SfreadFileName(file.path().c_str(), nullptr);
  EXPECT_EQ(memcmp(buffer, content.data(), content.size()), 0);
  Sfree(buffer);
}

TEST(SfreadFile, PipeCannotSeek) {
  // Static, so the capture-free lambda given to runInChild can reach the pipe and stream.
  static int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  static FILE *stream;
  stream = fdopen(fds[0], "r");
  // SfreadFile seeks to the end to learn the size, which a pipe refuses, so the child must die
  // with the failed Sfseek call in its message.
  auto r = runInChild([] { SfreadFile(stream, nullptr); });
  expectFatal(r, ESPIPE, "Sfseek(" + hex(stream) + ", 0, 2): " + strerror(ESPIPE) + "\n");
  fclose(stream);
  close(fds[1]);
}

TEST(Sfskip, WorksOnAPipeAndReportsAnEarlyEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string data = someBytes(2000);
  ASSERT_EQ(write(fds[1], data.data(), data.size()), 2000);
  close(fds[1]);
  static FILE *stream;
  stream = fdopen(fds[0], "r");
  // A pipe cannot seek, so skipping must read: after 1500 skipped bytes byte 1500 comes next, and
  // a zero skip moves nothing.
  Sfskip(stream, 1500);
  Sfskip(stream, 0);
  EXPECT_EQ(getc(stream), static_cast<unsigned char>(data[1500]));
  fclose(stream);

  TempFile file(someBytes(2000));
  stream = fopen(file.path().c_str(), "r");
  auto r = runInChild([] {
    SlibCommandName = const_cast<char *>("prog");
    // Asking for 2500 bytes of a 2000-byte file hits the end first; the message, prefixed by
    // SlibCommandName, reports how far the skip got.
    Sfskip(stream, 2500);
  });
  expectFatal(r, 1, "prog: Sfskip(0x" + hex(stream) + ", 2500): EOF after 2000 bytes\n");
  fclose(stream);
}

// A waveform file: `header` junk bytes, then the samples in host order.
std::string waveFile(size_t header, const std::vector<short> &samples) {
  // The header filler is '#' so it can never pass for zeroed samples.
  std::string content(header, '#');
  content.append(reinterpret_cast<const char *>(samples.data()), samples.size() * sizeof(short));
  return content;
}

struct WaveCase {
  std::vector<short> samples;
  int w;
  std::vector<float> expected;
};

// s0..s5 = 10, -20, 30, -40, 50, -60: reflected about the first and the last
// sample, neither repeated.  A window of 1 over one sample mirrors that only
// sample, the nearest thing to a reflection that stays inside the signal.
const std::vector<short> six = {10, -20, 30, -40, 50, -60};
// Each row holds n + w floats: w / 2 mirrored samples before the signal and w - w / 2 after, so w
// = 5 gives 30, -20 before and 50, -40, 30 after.
const WaveCase waveCases[] = {
    {six, 4, {30, -20, 10, -20, 30, -40, 50, -60, 50, -40}},
    {six, 5, {30, -20, 10, -20, 30, -40, 50, -60, 50, -40, 30}},
    {six, 0, {10, -20, 30, -40, 50, -60}},
    {six, 1, {10, -20, 30, -40, 50, -60, 50}},
    {six, 6, {-40, 30, -20, 10, -20, 30, -40, 50, -60, 50, -40, 30}},
    {{-32768, 32767}, 2, {32767, -32768, 32767, -32768}},
    {{7}, 1, {7, 7}},
    {{7, 8}, 1, {7, 8, 7}},
    {{}, 0, {}},
};

TEST(SfreadWave, MirrorsTheWindowAndClosesTheStream) {
  // A 3-byte header puts the samples at an odd offset, so the header must be skipped by bytes, not
  // by samples.
  for (size_t header : {0, 3}) {
    for (const WaveCase &c : waveCases) {
      TempFile file(waveFile(header, c.samples));
      FILE *stream = Sfopen(file.path().c_str(), "rb");
      const int fd = fileno(stream);
      int n = -1;
      float *wave = SfreadWave(stream, static_cast<int>(header), c.w, &n);
      // n counts the samples in the file only, never the mirrored window.
      EXPECT_EQ(n, static_cast<int>(c.samples.size()));
      EXPECT_EQ(std::vector<float>(wave, wave + c.expected.size()), c.expected)
          << "w " << c.w << ", n " << c.samples.size() << ", header " << header;
      Sfree(wave);
      // errno is cleared first, so a stale EBADF cannot make the check pass.
      errno = 0;
      EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // the stream was closed
      EXPECT_EQ(errno, EBADF);
    }
  }
}

// The three tests run in order: a header past the end wins over an odd
// length, an odd length over a short window.
TEST(SfreadWave, ChecksInOrder) {
  // With a 10-byte file and header 3, seven bytes remain, an odd count; with 16 bytes and header
  // 2, seven samples remain, fewer than w = 8.
  const struct {
    size_t fileBytes;
    int header, w;
    const char *message;
  } cases[] = {
      {7, 8, 0, "SfreadWave: header greater than total file\n"},
      {7, 100, 0, "SfreadWave: header greater than total file\n"},
      {10, 3, 0, "SfreadWave: extra bytes\n"},
      {3, 0, 4, "SfreadWave: extra bytes\n"},
      {10, 10, 1, "SfreadWave: less than one window of samples\n"},
      {16, 2, 8, "SfreadWave: less than one window of samples\n"},
      {4, 0, -1, "SfreadWave: negative window length: -1\n"},
      {4, -2, 0, "SfreadWave: negative header length: -2\n"},
      {4, -2000000000, 0, "SfreadWave: negative header length: -2000000000\n"},
  };
  for (const auto &c : cases) {
    TempFile file(std::string(c.fileBytes, 'a'));
    // Each case dies, so each runs in its own child; the stream from Sfopen is passed straight in
    // because SfreadWave closes it.
    auto r = runInChild([&] {
      SlibCommandName = const_cast<char *>("wav");
      int n;
      SfreadWave(Sfopen(file.path().c_str(), "rb"), c.header, c.w, &n);
    });
    expectFatal(r, 1, std::string("wav: ") + c.message);
  }
}

TEST(SfreadWave, HeaderEqualToTheFileAndNoWindowIsEmpty) {
  TempFile file("0123456789");
  int n = -1;
  // A 10-byte header on a 10-byte file leaves zero samples, which is accepted because w is 0,
  // unlike the w = 1 case in ChecksInOrder.
  float *wave = SfreadWave(Sfopen(file.path().c_str(), "rb"), 10, 0, &n);
  EXPECT_EQ(n, 0);
  reinterpret_cast<char *>(wave)[0] = 'x';  // a usable one-byte block
  Sfree(wave);
}

}  // namespace
