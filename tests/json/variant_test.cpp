/*
 * Tests the JSON form of Variant: json::encode builds an ordered_json, json::appendEncoded writes
 * that same text straight onto a string, and json::decode turns JSON back into a Variant or throws
 * json::DecodeError. The expected encodings show the rules: int32, plain doubles, text, booleans
 * and null as bare JSON; empty, int16, dates and non-finite doubles as tagged objects; arrays as
 * nested lists with the outer list as the first index, tagged with $array, $lbound and $ubound
 * where bounds or nesting need them. Further tests bound the dimensions at 60, refuse deep or
 * malformed input with short messages, and check date forms. The helpers below build the arrays
 * the cases encode.
 */
#include "json/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ado/ado.h"
#include "platform/variant.h"

namespace nfpa {
namespace {

using nlohmann::ordered_json;

// A matrix whose element (c, r) is the number 10 * c + r, with the given bounds.
Variant numbered(SafeArray::Bound columns, SafeArray::Bound rows) {
  // Element (c, r) is 10 * c + r, so numbered({1, 2}, {1, 1}) holds 11 at (1, 1) and 21 at (2, 1)
  // and encodes as {"$array":[[11],[21]],"$lbound":[1,1]}.
  SafeArray a({columns, rows});
  for (std::int32_t c = columns.lower; c <= columns.upper; ++c)
    for (std::int32_t r = rows.lower; r <= rows.upper; ++r) a(c, r) = 10 * c + r;
  return Variant(std::move(a));
}

Variant list(std::vector<Variant> values) {
  // A zero-based single-dimension array of values.size() elements; an empty vector gives a list
  // with no elements, encoded as [].
  SafeArray a = SafeArray::zeroBased({static_cast<std::int32_t>(values.size())});
  for (std::size_t i = 0; i < values.size(); ++i) a(static_cast<std::int32_t>(i)) = values[i];
  return Variant(std::move(a));
}

// A 2 by 3 by 2 array whose element (i, j, k) is 100 * i + 10 * j + k, so (1, 2, 0) holds 120, as
// OuterListIsTheFirstIndex checks after a round trip.
Variant cube() {
  SafeArray a = SafeArray::zeroBased({2, 3, 2});
  for (std::int32_t i = 0; i < 2; ++i)
    for (std::int32_t j = 0; j < 3; ++j)
      for (std::int32_t k = 0; k < 2; ++k) a.at({i, j, k}) = 100 * i + 10 * j + k;
  return Variant(std::move(a));
}

// An invoice-like matrix: two columns by one row, the second column holding an item matrix.
Variant matrixOfMatrices() {
  // The inner matrix is zero-based, yet the expected encoding tags it with $array and $lbound
  // [0,0]: an array held as an element is written tagged, so decode keeps it as one element
  // instead of reading it as more dimensions.
  SafeArray a = SafeArray::zeroBased({2, 1});
  a(0, 0) = 7;
  a(1, 0) = numbered({0, 1}, {0, 1});
  return Variant(std::move(a));
}

struct RoundTrip {
  const char* name;
  Variant value;
  const char* json;  // the encoding, compact
};

TEST(JsonVariant, EncodesEveryKindAndReadsItBack) {
  const RoundTrip cases[] = {
      {"empty", Variant(), R"({"$empty":true})"},
      {"null", Variant::null(), "null"},
      {"int16", Variant(std::int16_t{10}), R"({"$int16":10})"},
      {"negative int16", Variant(std::int16_t{-32768}), R"({"$int16":-32768})"},
      {"int32", Variant(42), "42"},
      {"largest int32", Variant(2147483647), "2147483647"},
      {"double", Variant(12.5), "12.5"},
      {"whole double", Variant(5.0), "5.0"},
      {"double beyond 32 bits", Variant(3e9), "3000000000.0"},
      {"infinite double", Variant(std::numeric_limits<double>::infinity()),
       R"({"$double":"Infinity"})"},
      {"text", Variant("São Paulo"), R"("São Paulo")"},
      {"text of digits", Variant("000123"), R"("000123")"},
      {"empty text", Variant(""), R"("")"},
      {"boolean", Variant(true), "true"},
      {"date", Variant(DateTime{2026, 3, 3, 14, 5, 9}), R"({"$date":"2026-03-03T14:05:09"})"},
      {"list", list({1, "a", Variant::null(), Variant()}), R"([1,"a",null,{"$empty":true}])"},
      {"matrix from 0", numbered({0, 2}, {0, 1}), "[[0,1],[10,11],[20,21]]"},
      {"matrix with rows from 1", numbered({0, 1}, {1, 2}),
       R"({"$array":[[1,2],[11,12]],"$lbound":[0,1]})"},
      {"matrix from 1", numbered({1, 2}, {1, 1}), R"({"$array":[[11],[21]],"$lbound":[1,1]})"},
      {"matrix of matrices", matrixOfMatrices(),
       R"([[7],[{"$array":[[0,1],[10,11]],"$lbound":[0,0]}]])"},
      {"list holding a list", list({list({1, 2}), 3}), R"([{"$array":[1,2],"$lbound":[0]},3])"},
      {"empty list", list({}), "[]"},
      {"matrix without rows", Variant(SafeArray::zeroBased({3, 0})), "[[],[],[]]"},
      {"matrix without columns", Variant(SafeArray::zeroBased({0, 3})),
       R"({"$array":[],"$lbound":[0,0],"$ubound":[-1,2]})"},
      {"array of no dimensions", Variant(SafeArray()), R"({"$array":[],"$lbound":[]})"},
      {"three dimensions", cube(), "[[[0,1],[10,11],[20,21]],[[100,101],[110,111],[120,121]]]"},
  };
  // Each case must encode to its text, append that same text, and decode from that text back to an
  // equal value.
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    const ordered_json encoded = json::encode(c.value);
    EXPECT_EQ(encoded.dump(), c.json);
    // Starts non-empty so the check shows appendEncoded adds to the string instead of replacing
    // it.
    std::string written = "<";  // appended to what is there
    json::appendEncoded(written, c.value);
    EXPECT_EQ(written, "<" + std::string(c.json));
    // Through text, as the tool writes and reads it.
    EXPECT_EQ(json::decode(ordered_json::parse(encoded.dump())), c.value);
  }
}

// The text written straight from a value is the JSON library's, byte for byte, also for text
// that needs escapes or is no UTF-8 and for doubles, which the library writes its own way.
TEST(JsonVariant, WrittenTextIsTheLibrarys) {
  using namespace std::string_literals;
  // Inside a Variant the connection encodes as its connection string, as
  // ConnectionIsWrittenAsItsConnectionString shows.
  auto connection = std::make_shared<Connection>("Provider=SQLite;Data Source=x.db;PWD=secret");
  const Variant values[] = {
      Variant("quote \" backslash \\ slash / tab \t line \n return \r"),
      Variant("\b\f\x01\x1f\x7f nul \0 end"s),
      Variant("São Paulo, 東京, 🚢"),
      Variant("not UTF-8: \xC3\x28 \xFF \xED\xA0\x80 \xC0\xAF"),
      Variant("\xE2\x82"s),  // cut inside a character
      Variant(0.1),
      Variant(-0.0),
      Variant(1e300),
      Variant(123456789.125),
      Variant(std::numeric_limits<double>::quiet_NaN()),
      Variant(-std::numeric_limits<double>::infinity()),
      Variant(std::int16_t{-1}),
      Variant(-2147483647 - 1),
      Variant(false),
      Variant(DateTime{1999, 12, 31, 23, 59, 59}),
      Variant(std::shared_ptr<Object>(connection)),
      Variant(std::shared_ptr<Object>()),
      list({"a\nb", 1.5, list({Variant(), Variant::null()}), std::int16_t{3}}),
      numbered({-2, -1}, {5, 6}),
  };
  // appendEncoded must equal the library's dump with ensure_ascii off and the replace error
  // handler, which puts U+FFFD in place of invalid UTF-8; the trace uses ensure_ascii on so its
  // text stays readable.
  for (const Variant& v : values) {
    SCOPED_TRACE(json::encode(v).dump(-1, ' ', true, ordered_json::error_handler_t::replace));
    std::string written;
    json::appendEncoded(written, v);
    EXPECT_EQ(written,
              json::encode(v).dump(-1, ' ', false, ordered_json::error_handler_t::replace));
  }
}

// [[1,2,3],[4,5,6]] gives 2 by 3: the two outer elements run along the first index, the three
// inner ones along the second.
TEST(JsonVariant, OuterListIsTheFirstIndex) {
  const Variant m = json::decode(ordered_json::parse("[[1,2,3],[4,5,6]]"));
  ASSERT_TRUE(m.isArray());
  const SafeArray& a = m.array();
  ASSERT_EQ(a.dims(), 2);
  EXPECT_EQ(a.ubound(1), 1);
  EXPECT_EQ(a.ubound(2), 2);
  EXPECT_EQ(a(0, 2), Variant(3));
  EXPECT_EQ(a(1, 0), Variant(4));

  const Variant c = json::decode(ordered_json::parse(json::encode(cube()).dump()));
  EXPECT_EQ(c.array().at({1, 2, 0}), Variant(120));
}

// The tagged element keeps its $lbound of 1 on the second dimension, so its 6 is at (0, 2), and
// {"$empty":true} decodes to one empty element.
TEST(JsonVariant, TaggedElementInsideAListIsOneElement) {
  const Variant m = json::decode(ordered_json::parse(
      R"([[1, {"$array": [[5, 6]], "$lbound": [0, 1]}], [2, {"$empty": true}]])"));
  const SafeArray& a = m.array();
  ASSERT_EQ(a.dims(), 2);
  EXPECT_EQ(a.ubound(1), 1);
  EXPECT_EQ(a.ubound(2), 1);
  ASSERT_TRUE(a(0, 1).isArray());
  EXPECT_EQ(a(0, 1).array().lbound(2), 1);
  EXPECT_EQ(a(0, 1).array()(0, 2), Variant(6));
  EXPECT_TRUE(a(1, 1).isEmpty());
}

// Only whole numbers in the int32 range, written without a fraction or exponent, become int32:
// 2147483648 and -2147483649 become doubles, "5.0" stays a double, "1e3" reads as 1000.0, and a
// $double tag forces a double.
TEST(JsonVariant, NumbersReadAsInt32OnlyWhenWholeAndWithin32Bits) {
  const struct {
    const char* json;
    Variant expected;
  } cases[] = {
      {"0", Variant(0)},
      {"-2147483648", Variant(-2147483647 - 1)},
      {"2147483648", Variant(2147483648.0)},
      {"-2147483649", Variant(-2147483649.0)},
      {"5.0", Variant(5.0)},
      {"1e3", Variant(1000.0)},
      {"0.1", Variant(0.1)},
      {R"({"$double": 7})", Variant(7.0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(json::decode(ordered_json::parse(c.json)), c.expected);
  }
  // NaN is compared with isnan, since NaN never equals itself.
  EXPECT_TRUE(std::isnan(json::decode(ordered_json::parse(R"({"$double":"NaN"})")).dbl()));
}

// Also when the connection is an element of an array.
TEST(JsonVariant, ConnectionIsWrittenAsItsConnectionString) {
  auto connection = std::make_shared<Connection>("Provider=SQLite;Data Source=x.db");
  EXPECT_EQ(json::encode(Variant(std::shared_ptr<Object>(connection))),
            ordered_json("Provider=SQLite;Data Source=x.db"));
  SafeArray a = SafeArray::zeroBased({1});
  a(0) = Variant(std::shared_ptr<Object>(connection));
  EXPECT_EQ(json::encode(Variant(std::move(a))).dump(), R"(["Provider=SQLite;Data Source=x.db"])");
}

TEST(JsonVariant, DecodeRefusesBadInputNamingTheProblem) {
  const struct {
    const char* json;
    const char* message;  // a part of the error message
  } cases[] = {
      {"[[1,2],[3]]", "ragged array: expected 2 elements, found 1 (at p[1])"},
      {"[[1],2]", "ragged array"},
      {"[1,[2]]", "ragged array"},
      {"[[[1]],[[2],[3]]]", "ragged array"},
      {R"({"$foo": 1})", "unknown tag \"$foo\""},
      {R"({"$int16": 1, "$date": "2026-03-03"})", "unknown tagged value"},
      {R"({"$array": [1], "$bounds": [0]})", "unknown key \"$bounds\""},
      {"{}", "unknown tagged value"},
      {R"({"$empty": false})", "$empty must be true"},
      {R"({"$int16": 40000})", "$int16"},
      {R"({"$int16": 1.5})", "$int16"},
      {R"({"$double": "many"})", "$double"},
      {R"({"$date": "2026-02-30T00:00:00"})", "$date"},
      {R"({"$date": "2026-3-3"})", "$date"},
      {R"({"$date": "2026-03-03T24:00:00"})", "$date"},
      {R"({"$date": "yesterday"})", "$date"},
      {R"({"$date": 20260303})", "$date"},
      {R"({"$array": [[1]], "$lbound": [0, 0, 0]})", "not nested that deep"},
      {R"({"$array": [], "$lbound": [0, 0]})", "needs $ubound"},
      {R"({"$array": [[1], [2]], "$lbound": [0, 0], "$ubound": [1, 1]})", "ragged array"},
      {R"({"$array": [1], "$lbound": [0], "$ubound": [0, 0]})", "same number of dimensions"},
      {R"({"$array": [1], "$lbound": ["0"]})", "whole number"},
      {R"({"$array": [1], "$lbound": [0.5]})", "whole number"},
      {R"({"$array": [1], "$lbound": []})", "no dimensions"},
      {R"({"$array": [1, [2]], "$lbound": [0]})", "ragged array"},
      {R"({"$object": "Connection"})", "cannot be given as input"},
      {R"({"$array": 5})", "$array must be the list of the elements"},
      {R"({"$array": {"$array": []}, "$lbound": [0]})", "$array must be the list"},
      {"[[1,2],3]", "ragged array: element 1 is not a list"},
      {"[[[1],[2]],[[3],4]]",
       "element 1 is not a list (a list of 1 elements was expected, found 4)"},
      {R"({"$int16": [[[[[[[[[[1]]]]]]]]]]})", "not a list nested more than 8 levels deep"},
      {R"({"$array": [1], "$lbound": [0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
                                       0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
                                       0]})",
       "$lbound names 61 dimensions; an array has at most 60"},
      // Control characters from the input show escaped.
      {"{\"$a\\u0000b\": 1}", "unknown tag \"$a\\u0000b\""},
      {"{\"$array\": [], \"\\u001b[2J\": 1}", "unknown key \"\\u001b[2J\""},
  };
  // The error's text must contain the expected fragment; "p", passed as the value's path, shows in
  // messages such as "(at p[1])".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      json::decode(ordered_json::parse(c.json), "p");
      ADD_FAILURE() << "no error";
    } catch (const json::DecodeError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
      for (unsigned char ch : message) EXPECT_GE(ch, 0x20) << message;
    }
  }
}

// `levels` lists one inside the other around the number 1, as JSON text.
std::string nestedLists(std::size_t levels) {
  // nestedLists(3) is "[[[1]]]", an array of 3 dimensions with one element.
  return std::string(levels, '[') + "1" + std::string(levels, ']');
}

TEST(JsonVariant, SixtyDimensionsAtMost) {
  // The decoder's ceiling, 60, as the dims() checks below assert.
  constexpr std::size_t kMost = SafeArray::kMaxDims;
  const Variant most = json::decode(ordered_json::parse(nestedLists(kMost)), "p");
  EXPECT_EQ(most.array().dims(), 60);
  EXPECT_EQ(json::encode(most).dump(), nestedLists(kMost));

  // Builds [0,1,1,...] with 60 entries: the first dimension starts at 0 and every other one at 1,
  // so lbound(60) is 1.
  std::string lbound = "[0";
  for (std::size_t d = 1; d < kMost; ++d) lbound += ",1";
  lbound += "]";
  const Variant tagged = json::decode(ordered_json::parse(R"({"$array": )" + nestedLists(kMost) +
                                                          R"(, "$lbound": )" + lbound + "}"),
                                      "p");
  EXPECT_EQ(tagged.array().dims(), 60);
  EXPECT_EQ(tagged.array().lbound(60), 1);
  EXPECT_EQ(json::decode(json::encode(tagged)), tagged);

  // One level more than kMaxDims is refused.
  EXPECT_THROW(json::decode(ordered_json::parse(nestedLists(kMost + 1)), "p"), json::DecodeError);
}

// However deep a value an unguarded parser builds, decode refuses it and works within the bound
// (a fault here overflows the stack, or takes memory growing with the square of the depth).
TEST(JsonVariant, DeepValuesAreRefusedWithoutDeepRecursion) {
  // Thirty thousand levels, far past 60 dimensions, so each input below must be refused.
  constexpr std::size_t kDeep = 30000;
  std::string taggedElements, closing;
  for (std::size_t i = 0; i < kDeep; ++i) {
    taggedElements += R"([{"$array": )";
    closing += "}]";
  }
  std::string objects, objectsClosing;
  for (std::size_t i = 0; i < kDeep; ++i) {
    // Each $int16 holds another object, so decode may refuse with the $int16 value message instead
    // of the depth message.
    objects += R"({"$int16": )";
    objectsClosing += "}";
  }
  const std::string inputs[] = {
      nestedLists(kDeep),
      R"({"$array": )" + nestedLists(kDeep) + "}",
      taggedElements + "1" + closing,
      objects + "1" + objectsClosing,
      // Within the dimensions, but an element array inside takes it past the nesting.
      std::string(40, '[') + R"({"$array": )" + nestedLists(40) + "}" + std::string(40, ']'),
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input.substr(0, 40));
    const ordered_json value = ordered_json::parse(input);
    try {
      json::decode(value, "p");
      ADD_FAILURE() << "no error";
    } catch (const json::DecodeError& e) {
      const std::string message = e.what();
      EXPECT_TRUE(message.find(json::tooDeep()) != std::string::npos ||
                  message.find("$int16 must be") != std::string::npos)
          << message;
      // The message stays under 400 bytes at any depth.
      EXPECT_LT(message.size(), 400u) << message;
    }
  }
}

// A date alone reads as midnight and a space may separate date and time; 2000 is a leap year,
// being divisible by 400, while 1900, divisible by 100 but not by 400, has no 29 February.
TEST(JsonVariant, LeapDaysAndDateOnlyForm) {
  EXPECT_EQ(json::decode(ordered_json::parse(R"({"$date": "2024-02-29"})")),
            Variant(DateTime{2024, 2, 29, 0, 0, 0}));
  EXPECT_EQ(json::decode(ordered_json::parse(R"({"$date": "2000-02-29 23:59:59"})")),
            Variant(DateTime{2000, 2, 29, 23, 59, 59}));
  EXPECT_THROW(json::decode(ordered_json::parse(R"({"$date": "1900-02-29"})")), json::DecodeError);
}

}  // namespace
}  // namespace nfpa
