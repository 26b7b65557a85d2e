// Byte order and sample conversion.  The ordered readers and writers are run
// through the layer that takes the host's order as a parameter, once as each
// kind of host, so the path an HL host takes is checked here too; the public
// functions are then checked against the real host.
#include <gtest/gtest.h>
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "byteorder_internal.h"
#include "slib.h"
#include "support/expect.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Every byte-order failure goes through Spanic: status 1.
void expectFatal(const ChildResult &r, const std::string &err) { expectFatal(r, 1, err); }

// The bytes of `value` as a host of `order` holds an item of `size` bytes.
Bytes itemBytes(uint32_t value, int size, SlibOrder order) {
  // For HL the first byte takes the highest shift: 0x0102 at size 2 gives 01 02 for HL and 02 01
  // for LH, and the cast keeps only the low 8 bits of each shift.
  Bytes b(static_cast<size_t>(size));
  for (int i = 0; i < size; i++) {
    const int shift = order == SlibOrderHL ? 8 * (size - 1 - i) : 8 * i;
    b[static_cast<size_t>(i)] = static_cast<unsigned char>(value >> shift);
  }
  return b;
}

// Concatenates each value's bytes in turn, giving the buffer that a host of that order holds for
// an array of those items.
Bytes itemsBytes(const std::vector<uint32_t> &values, int size, SlibOrder order) {
  Bytes all;
  for (uint32_t v : values) {
    Bytes b = itemBytes(v, size, order);
    all.insert(all.end(), b.begin(), b.end());
  }
  return all;
}

FILE *streamOf(const Bytes &content) {
  // Rewinding after the write makes the first read start at byte 0.
  FILE *stream = tmpfile();
  fwrite(content.data(), 1, content.size(), stream);
  rewind(stream);
  return stream;
}

Bytes contentOf(FILE *stream) {
  // The flush puts buffered writes into the file before it is read back from the start, so the
  // stream ends up at end of file.
  fflush(stream);
  rewind(stream);
  Bytes content;
  for (int c; (c = getc(stream)) != EOF;) content.push_back(static_cast<unsigned char>(c));
  return content;
}

const char *orderName(SlibOrder order) {
  return order == SlibOrderHL ? "HL" : "LH";
}

TEST(Byteorder, ExactlyOneOrderIsTheHostsAndItIsThisMachines) {
  // The two queries sum to 1, and the preprocessor check ties the answer to the compiler's own
  // byte order.
  EXPECT_EQ(SbyteorderHL() + SbyteorderLH(), 1);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  EXPECT_EQ(SbyteorderHL(), 1);
  EXPECT_EQ(SlibHostOrder(), SlibOrderHL);
#else
  EXPECT_EQ(SbyteorderLH(), 1);
  EXPECT_EQ(SlibHostOrder(), SlibOrderLH);
#endif
}

// The file bytes 01 02 03 04 read as items of each size, in each file order,
// on each kind of host: the values that come out do not depend on the host.
struct ReadCase {
  int size;
  SlibOrder fileOrder;
  std::vector<uint32_t> values;
};
const ReadCase readCases[] = {
    {1, SlibOrderHL, {0x01, 0x02, 0x03, 0x04}},
    {1, SlibOrderLH, {0x01, 0x02, 0x03, 0x04}},
    {2, SlibOrderHL, {0x0102, 0x0304}},
    {2, SlibOrderLH, {0x0201, 0x0403}},
    {4, SlibOrderHL, {0x01020304}},
    {4, SlibOrderLH, {0x04030201}},
};

TEST(FreadOrdered, GivesTheSameValuesOnEitherHost) {
  for (SlibOrder host : {SlibOrderHL, SlibOrderLH}) {
    for (const ReadCase &c : readCases) {
      FILE *stream = streamOf({1, 2, 3, 4});
      // Filling with 0xee makes any byte the reader leaves unwritten show up in the comparison.
      Bytes buffer(4, 0xee);
      // The count covers all four file bytes: four items of 1, two of 2 or one of 4.
      const int count = 4 / c.size;
      SlibFreadOrdered(buffer.data(), c.size, count, stream, c.fileOrder, host, "SfreadHL");
      // The expected buffer holds the case's values in the simulated host's order, so the buffer
      // bytes differ per host while the values are the same.
      EXPECT_EQ(buffer, itemsBytes(c.values, c.size, host))
          << "host " << orderName(host) << ", file " << orderName(c.fileOrder) << ", size " << c.size;
      // The offset of 4 shows every file byte was consumed.
      EXPECT_EQ(ftell(stream), 4);
      fclose(stream);
    }
  }
}

// Values held in a host's order are written in the file's order, and the
// caller's buffer holds the same bytes afterwards.
TEST(FwriteOrdered, WritesTheFileOrderAndRestoresTheBuffer) {
  for (SlibOrder host : {SlibOrderHL, SlibOrderLH}) {
    for (const ReadCase &c : readCases) {
      FILE *stream = tmpfile();
      Bytes buffer = itemsBytes(c.values, c.size, host);
      const Bytes before = buffer;
      SlibFwriteOrdered(buffer.data(), c.size, static_cast<int>(c.values.size()), stream, c.fileOrder, host,
                        "SfwriteHL");
      // The read cases map 01 02 03 04 to these values, so writing them back in the same file
      // order must give those bytes again on either host.
      EXPECT_EQ(contentOf(stream), Bytes({1, 2, 3, 4}))
          << "host " << orderName(host) << ", file " << orderName(c.fileOrder) << ", size " << c.size;
      EXPECT_EQ(buffer, before);
      fclose(stream);
    }
  }
}

TEST(FreadHL, PublicReadersOnThisHost) {
  // Four copies of 01 02 03 04, so each of the four reads below starts at the pattern again.
  FILE *stream = streamOf({1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4});
  short s[2];
  SfreadHL(s, 2, 2, stream);
  EXPECT_EQ(s[0], 0x0102);
  EXPECT_EQ(s[1], 0x0304);
  SfreadLH(s, 2, 2, stream);
  EXPECT_EQ(s[0], 0x0201);
  EXPECT_EQ(s[1], 0x0403);
  int i;
  SfreadHL(&i, 4, 1, stream);
  EXPECT_EQ(i, 0x01020304);
  SfreadLH(&i, 4, 1, stream);
  EXPECT_EQ(i, 0x04030201);
  fclose(stream);
}

TEST(FwriteLH, PublicWritersOnThisHost) {
  FILE *stream = tmpfile();
  short s = 0x0102;
  int i = 0x01020304;
  unsigned char c[2] = {1, 2};
  SfwriteLH(&s, 2, 1, stream);
  SfwriteHL(&s, 2, 1, stream);
  SfwriteLH(&i, 4, 1, stream);
  SfwriteHL(&i, 4, 1, stream);
  SfwriteLH(c, 1, 2, stream);
  SfwriteHL(c, 1, 2, stream);
  // Trace: the short gives 02 01 then 01 02, the int gives 04 03 02 01 then 01 02 03 04, and
  // single bytes are never reordered, giving 01 02 twice.
  EXPECT_EQ(contentOf(stream), Bytes({2, 1, 1, 2, 4, 3, 2, 1, 1, 2, 3, 4, 1, 2, 1, 2}));
  EXPECT_EQ(s, 0x0102);
  EXPECT_EQ(i, 0x01020304);
  fclose(stream);
}

// A bad size is reported before anything is read or written: the shared
// file offset is still at the start, the file still empty.
TEST(FreadHL, SizeOtherThanOneTwoOrFourIsFatal) {
  using Function = void (*)(void *, int, int, FILE *);
  const struct {
    Function function;
    const char *name;
    bool reads;
  } cases[] = {{SfreadHL, "SfreadHL", true},
               {SfreadLH, "SfreadLH", true},
               {SfwriteHL, "SfwriteHL", false},
               {SfwriteLH, "SfwriteLH", false}};
  for (const auto &c : cases) {
    for (int size : {3, 0, 8, -2}) {
      static char buffer[64];
      // Readers get 64 bytes, so only the size check can make the call fail, and writers start
      // from an empty file.
      FILE *stream = c.reads ? streamOf(Bytes(64, 7)) : tmpfile();
      auto r = runInChild([&] { c.function(buffer, size, 2, stream); });
      const std::string s = std::to_string(size);
      // The message has the function's name, its arguments with addresses in hexadecimal after 0x,
      // then the rejected size again.
      expectFatal(r, std::string(c.name) + "(0x" + hex(buffer) + ", " + s + ", 2, 0x" + hex(stream) +
                         "): size argument must be 1, 2 or 4: " + s + "\n");
      // The forked child's descriptor shares the parent's file offset, so lseek on the descriptor
      // shows whether the child touched the file, and a SEEK_END of 0 means nothing was written.
      if (c.reads)
        EXPECT_EQ(lseek(fileno(stream), 0, SEEK_CUR), 0);
      else
        EXPECT_EQ(lseek(fileno(stream), 0, SEEK_END), 0);
      fclose(stream);
    }
  }
}

TEST(FreadHL, ShortReadIsFatalThroughSfread) {
  // Three bytes hold one whole 2-byte item, so Sfread reports 1 of the 2 items asked for.
  static short buffer[2];
  FILE *stream = streamOf({1, 2, 3});
  auto r = runInChild([&] { SfreadHL(buffer, 2, 2, stream); });
  expectFatal(r, "Sfread(" + hex(buffer) + ", 2, 2, " + hex(stream) + ") == 1\n");
  fclose(stream);
}

TEST(Sswab, SwapsPairsAndQuadsAlsoInPlace) {
  const unsigned char source[4] = {1, 2, 3, 4};
  unsigned char out[4];
  Sswab(source, out, 4);
  // Sswab exchanges each pair of bytes, and Sswab4 reverses each group of four.
  EXPECT_EQ(Bytes(out, out + 4), Bytes({2, 1, 4, 3}));
  Sswab4(source, out, 4);
  EXPECT_EQ(Bytes(out, out + 4), Bytes({4, 3, 2, 1}));

  unsigned char same[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Source and destination may be the same buffer, and Sswab4 then reverses each group of the
  // already swapped bytes, turning 2 1 4 3 into 3 4 1 2.
  Sswab(same, same, 8);
  EXPECT_EQ(Bytes(same, same + 8), Bytes({2, 1, 4, 3, 6, 5, 8, 7}));
  Sswab4(same, same, 8);
  EXPECT_EQ(Bytes(same, same + 8), Bytes({3, 4, 1, 2, 7, 8, 5, 6}));
  // A count of 0 changes nothing.
  Sswab(same, same, 0);
  Sswab4(same, same, 0);
  EXPECT_EQ(Bytes(same, same + 8), Bytes({3, 4, 1, 2, 7, 8, 5, 6}));
}

TEST(Sswab, CountsThatDoNotDivideAreFatal) {
  static unsigned char buffer[8];
  // Sswab rejects odd counts, -1 included, and Sswab4 rejects 6 and 2, which are not multiples of
  // 4.
  expectFatal(runInChild([] { Sswab(buffer, buffer, 3); }), "Sswab: odd number of bytes: 3\n");
  expectFatal(runInChild([] { Sswab(buffer, buffer, -1); }), "Sswab: odd number of bytes: -1\n");
  expectFatal(runInChild([] { Sswab4(buffer, buffer, 6); }), "Sswab4: called with nbytes: 6\n");
  expectFatal(runInChild([] { Sswab4(buffer, buffer, 2); }), "Sswab4: called with nbytes: 2\n");
}

TEST(SswapFloat1d, ExchangesRawValuesAndLeavesOneArrayAlone) {
  uint32_t nanBits = 0x7fc01234;
  float quietNan;
  // memcpy sets the float from exact bits, and since == fails for any NaN, the swapped NaN is
  // compared bit for bit.
  memcpy(&quietNan, &nanBits, 4);
  float a[3] = {1.0f, quietNan, -0.0f};
  float b[3] = {4.0f, 5.0f, 6.0f};
  SswapFloat1d(a, b, 3);
  EXPECT_EQ(a[0], 4.0f);
  EXPECT_EQ(a[2], 6.0f);
  EXPECT_EQ(b[0], 1.0f);
  EXPECT_EQ(memcmp(&b[1], &nanBits, 4), 0);
  // -0.0 compares equal to 0.0, so only signbit shows the sign survived the exchange.
  EXPECT_TRUE(signbit(b[2]));
  // Swapping an array with itself leaves it as it was, and a count of 0 changes nothing.
  SswapFloat1d(a, a, 3);
  EXPECT_EQ(a[0], 4.0f);
  EXPECT_EQ(a[1], 5.0f);
  SswapFloat1d(a, b, 0);
  EXPECT_EQ(a[0], 4.0f);
}

TEST(Sfloat2short, ClipsOnTheValueBeforeTruncation) {
  const float source[] = {40000.0f,  -40000.0f, 1.9f,      -1.9f, 32767.5f, NAN,      32767.0f,
                          -32768.0f, -32768.5f, -32768.9f, -0.5f, INFINITY, -INFINITY};
  const short expected[] = {32767, -32768, 1, -1, 32767, 0, 32767, -32768, -32768, -32768, 0, 32767, -32768};
  short out[13];
  // 7 counts values outside the short range before truncation: both 40000s, 32767.5, -32768.5,
  // -32768.9 and both infinities; NaN stores 0 uncounted, and 1.9 truncates toward zero to 1.
  EXPECT_EQ(Sfloat2short(source, out, 13), 7);
  for (int i = 0; i < 13; i++) EXPECT_EQ(out[i], expected[i]) << i;
}

// 2147483648.0 passes both tests but does not fit: the nearest int, not
// counted.  A NaN stores 0, not counted.
TEST(Sfloat2int, ClipsAndHandlesTheEdgeThatDoesNotFit) {
  const float source[] = {3.0e9f, -2147483648.0f, 2147483648.0f, NAN,           -3.0e9f,
                          1.5f,   -1.5f,          2147483520.0f, -2147483904.0f};
  const int expected[] = {INT_MAX, INT_MIN, INT_MAX, 0, INT_MIN, 1, -1, 2147483520, INT_MIN};
  int out[9];
  // The three counted are 3.0e9, -3.0e9 and -2147483904.0, while 2147483520.0 fits and converts
  // exactly.
  EXPECT_EQ(Sfloat2int(source, out, 9), 3);
  for (int i = 0; i < 9; i++) EXPECT_EQ(out[i], expected[i]) << i;
  // A count of 0 returns 0.
  EXPECT_EQ(Sfloat2int(source, out, 0), 0);
}

TEST(Sshort2float, ExactAndNearestWithoutScaling) {
  const short shorts[] = {-32768, -1, 0, 32767};
  float f[4];
  Sshort2float(shorts, f, 4);
  EXPECT_EQ(std::vector<float>(f, f + 4), std::vector<float>({-32768.0f, -1.0f, 0.0f, 32767.0f}));
  const int ints[] = {16777217, INT_MAX, INT_MIN, -7};
  Sint2float(ints, f, 4);
  // Values a float cannot hold exactly round to the nearest float: 16777217 gives 16777216 and
  // INT_MAX gives 2147483648.
  EXPECT_EQ(std::vector<float>(f, f + 4), std::vector<float>({16777216.0f, 2147483648.0f, -2147483648.0f, -7.0f}));
}

}  // namespace
