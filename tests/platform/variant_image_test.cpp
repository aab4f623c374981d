// VariantImage: every kind of value comes back as it went in, arrays of any shape among them,
// and images made one after another or alive at once on one thread keep their own values.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/variant.h"
#include "platform/variant_image.h"

namespace nfpa {
namespace {

class Named final : public Object {
 public:
  std::string typeName() const override { return "Named"; }
};

// Copies of `values`, each point to its own.
std::vector<const Variant*> pointersTo(const std::vector<Variant>& values) {
  std::vector<const Variant*> out;
  for (const Variant& v : values) out.push_back(&v);
  return out;
}

void expectRoundTrip(const std::vector<Variant>& values) {
  const std::vector<const Variant*> pointers = pointersTo(values);
  const VariantImage image(pointers);
  const std::vector<Variant> back = image.values();
  ASSERT_EQ(back.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(back[i].type(), values[i].type()) << "value " << i << ": " << debugString(values[i]);
    EXPECT_EQ(back[i], values[i]) << "value " << i << ": " << debugString(back[i]);
  }
}

SafeArray matrixOf(std::vector<Variant> cells, std::int32_t columns, std::int32_t rows,
                   std::int32_t lower = 0) {
  return SafeArray({{lower, lower + columns - 1}, {lower, lower + rows - 1}}, std::move(cells));
}

TEST(VariantImage, EveryKindComesBackWithItsValue) {
  const auto object = std::make_shared<Named>();
  std::vector<Variant> values = {
      Variant(),
      Variant::null(),
      Variant(std::int16_t{-7}),
      Variant(70000),
      Variant(-0.0),
      Variant(1234.5678),
      Variant(true),
      Variant(false),
      Variant(DateTime{2026, 12, 13, 17, 45, 9}),
      Variant(""),
      Variant("short"),
      Variant("a text longer than any small-string buffer, with São Paulo in it"),
      Variant(std::shared_ptr<Object>(object)),
      Variant(std::shared_ptr<Object>()),
  };
  expectRoundTrip(values);
  // An object comes back as the same object, not a copy of it.
  const std::vector<const Variant*> pointers = pointersTo(values);
  EXPECT_EQ(VariantImage(pointers).values()[12].object().get(), object.get());
}

TEST(VariantImage, ArraysComeBackWithTheirBoundsAndElements) {
  SafeArray inner = SafeArray::zeroBased({2});
  inner(0) = Variant("inner text that is long enough to live on the heap");
  inner(1) = Variant(3);
  SafeArray emptyDimension({{1, 0}});
  SafeArray noDimensions;
  SafeArray threeDims({{-1, 0}, {5, 5}, {2, 3}});
  for (std::size_t i = 0; i < threeDims.size(); ++i)
    threeDims.elements()[i] = Variant(static_cast<int>(i));
  expectRoundTrip({
      Variant(matrixOf(
          {Variant("S"), Variant(4), Variant::null(), Variant("N"), Variant(5), Variant(2.5)}, 3, 2,
          1)),
      Variant(matrixOf({Variant(SafeArray(inner)), Variant(DateTime{}), Variant()}, 3, 1)),
      Variant(std::move(emptyDimension)),
      Variant(std::move(noDimensions)),
      Variant(std::move(threeDims)),
      Variant("after the arrays"),
  });
}

TEST(VariantImage, NoValuesAtAll) {
  EXPECT_TRUE(VariantImage(std::span<const Variant* const>()).values().empty());
}

// Each thread reuses the block of its last image; an image still alive keeps its own, and a
// larger image after a smaller one gets room for all of its values.
TEST(VariantImage, ImagesInTurnAndAtOnceKeepTheirOwnValues) {
  std::vector<Variant> small = {Variant("first"), Variant(1)};
  std::vector<Variant> large;
  for (int i = 0; i < 500; ++i)
    large.emplace_back(i % 2 ? Variant(i) : Variant(std::string(40, char('a' + i % 26))));
  const std::vector<const Variant*> smallPointers = pointersTo(small),
                                    largePointers = pointersTo(large);
  for (int round = 0; round < 3; ++round) {
    const VariantImage outer(smallPointers);
    {
      const VariantImage inner(largePointers);
      EXPECT_EQ(inner.values(), large);
    }
    const VariantImage next(largePointers);
    EXPECT_EQ(outer.values(), small);
    EXPECT_EQ(next.values(), large);
  }
  // Another thread has blocks of its own.
  std::thread other([&] { EXPECT_EQ(VariantImage(largePointers).values(), large); });
  other.join();
  EXPECT_EQ(VariantImage(smallPointers).values(), small);
}

}  // namespace
}  // namespace nfpa
