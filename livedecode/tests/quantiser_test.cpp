// livedecode's LNA writer gives each probability the byte of the kit's one
// rule: the shared table of cases, edge by edge.
#include <gtest/gtest.h>

#include "lna_writer.h"
#include "support/lna_quantiser_cases.h"

namespace {

TEST(Quantiser, EveryCaseOfTheKitsRule) {
  for (const LnaQuantiserCase &c : lnaQuantiserCases())
    EXPECT_EQ(probabilityByte(c.probability), c.byte) << c.what << " (" << c.probability << ")";
}

}  // namespace
