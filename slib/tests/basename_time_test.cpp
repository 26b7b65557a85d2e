// Base names and time text.
#include <gtest/gtest.h>
#include <string.h>
#include <time.h>

#include <string>

#include "slib.h"
#include "support/expect.h"

namespace {

// The offset is where the name starts: one past the last slash, or 0 when there is none, so
// "/usr/bin/" gives 9, the empty name at its end.
TEST(Sbasename, PointsIntoThePathAfterTheLastSlash) {
  struct Case {
    const char *path;
    size_t offset;
  } cases[] = {{"prog", 0}, {"a/b/c", 4}, {"/usr/bin/", 9}, {"", 0}, {"/", 1}, {"./x", 2}};
  for (const Case &c : cases) EXPECT_EQ(Sbasename(c.path), c.path + c.offset) << c.path;
}

TEST(Sstrtime, NullFormatIsTheLocaleDateAndTime) {
  char expected[MAXSTRTIMELEN];
  time_t now = time(nullptr);
  strftime(expected, sizeof expected, "%c", localtime(&now));
  // A null format gives the same text as strftime with "%c" for the local time.
  char *text = Sstrtime(nullptr);
  // The two calls may straddle a second; compare up to the seconds field.
  EXPECT_EQ(std::string(text).substr(0, 10), std::string(expected).substr(0, 10));
}

TEST(Sstrtime, EveryCallReturnsTheSameBuffer) {
  char *first = Sstrtime("first");
  // The format goes through strftime, so "%%" becomes one percent sign, and the second call
  // overwrites the text the first pointer shows.
  char *second = Sstrtime("second %%");
  EXPECT_EQ(first, second);
  EXPECT_STREQ(second, "second %");
  EXPECT_STREQ(Sstrtime(""), "");
}

TEST(Sstrtime, TextOfSixtyFourBytesIsFatal) {
  std::string fits(63, 'x');
  EXPECT_STREQ(Sstrtime(fits.c_str()), fits.c_str());
  // 63 characters come back intact, while 64 end the process with status 1, so that call runs in a
  // child.
  auto r = runInChild([] {
    SlibCommandName = const_cast<char *>("prog");
    Sstrtime(std::string(64, 'x').c_str());
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "prog: Sstrtime: internal error: MAXSTRTIMELEN too small\n");
}

}  // namespace
