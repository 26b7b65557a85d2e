// Expectations on what a child wrote, for GoogleTest tests.
#ifndef SPEECHKIT_TESTS_SUPPORT_EXPECT_H
#define SPEECHKIT_TESTS_SUPPORT_EXPECT_H

#include <gtest/gtest.h>

#include <string>

#include "support/process.h"
#include "support/text.h"

// Expects the child to have ended with status after writing exactly err on
// standard error.
inline void expectFatal(const ChildResult &r, int status, const std::string &err) {
  EXPECT_EQ(r.status, status) << visible(r.err);
  EXPECT_EQ(visible(r.err), visible(err));
}

// Equal bytes; otherwise says where they first differ.
inline ::testing::AssertionResult sameBytes(const std::string &actual, const std::string &expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) i++;
  auto at = [i](const std::string &s) {
    return i < s.size() ? std::to_string(static_cast<unsigned char>(s[i])) : std::string("the end");
  };
  return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                       << " were expected; the first difference at byte " << i << ": " << at(actual)
                                       << " where " << at(expected) << " was expected";
}

#endif
