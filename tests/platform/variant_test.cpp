// Variant and SafeArray: kinds, value semantics of arrays, bounds, and the conversions that the
// component's routines rely on (text, number, whole numbers, comparisons).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/variant.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

using test::DecimalSeparator;

using test::errorOf;

// Test object whose default value is optional. toText and toNumber fall back to this value, and
// nullopt stands for an object with none.
class Named final : public Object {
 public:
  explicit Named(std::optional<std::string> value) : value_(std::move(value)) {}
  std::string typeName() const override { return "Named"; }
  // Returning nullopt makes the later conversions fail with a type mismatch.
  std::optional<std::string> defaultValue() const override { return value_; }

 private:
  std::optional<std::string> value_;
};

// ---- Kinds -----------------------------------------------------------------------------------

TEST(VariantKinds, EachConstructorGivesItsKindAndValue) {
  auto object = std::make_shared<Named>("x");
  EXPECT_EQ(Variant().type(), VarType::Empty);
  EXPECT_EQ(Variant::null().type(), VarType::Null);
  // The explicit std::int16_t picks the 16-bit kind. A plain literal such as 70000 gives the
  // 32-bit kind.
  EXPECT_EQ(Variant(std::int16_t{7}).int16(), 7);
  EXPECT_EQ(Variant(70000).int32(), 70000);
  EXPECT_EQ(Variant(2.5).dbl(), 2.5);
  // Non-ASCII text is stored and returned as the same UTF-8 bytes.
  EXPECT_EQ(Variant("açúcar").str(), "açúcar");
  EXPECT_EQ(Variant(std::string("abc")).str(), "abc");
  EXPECT_EQ(Variant(std::string_view("abc")).str(), "abc");
  EXPECT_TRUE(Variant(true).boolean());
  EXPECT_EQ(Variant(DateTime{2026, 3, 3, 14, 5, 9}).date(), (DateTime{2026, 3, 3, 14, 5, 9}));
  // object() returns the same shared pointer that went in, not a copy of the object.
  EXPECT_EQ(Variant(std::static_pointer_cast<Object>(object)).object(), object);
  EXPECT_EQ(Variant(SafeArray::zeroBased({2})).array().size(), 2u);

  EXPECT_TRUE(Variant().isEmpty());
  EXPECT_TRUE(Variant::null().isNull());
  EXPECT_TRUE(Variant("").isText());
  EXPECT_TRUE(Variant(SafeArray()).isArray());
  EXPECT_TRUE(Variant(std::static_pointer_cast<Object>(object)).isObject());
  // isNumber judges the kind only, and booleans count as numbers. Numeric text, empty, null and
  // dates do not; compare isNumeric, which judges convertibility.
  for (const Variant& v : {Variant(std::int16_t{1}), Variant(1), Variant(1.0), Variant(false)})
    EXPECT_TRUE(v.isNumber()) << typeName(v.type());
  for (const Variant& v : {Variant(), Variant::null(), Variant("1"), Variant(DateTime{})})
    EXPECT_FALSE(v.isNumber()) << typeName(v.type());
}

TEST(VariantKinds, AccessorOfAnotherKindIsTypeMismatch) {
  // Accessors never convert. Text holding "5" still fails every non-text accessor.
  const Variant text("5");
  EXPECT_EQ(errorOf([&] { text.int32(); }), errc::kTypeMismatch);
  EXPECT_EQ(errorOf([&] { text.int16(); }), errc::kTypeMismatch);
  EXPECT_EQ(errorOf([&] { text.dbl(); }), errc::kTypeMismatch);
  EXPECT_EQ(errorOf([&] { text.boolean(); }), errc::kTypeMismatch);
  EXPECT_EQ(errorOf([&] { text.date(); }), errc::kTypeMismatch);
  EXPECT_EQ(errorOf([&] { text.object(); }), errc::kTypeMismatch);
  EXPECT_EQ(errorOf([&] { text.array(); }), errc::kTypeMismatch);
  EXPECT_EQ(errorOf([] { Variant(5).str(); }), errc::kTypeMismatch);
  // A 16-bit integer is not a 32-bit one: the accessors are exact.
  EXPECT_EQ(errorOf([] { Variant(std::int16_t{5}).int32(); }), errc::kTypeMismatch);
}

// Equality needs the same kind as well as the same value, so Empty differs from Null and 1 differs
// from 1.0, from a 16-bit 1 and from "1".
TEST(VariantKinds, EqualityNeedsTheSameKindAndValue) {
  EXPECT_EQ(Variant(), Variant());
  EXPECT_EQ(Variant::null(), Variant::null());
  EXPECT_NE(Variant(), Variant::null());
  EXPECT_EQ(Variant(1), Variant(1));
  EXPECT_NE(Variant(1), Variant(2));
  EXPECT_NE(Variant(1), Variant(1.0));
  EXPECT_NE(Variant(1), Variant(std::int16_t{1}));
  EXPECT_NE(Variant(1), Variant("1"));
  EXPECT_EQ(Variant("a"), Variant("a"));
  // Text comparison is case-sensitive.
  EXPECT_NE(Variant("a"), Variant("A"));
  auto a = std::make_shared<Named>("x");
  auto b = std::make_shared<Named>("x");
  // Objects compare by identity. Two Named objects with the same value "x" are still unequal.
  EXPECT_EQ(Variant(std::static_pointer_cast<Object>(a)),
            Variant(std::static_pointer_cast<Object>(a)));
  EXPECT_NE(Variant(std::static_pointer_cast<Object>(a)),
            Variant(std::static_pointer_cast<Object>(b)));

  // Arrays compare by elements and bounds. y is an independent copy, so changing one of its cells
  // makes the two differ.
  SafeArray x = SafeArray::zeroBased({2, 2});
  x(1, 1) = "v";
  SafeArray y = x;
  EXPECT_EQ(Variant(x), Variant(y));
  y(1, 1) = "w";
  EXPECT_NE(Variant(x), Variant(y));
  // Same elements, other bounds: different arrays.
  SafeArray shifted({{1, 2}, {0, 1}});
  // Element (2, 1) of shifted sits at the same storage position as (1, 1) in x; only the bounds
  // differ.
  shifted(2, 1) = "v";
  EXPECT_NE(Variant(x), Variant(shifted));
}

// ---- Value semantics of arrays --------------------------------------------------------------

TEST(VariantArray, CopyAndAssignmentCopyTheArray) {
  // A 3 by 2 array is zero-based, with indices 0..2 and 0..1.
  Variant original(SafeArray::zeroBased({3, 2}));
  original.array()(2, 1) = "before";

  Variant copied(original);
  Variant assigned;
  assigned = original;
  // A write after copying and assigning must not reach either copy.
  original.array()(2, 1) = "after";

  EXPECT_EQ(copied.array()(2, 1), Variant("before"));
  EXPECT_EQ(assigned.array()(2, 1), Variant("before"));
  EXPECT_EQ(original.array()(2, 1), Variant("after"));

  // Arrays nested in arrays are copied too.
  SafeArray outer = SafeArray::zeroBased({1});
  // An array is stored as an element of another, which checks that copying goes all the way down.
  outer(0) = Variant(SafeArray::zeroBased({1}));
  Variant nested(outer);
  Variant nestedCopy = nested;
  // Writing through the nested reference changes only nested; the copy's inner element stays
  // Empty.
  nested.array()(0).array()(0) = 1;
  EXPECT_TRUE(nestedCopy.array()(0).array()(0).isEmpty());
}

// at() and operator() hand out references into the array's storage, so writes through them land in
// the Variant itself.
TEST(VariantArray, ElementsAreHandedOutByReference) {
  Variant matrix(SafeArray::zeroBased({2, 3}));
  // What a routine does with the caller's matrix: write through a reference.
  Variant& cell = matrix.array().at({1, 2});
  cell = 42;
  matrix.array()(0, 1) = "x";
  EXPECT_EQ(matrix.array()(1, 2), Variant(42));
  EXPECT_EQ(matrix.array().at({0, 1}), Variant("x"));
  // Storage order: first index fastest.
  EXPECT_EQ(matrix.array().elements()[1 + 2 * 2], Variant(42));
  // Element (0, 1) of a 2 by 3 array sits at 0 + 1 * 2 = 2, because the first dimension has extent
  // 2 and varies fastest.
  EXPECT_EQ(matrix.array().elements()[0 + 1 * 2], Variant("x"));
}

// Assigning a Variant to itself through a reference must leave its array intact.
TEST(VariantArray, AssigningToItselfKeepsTheArray) {
  Variant v(SafeArray::zeroBased({2}));
  v.array()(1) = "kept";
  Variant& same = v;
  v = same;
  EXPECT_EQ(v.array()(1), Variant("kept"));
}

// Every value is assigned over every value, 11 by 11 cases, so each kind replaces each kind the
// target held before.
TEST(VariantCopy, EveryKindOverEveryKind) {
  SafeArray a = SafeArray::zeroBased({2});
  a(0) = "element";
  const std::vector<Variant> values = {
      Variant(),
      Variant::null(),
      Variant(std::int16_t{7}),
      Variant(70000),
      Variant(2.5),
      Variant("short"),
      Variant("a text long enough to live outside the Variant itself"),
      Variant(true),
      Variant(DateTime{2026, 3, 3, 14, 5, 9}),
      Variant(std::shared_ptr<Object>(std::make_shared<Named>("obj"))),
      Variant(a),
  };
  for (const Variant& from : values) {
    for (const Variant& over : values) {
      // target starts as a copy of over, so each assignment replaces an existing value of that
      // kind.
      Variant target = over;
      target = from;
      EXPECT_EQ(target, from) << debugString(from) << " over " << debugString(over);
      EXPECT_EQ(target.type(), from.type());
    }
  }
  // The copy is a value of its own: changing it leaves the source as it was.
  Variant text("before, and long enough to be kept outside the Variant");
  // Both texts are long, so this assignment replaces one long text with another.
  Variant copy("another text that is long enough as well, not just a few letters");
  copy = text;
  EXPECT_EQ(copy, text);
  // Changing the copy afterwards must leave text unchanged.
  copy = "after";
  EXPECT_EQ(text, Variant("before, and long enough to be kept outside the Variant"));
}

// An object that owns a value, so that a Variant holding the object keeps the value alive.
class Box final : public Object {
 public:
  // Box holds a Variant by value, so whoever owns the Box keeps that content alive.
  explicit Box(Variant content) : content(std::move(content)) {}
  std::string typeName() const override { return "Box"; }
  Variant content;
};

// Here the right side of an assignment lives inside what the left side holds, so overwriting the
// target can destroy the source. The assignment must still end with the content's value.
TEST(VariantCopy, ValueThatOnlyTheTargetKeepsAlive) {
  const std::vector<Variant> contents = {
      Variant("a text long enough to be kept outside the Variant"),
      Variant(2.5),
      Variant(DateTime{2026, 3, 3, 14, 5, 9}),
      Variant(std::shared_ptr<Object>(std::make_shared<Named>("inner"))),
  };
  for (const Variant& content : contents) {
    // An element of the target's own array.
    Variant v(SafeArray::zeroBased({2}));
    v.array()(1) = content;
    // The source is element 1 of v's own array. Replacing that array must not lose the value being
    // assigned.
    v = v.array()(1);
    EXPECT_EQ(v, content) << debugString(content);

    // A value inside an object that only the target holds.
    auto box = std::make_shared<Box>(content);
    // inside refers into the Box, and once box is moved into holder, holder is the Box's only
    // owner.
    const Variant& inside = box->content;
    Variant holder(std::shared_ptr<Object>(std::move(box)));
    // Replacing holder's object can destroy the Box and the Variant that inside refers to. The
    // result must still equal content.
    holder = inside;
    EXPECT_EQ(holder, content) << debugString(content);
  }
}

TEST(VariantArray, MovedFromVariantIsStillUsable) {
  Variant source(SafeArray::zeroBased({2}));
  source.array()(0) = "moved";
  Variant target(std::move(source));
  EXPECT_EQ(target.array()(0), Variant("moved"));

  // A moved-from value may be copied, compared, converted and assigned again.
  Variant copy(source);  // NOLINT(bugprone-use-after-move): deliberate
  // A moved-from Variant can be copied and compared, whatever state the move left it in.
  EXPECT_EQ(copy, source);
  source = Variant("again");
  EXPECT_EQ(source, Variant("again"));

  Variant other(SafeArray::zeroBased({1}));
  Variant into;
  // Move assignment leaves other usable as well, and into gets its one-element array.
  into = std::move(other);
  Variant copyOfOther(other);  // NOLINT(bugprone-use-after-move): deliberate
  EXPECT_EQ(copyOfOther, other);
  EXPECT_EQ(into.array().size(), 1u);

  // Moving an element of a Variant's own array into it.
  SafeArray outer = SafeArray::zeroBased({2});
  outer(0) = Variant(SafeArray::zeroBased({3}));
  outer(1) = "other";
  Variant holder(outer);
  // The source is an element of holder's own array. Afterwards holder holds the three-element
  // inner array.
  holder = std::move(holder.array()(0));
  ASSERT_TRUE(holder.isArray());
  EXPECT_EQ(holder.array().size(), 3u);
  Variant texts(SafeArray::zeroBased({1}));
  texts.array()(0) = "inner";
  // The same kind of move, with a text element instead of an array.
  texts = std::move(texts.array()(0));
  EXPECT_EQ(texts, Variant("inner"));
}

// ---- Bounds ----------------------------------------------------------------------------------

struct BoundsCase {
  const char* name;
  // Bounds are listed per dimension, first dimension first, as inclusive lower and upper pairs.
  std::vector<SafeArray::Bound> bounds;
};

// Dimensions are numbered from 1 in lbound and ubound. The size is the product of the extents; for
// example, {{0, 3}, {1, 4}} gives 4 * 4 = 16.
TEST(SafeArray, BoundsAndEveryElementOfOneTwoAndThreeDimensions) {
  const BoundsCase cases[] = {
      {"1-d from 0", {{0, 4}}},
      {"1-d from 1", {{1, 5}}},
      {"1-d negative", {{-3, 2}}},
      {"2-d from 0", {{0, 14}, {0, 9}}},
      {"2-d rows from 1", {{0, 3}, {1, 4}}},
      {"2-d negative", {{-2, 0}, {-1, 1}}},
      {"3-d mixed", {{0, 1}, {1, 3}, {-2, -1}}},
      {"single element", {{7, 7}}},
  };
  for (const BoundsCase& c : cases) {
    SCOPED_TRACE(c.name);
    SafeArray a(c.bounds);
    ASSERT_EQ(a.dims(), static_cast<int>(c.bounds.size()));
    std::size_t expected = 1;
    for (int d = 1; d <= a.dims(); ++d) {
      EXPECT_EQ(a.lbound(d), c.bounds[d - 1].lower);
      EXPECT_EQ(a.ubound(d), c.bounds[d - 1].upper);
      expected *= static_cast<std::size_t>(c.bounds[d - 1].upper - c.bounds[d - 1].lower + 1);
    }
    EXPECT_EQ(a.size(), expected);
    // Called with no argument, lbound reads dimension 1.
    EXPECT_EQ(a.lbound(), c.bounds[0].lower);  // dimension 1 by default
    // Dimension 0 and dims() + 1 are both outside the valid range 1..dims().
    EXPECT_EQ(errorOf([&] { a.lbound(0); }), errc::kSubscriptOutOfRange);
    EXPECT_EQ(errorOf([&] { a.ubound(a.dims() + 1); }), errc::kSubscriptOutOfRange);

    // Write a distinct value into every element through at(), then check storage order:
    // the first index varies fastest.
    std::vector<std::int32_t> index;
    // index starts at every lower bound and is advanced like an odometer below.
    for (const auto& b : c.bounds) index.push_back(b.lower);
    int n = 0;
    for (;;) {
      Variant* cell = nullptr;
      // at() takes a braced list, so the index count picks which call to make.
      switch (index.size()) {
        case 1:
          cell = &a.at({index[0]});
          break;
        case 2:
          cell = &a.at({index[0], index[1]});
          break;
        case 3:
          cell = &a.at({index[0], index[1], index[2]});
          break;
      }
      *cell = n++;
      std::size_t d = 0;
      while (d < index.size() && ++index[d] > c.bounds[d].upper) index[d] = c.bounds[d].lower, ++d;
      // A carry past the last dimension means every element has been visited.
      if (d == index.size()) break;
    }
    // Element k holds k, so visiting through at() in first-index-fastest order matches storage
    // order.
    for (std::size_t k = 0; k < a.size(); ++k) EXPECT_EQ(a.elements()[k], Variant(int(k)));
  }
}

TEST(SafeArray, IndexOutOfRangeOrWrongIndexCountIsError9) {
  SafeArray one({{1, 3}});
  SafeArray two({{0, 2}, {-1, 1}});
  SafeArray three({{0, 1}, {0, 1}, {0, 1}});
  // The const operator() checks its indices the same way as the non-const one.
  const SafeArray& constTwo = two;
  // Each lambda is out of range in a single way: one index below or above its dimension, too few
  // or too many indices, or none at all.
  const std::function<void()> faults[] = {
      [&] { one(0); },           [&] { one(4); },
      [&] { one(1, 1); },        [&] { two(3, 0); },
      [&] { two(0, -2); },       [&] { two(0, 2); },
      [&] { two(-1, 0); },       [&] { two(0); },
      [&] { constTwo(0, 5); },   [&] { two.at({0, 0, 0}); },
      [&] { three.at({0, 0}); }, [&] { three.at({0, 0, 2}); },
      [&] { three.at({}); },
  };
  // The case number is printed because the lambdas cannot name themselves.
  for (std::size_t k = 0; k < std::size(faults); ++k)
    EXPECT_EQ(errorOf(faults[k]), errc::kSubscriptOutOfRange) << "case " << k;
  // The edges themselves are in range.
  EXPECT_EQ(errorOf([&] { one(1), one(3), two(2, 1), two(0, -1); }), 0);
}

TEST(SafeArray, EmptyArraysHaveNoElements) {
  // An upper bound one below the lower gives a dimension with no elements. It is accepted, but no
  // index reaches into it.
  SafeArray emptyDimension({{0, -1}});
  EXPECT_EQ(emptyDimension.size(), 0u);
  EXPECT_EQ(emptyDimension.ubound(), -1);
  EXPECT_EQ(errorOf([&] { emptyDimension(0); }), errc::kSubscriptOutOfRange);

  // Extents 15 and 0 give a zero-based second dimension whose ubound is -1.
  SafeArray rowsEmpty = SafeArray::zeroBased({15, 0});
  EXPECT_EQ(rowsEmpty.size(), 0u);
  EXPECT_EQ(rowsEmpty.ubound(2), -1);
  EXPECT_EQ(errorOf([&] { rowsEmpty(0, 0); }), errc::kSubscriptOutOfRange);

  // An array without dimensions has no element at all, not even with no index.
  SafeArray none;
  // A default SafeArray has no dimensions at all, so even lbound fails.
  EXPECT_EQ(none.dims(), 0);
  EXPECT_EQ(errorOf([&] { none.at({}); }), errc::kSubscriptOutOfRange);
  EXPECT_EQ(errorOf([&] { none.lbound(); }), errc::kSubscriptOutOfRange);

  // Upper bound below lower - 1 is not a dimension.
  EXPECT_EQ(errorOf([] { SafeArray({{5, 3}}); }), errc::kSubscriptOutOfRange);
}

TEST(SafeArray, AtMostSixtyDimensions) {
  // Sixty dimensions, each of extent 1, hold a single element.
  const std::vector<SafeArray::Bound> most(SafeArray::kMaxDims, SafeArray::Bound{1, 1});
  SafeArray array(most);
  EXPECT_EQ(array.dims(), 60);
  EXPECT_EQ(array.size(), 1u);
  std::vector<SafeArray::Bound> tooMany = most;
  tooMany.push_back({0, 0});
  // One dimension more than kMaxDims is refused when the array is built.
  EXPECT_EQ(errorOf([&] { SafeArray{tooMany}; }), errc::kSubscriptOutOfRange);
}

TEST(SafeArray, BoundsAtTheEndsOfTheIntegerRange) {
  // The bounds sit at the ends of the int32 range, where an extent computed as upper - lower + 1
  // in 32 bits would overflow.
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  SafeArray low({{kMin, kMin + 1}, {kMax - 1, kMax}});
  // Two extents of 2 give 4 elements.
  EXPECT_EQ(low.size(), 4u);
  // (kMin + 1, kMax) is the last element, at index 1 + 1 * 2 = 3.
  low(kMin + 1, kMax) = "last";
  EXPECT_EQ(low.elements()[3], Variant("last"));
  EXPECT_EQ(errorOf([&] { low(kMax, kMax); }), errc::kSubscriptOutOfRange);
  EXPECT_EQ(errorOf([&] { low(kMin, kMin); }), errc::kSubscriptOutOfRange);
  EXPECT_EQ(SafeArray({{kMin, kMin}}).size(), 1u);
  // An upper bound far below the lower is refused, not turned into a huge extent.
  EXPECT_EQ(errorOf([] { SafeArray({{kMax, kMin}}); }), errc::kSubscriptOutOfRange);
}

// ---- toText ----------------------------------------------------------------------------------

struct TextCase {
  Variant value;
  // Expected text under the point separator.
  const char* point;
  // Expected text under the comma separator.
  const char* comma;
};

// Only doubles use the separator in force; integers, text, booleans, dates and objects come out
// the same under both. Doubles follow formatNumber's fifteen digits, and an object gives its
// default value.
TEST(VariantToText, EveryKindUnderBothSeparators) {
  auto connection = std::make_shared<Named>("Provider=SQLite");
  const TextCase cases[] = {
      {Variant(), "", ""},
      {Variant(std::int16_t{-12}), "-12", "-12"},
      {Variant(2147483647), "2147483647", "2147483647"},
      {Variant(1.5), "1.5", "1,5"},
      {Variant(-0.25), "-0.25", "-0,25"},
      {Variant(3.0), "3", "3"},
      {Variant(0.1 + 0.2), "0.3", "0,3"},
      {Variant(1.0 / 3), "0.333333333333333", "0,333333333333333"},
      {Variant(1234567.125), "1234567.125", "1234567,125"},
      {Variant(-0.0), "0", "0"},
      {Variant("1.5"), "1.5", "1.5"},  // text stays as it is
      {Variant(true), "True", "True"},
      {Variant(false), "False", "False"},
      {Variant(DateTime{2026, 3, 3, 14, 5, 9}), "2026-03-03 14:05:09", "2026-03-03 14:05:09"},
      {Variant(std::static_pointer_cast<Object>(connection)), "Provider=SQLite", "Provider=SQLite"},
  };
  // Each case is run inside two scoped overrides, one per separator.
  for (const TextCase& c : cases) {
    {
      DecimalSeparator point('.');
      EXPECT_EQ(toText(c.value), c.point) << typeName(c.value.type());
    }
    {
      DecimalSeparator comma(',');
      EXPECT_EQ(toText(c.value), c.comma) << typeName(c.value.type());
    }
  }
}

// Null fails as an invalid use of null. Arrays, objects without a default value, and a null object
// pointer fail as type mismatches.
TEST(VariantToText, NullArrayAndObjectWithoutValueCannotBeText) {
  EXPECT_EQ(errorOf([] { toText(Variant::null()); }), errc::kInvalidUseOfNull);
  EXPECT_EQ(errorOf([] { toText(Variant(SafeArray::zeroBased({1}))); }), errc::kTypeMismatch);
  auto nameless = std::make_shared<Named>(std::nullopt);
  EXPECT_EQ(errorOf([&] { toText(Variant(std::static_pointer_cast<Object>(nameless))); }),
            errc::kTypeMismatch);
  EXPECT_EQ(errorOf([] { toText(Variant(std::shared_ptr<Object>())); }), errc::kTypeMismatch);
}

// ---- toNumber / isNumeric ----------------------------------------------------------------------

struct NumberCase {
  const char* text;
  char separator;
  // The separator in force while the text is read.
  std::optional<double> value;  // nullopt: not a number (type mismatch)
};

// Text is read by the rules of parseLocaleNumber under the current separator. isNumeric must agree
// exactly with whether toNumber succeeds.
TEST(VariantToNumber, TextsByTheLocaleRules) {
  const NumberCase cases[] = {
      {"12", '.', 12},
      {"  12  ", '.', 12},
      {"+7", '.', 7},
      {"-7", '.', -7},
      {" -1.5 ", '.', -1.5},
      {"1,5", ',', 1.5},
      {"-0,25", ',', -0.25},
      {".5", '.', 0.5},
      {",5", ',', 0.5},
      {"5.", '.', 5},
      {"007", '.', 7},
      {"1e3", '.', 1000},
      {"1,5E-1", ',', 0.15},
      {"2.5e+2", '.', 250},
      {"1.5", ',', std::nullopt},  // the other locale's separator
      {"1,5", '.', std::nullopt},
      {"1.234,5", ',', std::nullopt},  // no thousands separators
      {"1,234.5", '.', std::nullopt},
      {"1.2.3", '.', std::nullopt},
      {"", '.', std::nullopt},
      {"   ", '.', std::nullopt},
      {"abc", '.', std::nullopt},
      {"12abc", '.', std::nullopt},
      {"+", '.', std::nullopt},
      {"-", '.', std::nullopt},
      {".", '.', std::nullopt},
      {"--5", '.', std::nullopt},
      {"+-5", '.', std::nullopt},
      {"1e", '.', std::nullopt},
      {"e5", '.', std::nullopt},
      {"1e+", '.', std::nullopt},
      {"1 000", '.', std::nullopt},
      {"\t5", '.', std::nullopt},  // blanks are spaces
      {"1e999", '.', std::nullopt},
      {"nan", '.', std::nullopt},
      {"inf", '.', std::nullopt},
  };
  for (const NumberCase& c : cases) {
    // Each case sets its own separator, so one case's separator cannot leak into the next.
    DecimalSeparator guard(c.separator);
    SCOPED_TRACE(std::string("\"") + c.text + "\" under '" + c.separator + "'");
    EXPECT_EQ(isNumeric(Variant(c.text)), c.value.has_value());
    if (c.value) {
      EXPECT_DOUBLE_EQ(toNumber(Variant(c.text)), *c.value);
    } else {
      EXPECT_EQ(errorOf([&] { toNumber(Variant(c.text)); }), errc::kTypeMismatch);
    }
  }
}

// Empty converts to 0 and true to -1. Null is an invalid use of null, and dates and arrays are
// type mismatches.
TEST(VariantToNumber, OtherKinds) {
  EXPECT_EQ(toNumber(Variant()), 0);
  EXPECT_EQ(toNumber(Variant(std::int16_t{-3})), -3);
  EXPECT_EQ(toNumber(Variant(123456789)), 123456789);
  EXPECT_EQ(toNumber(Variant(2.75)), 2.75);
  EXPECT_EQ(toNumber(Variant(true)), -1);
  EXPECT_EQ(toNumber(Variant(false)), 0);
  EXPECT_EQ(errorOf([] { toNumber(Variant::null()); }), errc::kInvalidUseOfNull);
  EXPECT_EQ(errorOf([] { toNumber(Variant(DateTime{})); }), errc::kTypeMismatch);
  EXPECT_EQ(errorOf([] { toNumber(Variant(SafeArray::zeroBased({1}))); }), errc::kTypeMismatch);

  // isNumeric accepts empty and booleans because toNumber converts them.
  EXPECT_TRUE(isNumeric(Variant()));
  EXPECT_TRUE(isNumeric(Variant(true)));
  EXPECT_TRUE(isNumeric(Variant(2.5)));
  EXPECT_FALSE(isNumeric(Variant::null()));
  EXPECT_FALSE(isNumeric(Variant(SafeArray::zeroBased({1}))));
}

// An object is converted through its default value, read as text under the comma here, so "2,5"
// gives 2.5.
TEST(VariantToNumber, ObjectIsTakenByItsDefaultValue) {
  DecimalSeparator comma(',');
  Variant numeric(std::static_pointer_cast<Object>(std::make_shared<Named>("2,5")));
  Variant wordy(std::static_pointer_cast<Object>(std::make_shared<Named>("abc")));
  Variant nameless(std::static_pointer_cast<Object>(std::make_shared<Named>(std::nullopt)));
  EXPECT_EQ(toNumber(numeric), 2.5);
  EXPECT_EQ(errorOf([&] { toNumber(wordy); }), errc::kTypeMismatch);
  EXPECT_EQ(errorOf([&] { toNumber(nameless); }), errc::kTypeMismatch);
  // isNumeric says whether toNumber would succeed.
  EXPECT_TRUE(isNumeric(numeric));
  EXPECT_FALSE(isNumeric(wordy));
  EXPECT_FALSE(isNumeric(nameless));
}

// ---- Whole numbers ---------------------------------------------------------------------------

struct WholeCase {
  Variant value;
  // nullopt means toInt32 must fail with kOverflow.
  std::optional<std::int32_t> int32;  // nullopt: overflow
  // nullopt means toInt16 must fail with kOverflow.
  std::optional<std::int16_t> int16;
};

// Values are rounded half to even, so 2.5 gives 2 and 3.5 gives 4, and the range is checked after
// rounding. 32767.5 rounds to 32768 and overflows 16 bits, while -32768.5 rounds to the even
// -32768 and fits.
TEST(VariantWhole, RoundHalfToEvenAndOverflow) {
  // The text cases "2,5" and " 3,5 " are read under this comma.
  DecimalSeparator comma(',');
  const WholeCase cases[] = {
      {Variant(0.5), 0, 0},
      {Variant(1.5), 2, 2},
      {Variant(2.5), 2, 2},
      {Variant(3.5), 4, 4},
      {Variant(-0.5), 0, 0},
      {Variant(-1.5), -2, -2},
      {Variant(-2.5), -2, -2},
      {Variant(2.4999), 2, 2},
      {Variant(2.5001), 3, 3},
      {Variant("2,5"), 2, 2},
      {Variant(" 3,5 "), 4, 4},
      {Variant(true), -1, -1},
      {Variant(), 0, 0},
      {Variant(std::int16_t{-32768}), -32768, std::int16_t{-32768}},
      {Variant(32767.5), 32768, std::nullopt},
      {Variant(32767.49), 32767, 32767},
      {Variant(-32768.5), -32768, std::int16_t{-32768}},  // to even: stays in range
      {Variant(-32769), -32769, std::nullopt},
      {Variant(40000), 40000, std::nullopt},
      {Variant(2147483647.4), 2147483647, std::nullopt},
      {Variant(2147483647.5), std::nullopt, std::nullopt},
      {Variant(-2147483648.5), -2147483647 - 1, std::nullopt},
      {Variant(-2147483649.0), std::nullopt, std::nullopt},
      {Variant(1e300), std::nullopt, std::nullopt},
  };
  for (const WholeCase& c : cases) {
    // The trace uses toText, so it also depends on the comma set above.
    SCOPED_TRACE(toText(c.value));
    if (c.int32) {
      EXPECT_EQ(toInt32(c.value), *c.int32);
    } else {
      EXPECT_EQ(errorOf([&] { toInt32(c.value); }), errc::kOverflow);
    }
    if (c.int16) {
      EXPECT_EQ(toInt16(c.value), *c.int16);
    } else {
      EXPECT_EQ(errorOf([&] { toInt16(c.value); }), errc::kOverflow);
    }
  }
  EXPECT_EQ(errorOf([] { toInt32(Variant::null()); }), errc::kInvalidUseOfNull);
  EXPECT_EQ(errorOf([] { toInt16(Variant("abc")); }), errc::kTypeMismatch);
  // Under the comma, "2.5" is not a number at all, so it fails with a type mismatch rather than an
  // overflow.
  EXPECT_EQ(errorOf([] { toInt32(Variant("2.5")); }), errc::kTypeMismatch);  // under ","
}

// ---- Comparisons -----------------------------------------------------------------------------

TEST(VariantCompare, NumbersAndNumericTexts) {
  // The value goes through the toNumber rules and is then compared with n, so " 9.5 " counts as
  // 9.5, empty as 0 and true as -1.
  DecimalSeparator point('.');
  struct Case {
    Variant value;
    double n;
    bool eq, gt, lt;
  };
  const Case cases[] = {
      {Variant(10), 10, true, false, false},
      {Variant(10.5), 10, false, true, false},
      {Variant("10"), 10, true, false, false},
      {Variant(" 9.5 "), 10, false, false, true},
      {Variant(std::int16_t{-1}), 0, false, false, true},
      {Variant(), 0, true, false, false},  // empty is 0
      {Variant(true), -1, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toText(c.value));
    EXPECT_EQ(numEq(c.value, c.n), c.eq);
    EXPECT_EQ(numNe(c.value, c.n), !c.eq);
    EXPECT_EQ(numGt(c.value, c.n), c.gt);
    // numGe and numLe must agree with the strict comparisons combined with equality.
    EXPECT_EQ(numGe(c.value, c.n), c.gt || c.eq);
    EXPECT_EQ(numLt(c.value, c.n), c.lt);
    EXPECT_EQ(numLe(c.value, c.n), c.lt || c.eq);
  }
}

TEST(VariantCompare, NullIsNeverTrueAndNonNumericTextIsTypeMismatch) {
  using Compare = bool (*)(const Variant&, double);
  // Plain function pointers let one loop check all six comparisons.
  const Compare all[] = {numEq, numNe, numGt, numGe, numLt, numLe};
  for (Compare compare : all) {
    // Null makes every comparison false, numNe included, so numNe is not the negation of numEq for
    // null.
    EXPECT_FALSE(compare(Variant::null(), 0));
    EXPECT_FALSE(compare(Variant::null(), 10));
    EXPECT_EQ(errorOf([&] { compare(Variant("abc"), 0); }), errc::kTypeMismatch);
    // Empty text is a type mismatch, although an Empty Variant compares as 0.
    EXPECT_EQ(errorOf([&] { compare(Variant(""), 0); }), errc::kTypeMismatch);
    EXPECT_EQ(errorOf([&] { compare(Variant(SafeArray::zeroBased({1})), 0); }),
              errc::kTypeMismatch);
  }
  DecimalSeparator comma(',');
  // The point is refused under the comma, as in toNumber.
  EXPECT_EQ(errorOf([] { numGt(Variant("1.5"), 0); }), errc::kTypeMismatch);
  EXPECT_TRUE(numGt(Variant("1,5"), 1));
}

// Comparison is exact and case-sensitive, with no trimming. Non-text values go through toText, so
// 10 matches "10" and Empty matches "". Null matches nothing, not even "".
TEST(VariantCompare, TextEquality) {
  EXPECT_TRUE(textEq(Variant("S"), "S"));
  EXPECT_FALSE(textEq(Variant("s"), "S"));
  EXPECT_FALSE(textEq(Variant("S "), "S"));
  EXPECT_TRUE(textEq(Variant(10), "10"));
  EXPECT_TRUE(textEq(Variant(), ""));
  EXPECT_FALSE(textEq(Variant::null(), ""));
  EXPECT_FALSE(textEq(Variant::null(), "S"));
}

TEST(VariantTypeName, EveryKindHasAName) {
  EXPECT_EQ(typeName(VarType::Int16), "Integer");
  EXPECT_EQ(typeName(VarType::Int32), "Long");
  EXPECT_EQ(typeName(VarType::Text), "String");
  EXPECT_EQ(typeName(Variant(SafeArray()).type()), "Array");
}

}  // namespace
}  // namespace nfpa
