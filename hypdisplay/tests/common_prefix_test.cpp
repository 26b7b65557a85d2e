// The fast common prefix against the byte loop that defines it: differences
// at every place within and across its 16- and 8-byte steps and the
// overlapping last word, lengths around those steps, and texts that are
// prefixes of one another.
#include <gtest/gtest.h>

#include <string>

#include "common_prefix.h"

namespace {

TEST(CommonPrefix, AgreesWithTheByteLoop) {
  const std::string base = "WATER SEVEN FREQUENCY SPEECH THEIR WOULD MY IT THIS IS";
  for (size_t count = 0; count <= base.size(); count++) {
    EXPECT_EQ(commonPrefix(base.data(), base.data(), count), count) << "equal, " << count << " bytes";
    for (size_t at = 0; at < count; at++) {
      std::string other = base;
      other[at] ^= 0x20;  // one byte differs; those after it still agree
      ASSERT_EQ(commonPrefix(base.data(), other.data(), count), commonPrefixPlain(base.data(), other.data(), count))
          << count << " bytes, differing at " << at;
      ASSERT_EQ(commonPrefix(base.data(), other.data(), count), at);
      other[count - 1] ^= 0x01;  // and the last one too
      ASSERT_EQ(commonPrefix(other.data(), base.data(), count), at) << count << " bytes, differing at " << at;
    }
  }
}

TEST(CommonPrefix, HighBytesAndNulBytes) {
  const std::string a("\xff\x80\x00\x01 THE CAT SAT ON THE MAT\x00\xc3\x84", 30);
  std::string b = a;
  b[27] = '\x7f';
  for (size_t count = 0; count <= a.size(); count++)
    EXPECT_EQ(commonPrefix(a.data(), b.data(), count), commonPrefixPlain(a.data(), b.data(), count)) << count;
}

}  // namespace
