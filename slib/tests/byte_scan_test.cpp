// The whole-text readers' fast byte scans against the plain ones built on
// memchr: texts around the 16- and 32-byte steps, past the 255 blocks after
// which the counting lanes are summed, with the byte everywhere, nowhere,
// and next to high bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "byte_scan.h"
#include "whole_text.h"

namespace {

std::vector<std::string> texts() {
  std::vector<std::string> all = {"", "\n", "x", std::string(16, '\n'), std::string(255 * 16 + 17, '\n'),
                                  std::string(5000, 'x')};
  const std::string line = "THE CAT SAT\n\xff\x80\n\n";
  for (size_t length : {15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 65u, 4100u}) {
    std::string text;
    while (text.size() < length) text += line;
    all.push_back(text.substr(0, length));
    all.push_back(text.substr(1, length - 1));
  }
  return all;
}

std::vector<size_t> places(const std::string &text, char c, bool fast, size_t stopAfter) {
  std::vector<size_t> found;
  auto take = [&](size_t at) {
    found.push_back(at);
    return found.size() < stopAfter;
  };
  const bool finished =
      fast ? slib::forEachByteFast(text.data(), text.size(), c, take) : slib::forEachByte(text.data(), text.size(), c, take);
  found.push_back(finished ? 1 : 0);
  return found;
}

TEST(ByteScan, FastFormsAgreeWithThePlainOnes) {
  for (const std::string &text : texts())
    for (char c : {'\n', '\0', '\xff'}) {
      SCOPED_TRACE(std::to_string(text.size()) + " bytes, byte " + std::to_string(static_cast<unsigned char>(c)));
      EXPECT_EQ(slib::countByteFast(text.data(), text.size(), c), slib::countByte(text.data(), text.size(), c));
      for (size_t stopAfter : {size_t{1}, size_t{3}, text.size() + 1})
        EXPECT_EQ(places(text, c, true, stopAfter), places(text, c, false, stopAfter)) << "stop after " << stopAfter;
    }
}

TEST(ByteScan, PlainFormsCountAndFind) {
  const std::string text = "a\nbb\n\nccc";
  EXPECT_EQ(slib::countByte(text.data(), text.size(), '\n'), 3u);
  EXPECT_EQ(places(text, '\n', false, 10), (std::vector<size_t>{1, 4, 5, 1}));
}

}  // namespace
