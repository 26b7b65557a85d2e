// Pointer and integer stacks.
#include <gtest/gtest.h>

#include "slib.h"
#include "support/expect.h"

namespace {

TEST(PointerStack, LastInFirstOutAndNullValuesAllowed) {
  PointerStackNode *top = nullptr;
  int a, b;
  for (int round = 0; round < 2; round++) {  // an emptied stack is reusable
    Sppush(&top, &a);
    Sppush(&top, nullptr);
    Sppush(&top, &b);
    EXPECT_EQ(Sppop(&top), &b);
    EXPECT_EQ(Sppop(&top), nullptr);
    ASSERT_NE(top, nullptr);  // emptiness is the top pointer, not the value
    EXPECT_EQ(Sppop(&top), &a);
    EXPECT_EQ(top, nullptr);
  }
}

TEST(IntStack, LastInFirstOut) {
  IntStackNode *top = nullptr;
  for (int round = 0; round < 2; round++) {
    for (int v : {5, 0, -7}) Sipush(&top, v);
    EXPECT_EQ(Sipop(&top), -7);
    EXPECT_EQ(Sipop(&top), 0);
    EXPECT_EQ(Sipop(&top), 5);
    EXPECT_EQ(top, nullptr);
  }
}

TEST(Stacks, PoppingAnEmptyStackIsFatal) {
  auto r = runInChild([] {
    SlibCommandName = const_cast<char *>("prog");
    PointerStackNode *top = nullptr;
    Sppop(&top);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "prog: Sppop: Stack empty\n");
  r = runInChild([] {
    IntStackNode *top = nullptr;
    Sipush(&top, 1);
    Sipop(&top);
    Sipop(&top);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Sipop: Stack empty\n");
}

}  // namespace
