/*
 * Checks that a Variant made from text converts back to that text.
 */
#include <gtest/gtest.h>

#include "platform/variant.h"

TEST(Smoke, VariantHoldsText) {
  EXPECT_EQ(nfpa::toText(nfpa::Variant("abc")), "abc");
}
