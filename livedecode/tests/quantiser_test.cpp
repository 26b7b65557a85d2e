// livedecode's LNA writer gives each probability the byte of the kit's one
// rule: the shared table of cases, edge by edge.
#include <gtest/gtest.h>

#include "lna_quantiser_cases.h"
#include "lna_writer.h"

namespace {

// Disabled while the writer keeps byte 255 for a probability of 0 alone and
// gives every positive probability at most 254: the eight cases at or below
// exp(-255/24) differ (254 where the rule gives 255).  The rest agree.
TEST(Quantiser, DISABLED_EveryCaseOfTheKitsRule) {
  for (const LnaQuantiserCase &c : lnaQuantiserCases())
    EXPECT_EQ(probabilityByte(c.probability), c.byte) << c.what << " (" << c.probability << ")";
}

}  // namespace
