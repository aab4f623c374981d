#include "json/variant.h"

#include <fmt/format.h>
#include <simdjson.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <vector>

#include "drivers/driver.h"

namespace nfpa::json {

using nlohmann::ordered_json;

namespace {

constexpr const char* kEmpty = "$empty";
constexpr const char* kInt16 = "$int16";
constexpr const char* kDate = "$date";
constexpr const char* kDouble = "$double";
constexpr const char* kObject = "$object";
constexpr const char* kArray = "$array";
constexpr const char* kLbound = "$lbound";
constexpr const char* kUbound = "$ubound";

// Where a value being decoded is, as messages name it: "p", "p[2]", "p.$array[0][1]". Written
// out only for a message, since a declaration holds thousands of values that need none.
struct Path {
  const Path* parent = nullptr;
  std::string_view key;  // the name decoding began with, or a member's key
  std::size_t index = 0;
  bool isIndex = false;

  Path member(std::string_view k) const { return {this, k}; }
  Path at(std::size_t i) const { return {this, {}, i, true}; }

  std::string text() const {
    if (!parent) return std::string(key);
    std::string out = parent->text();
    if (isIndex) return out + "[" + std::to_string(index) + "]";
    return out.empty() ? std::string(key) : out + "." + std::string(key);
  }
};

[[noreturn]] void fail(const Path& at, const std::string& what) {
  const std::string path = at.text();
  if (path.empty()) throw DecodeError(printable(what));
  throw DecodeError(printable(what + " (at " + path + ")"));
}

std::size_t count(const SafeArray::Bound& b) {
  return b.upper < b.lower ? 0 : static_cast<std::size_t>(std::int64_t{b.upper} - b.lower + 1);
}

// ---- Encoding ------------------------------------------------------------------------------

ordered_json encodeValue(const Variant& v, bool element);

// The nested form of dimensions d.. of an array, starting at storage offset `offset`.
ordered_json nested(const SafeArray& a, const std::vector<std::size_t>& strides, std::size_t d,
                    std::size_t offset) {
  ordered_json out = ordered_json::array();
  if (a.bounds().empty()) return out;
  const std::size_t n = count(a.bounds()[d]);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = offset + i * strides[d];
    if (d + 1 == a.bounds().size())
      out.push_back(encodeValue(a.elements()[at], true));
    else
      out.push_back(nested(a, strides, d + 1, at));
  }
  return out;
}

// How an array is written: the storage strides of its dimensions, and whether the nested lists
// alone tell it (lower bounds 0, no empty dimension before the last, not an element of
// another array) or it takes the tagged form, with $ubound when an empty dimension hides the
// lengths of those after it.
struct ArrayLayout {
  std::vector<std::size_t> strides;
  bool emptyBeforeLast = false;
  bool tagged = false;

  ArrayLayout(const SafeArray& a, bool element) {
    const auto& bounds = a.bounds();
    std::size_t stride = 1;
    bool zeroBased = true;
    for (std::size_t d = 0; d < bounds.size(); ++d) {
      strides.push_back(stride);
      stride *= count(bounds[d]);
      if (bounds[d].lower != 0) zeroBased = false;
      if (d + 1 < bounds.size() && count(bounds[d]) == 0) emptyBeforeLast = true;
    }
    tagged = element || !zeroBased || emptyBeforeLast || bounds.empty();
  }
};

ordered_json encodeArray(const SafeArray& a, bool element) {
  const auto& bounds = a.bounds();
  const ArrayLayout layout(a, element);
  ordered_json body = nested(a, layout.strides, 0, 0);
  if (!layout.tagged) return body;

  ordered_json tagged = ordered_json::object();
  tagged[kArray] = std::move(body);
  ordered_json lower = ordered_json::array();
  for (const auto& b : bounds) lower.push_back(b.lower);
  tagged[kLbound] = std::move(lower);
  if (layout.emptyBeforeLast) {
    ordered_json upper = ordered_json::array();
    for (const auto& b : bounds) upper.push_back(b.upper);
    tagged[kUbound] = std::move(upper);
  }
  return tagged;
}

ordered_json tag(const char* name, ordered_json value) {
  ordered_json o = ordered_json::object();
  o[name] = std::move(value);
  return o;
}

ordered_json encodeValue(const Variant& v, bool element) {
  switch (v.type()) {
    case VarType::Empty:
      return tag(kEmpty, true);
    case VarType::Null:
      return nullptr;
    case VarType::Int16:
      return tag(kInt16, v.int16());
    case VarType::Int32:
      return v.int32();
    case VarType::Double: {
      const double d = v.dbl();
      if (std::isnan(d)) return tag(kDouble, "NaN");
      if (std::isinf(d)) return tag(kDouble, d > 0 ? "Infinity" : "-Infinity");
      return d;
    }
    case VarType::Text:
      return v.str();
    case VarType::Bool:
      return v.boolean();
    case VarType::Date:
      return tag(kDate, formatDate(v.date()));
    case VarType::Object: {
      const auto& object = v.object();
      if (!object) return tag(kObject, "Nothing");
      // An object shows as its default value: for a connection, its connection string, which
      // may hold a password.
      if (auto text = object->defaultValue()) return drivers::redactedConnectionString(*text);
      return tag(kObject, object->typeName());
    }
    case VarType::Array:
      return encodeArray(v.array(), element);
  }
  return nullptr;
}

// ---- Encoding as text ----------------------------------------------------------------------
//
// The same text as encodeValue(...).dump() with its error handler "replace", without the JSON
// value between: an output is mostly text and whole numbers, which are written here as the
// JSON library writes them. Rarer forms (a double, text that is not valid UTF-8) go through
// the library, so that their text cannot differ.

void appendLibrary(std::string& out, const ordered_json& j) {
  out += j.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

void appendText(std::string& out, std::string_view s) {
  if (!simdjson::validate_utf8(s.data(), s.size())) return appendLibrary(out, ordered_json(s));
  // Room for the text is made before it is written, and as much again, as growing would make:
  // a long text is then copied into the output once, and not a second time, its value still
  // held, when what follows it outgrows the output.
  if (s.size() + 2 > out.capacity() - out.size()) out.reserve(2 * (out.size() + s.size() + 2));
  out += '"';
  std::size_t run = 0;  // the start of the characters not yet written, which need no escape
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s, run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        fmt::format_to(std::back_inserter(out), "\\u{:04x}", c);
    }
  }
  out.append(s, run, s.size() - run);
  out += '"';
}

void appendValue(std::string& out, const Variant& v, bool element);

void appendNested(std::string& out, const SafeArray& a, const std::vector<std::size_t>& strides,
                  std::size_t d, std::size_t offset) {
  out += '[';
  if (!a.bounds().empty()) {
    const std::size_t n = count(a.bounds()[d]);
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) out += ',';
      const std::size_t at = offset + i * strides[d];
      if (d + 1 == a.bounds().size())
        appendValue(out, a.elements()[at], true);
      else
        appendNested(out, a, strides, d + 1, at);
    }
  }
  out += ']';
}

void appendBounds(std::string& out, const std::vector<SafeArray::Bound>& bounds, bool upper) {
  out += '[';
  for (std::size_t d = 0; d < bounds.size(); ++d) {
    if (d > 0) out += ',';
    fmt::format_to(std::back_inserter(out), "{}", upper ? bounds[d].upper : bounds[d].lower);
  }
  out += ']';
}

// As encodeArray.
void appendArray(std::string& out, const SafeArray& a, bool element) {
  const ArrayLayout layout(a, element);
  if (!layout.tagged) return appendNested(out, a, layout.strides, 0, 0);
  out += "{\"$array\":";
  appendNested(out, a, layout.strides, 0, 0);
  out += ",\"$lbound\":";
  appendBounds(out, a.bounds(), false);
  if (layout.emptyBeforeLast) {
    out += ",\"$ubound\":";
    appendBounds(out, a.bounds(), true);
  }
  out += '}';
}

// As encodeValue.
void appendValue(std::string& out, const Variant& v, bool element) {
  switch (v.type()) {
    case VarType::Empty:
      out += R"({"$empty":true})";
      return;
    case VarType::Null:
      out += "null";
      return;
    case VarType::Int16:
      fmt::format_to(std::back_inserter(out), R"({{"$int16":{}}})", v.int16());
      return;
    case VarType::Int32:
      fmt::format_to(std::back_inserter(out), "{}", v.int32());
      return;
    case VarType::Text:
      return appendText(out, v.str());
    case VarType::Bool:
      out += v.boolean() ? "true" : "false";
      return;
    case VarType::Array:
      return appendArray(out, v.array(), element);
    case VarType::Double:
    case VarType::Date:
    case VarType::Object:
      return appendLibrary(out, encodeValue(v, element));
  }
}

// ---- Decoding ------------------------------------------------------------------------------

// `depth` below is the number of lists and objects around a value inside the one decoded;
// nothing deeper than kMaxNesting is decoded, so that recursion stays within that bound.
Variant decodeValue(const ordered_json& j, const Path& path, int depth);

// Whether lists and objects nest in `j` more than `levels` deep (the search goes no further).
bool deeperThan(const ordered_json& j, int levels) {
  if (!j.is_structured()) return false;
  if (levels == 0) return true;
  for (const ordered_json& element : j)
    if (deeperThan(element, levels - 1)) return true;
  return false;
}

// A value as a message shows it: its JSON text, cut short. A deep value is not written out,
// since writing recurses as deep as the value.
std::string describe(const ordered_json& j) {
  constexpr int kShown = 8;
  if (deeperThan(j, kShown))
    return fmt::format("{} nested more than {} levels deep", j.is_array() ? "a list" : "an object",
                       kShown);
  std::string text = j.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  if (text.size() > 60) text = text.substr(0, 57) + "...";
  return text;
}

std::int32_t boundValue(const ordered_json& j, const Path& path) {
  if (j.is_number_integer()) {
    const auto v = j.get<std::int64_t>();
    if (v >= std::numeric_limits<std::int32_t>::min() &&
        v <= std::numeric_limits<std::int32_t>::max())
      return static_cast<std::int32_t>(v);
  }
  fail(path, "an array bound must be a whole number of 32 bits, not " + describe(j));
}

std::vector<std::int32_t> boundList(const ordered_json& j, const char* key, const Path& path) {
  const Path where = path.member(key);
  if (!j.is_array()) fail(where, std::string(key) + " must be a list of whole numbers");
  if (j.size() > static_cast<std::size_t>(SafeArray::kMaxDims))
    fail(where, fmt::format("{} names {} dimensions; an array has at most {}", key, j.size(),
                            SafeArray::kMaxDims));
  std::vector<std::int32_t> out;
  for (std::size_t i = 0; i < j.size(); ++i) out.push_back(boundValue(j[i], where.at(i)));
  return out;
}

// Checks that `node`, a list, holds `counts[d]` elements, each a list of the next dimension's
// length, down to the last dimension, whose elements are values.
void checkShape(const ordered_json& node, const std::vector<std::size_t>& counts, std::size_t d,
                const Path& path) {
  if (node.size() != counts[d])
    fail(path, fmt::format("ragged array: expected {} elements, found {}", counts[d], node.size()));
  for (std::size_t i = 0; i < node.size(); ++i) {
    const Path at = path.at(i);
    if (d + 1 < counts.size()) {
      if (!node[i].is_array())
        fail(at, fmt::format("ragged array: element {} is not a list (a list of {} elements was "
                             "expected, found {})",
                             i, counts[d + 1], describe(node[i])));
      checkShape(node[i], counts, d + 1, at);
    } else if (node[i].is_array()) {
      fail(at,
           "ragged array: a list where a value was expected (an element that is an array is "
           "written {\"$array\": ...})");
    }
  }
}

// Decodes the elements of `node`, dimension d of a list nested at `depth`.
void fill(const ordered_json& node, std::vector<Variant>& data,
          const std::vector<std::size_t>& strides, std::size_t d, std::size_t offset,
          const Path& path, int depth) {
  for (std::size_t i = 0; i < node.size(); ++i) {
    const Path at = path.at(i);
    const std::size_t off = offset + i * strides[d];
    if (d + 1 == strides.size())
      data[off] = decodeValue(node[i], at, depth + 1);
    else
      fill(node[i], data, strides, d + 1, off, at, depth + 1);
  }
}

// An array from its nested form, `body` a list inside `depth` lists and objects. Without upper
// bounds the lengths come from the nested lists; without lower bounds every dimension starts
// at 0 and the number of dimensions is as deep as the first elements are lists.
Variant decodeArray(const ordered_json& body, std::optional<std::vector<std::int32_t>> lower,
                    std::optional<std::vector<std::int32_t>> upper, const Path& path, int depth) {
  std::vector<std::size_t> counts;
  std::vector<SafeArray::Bound> bounds;
  if (upper) {
    if (lower && lower->size() != upper->size())
      fail(path, "$lbound and $ubound must name the same number of dimensions");
    for (std::size_t d = 0; d < upper->size(); ++d) {
      const std::int32_t lo = lower ? (*lower)[d] : 0, hi = (*upper)[d];
      if (std::int64_t{hi} < std::int64_t{lo} - 1)
        fail(path, fmt::format("dimension {} has upper bound {} below its lower bound {}", d + 1,
                               hi, lo));
      bounds.push_back({lo, hi});
      counts.push_back(count(bounds.back()));
    }
  } else {
    const ordered_json* node = &body;
    const std::size_t wanted = lower ? lower->size() : std::numeric_limits<std::size_t>::max();
    for (std::size_t d = 0; d < wanted; ++d) {
      if (!node->is_array())
        fail(path, fmt::format("$lbound names {} dimensions but the lists are not nested that deep",
                               wanted));
      counts.push_back(node->size());
      if (node->empty()) {
        if (lower && d + 1 < wanted)
          fail(path,
               "an empty dimension before the last one needs $ubound to give the other lengths");
        break;
      }
      if (!lower && !(*node)[0].is_array()) break;
      if (!lower && counts.size() == static_cast<std::size_t>(SafeArray::kMaxDims))
        fail(path, tooDeep());  // a further list would be a dimension too many
      node = &(*node)[0];
    }
    for (std::size_t d = 0; d < counts.size(); ++d) {
      const std::int32_t lo = lower ? (*lower)[d] : 0;
      const std::int64_t hi = std::int64_t{lo} + static_cast<std::int64_t>(counts[d]) - 1;
      if (hi > std::numeric_limits<std::int32_t>::max())
        fail(path, fmt::format("dimension {} does not fit 32-bit bounds", d + 1));
      bounds.push_back({lo, static_cast<std::int32_t>(hi)});
    }
  }

  if (bounds.empty()) {
    if (!body.is_array() || !body.empty())
      fail(path, "an array of no dimensions is written with an empty list");
    return Variant(SafeArray(std::vector<SafeArray::Bound>{}));
  }
  if (depth + static_cast<int>(counts.size()) > kMaxNesting) fail(path, tooDeep());
  checkShape(body, counts, 0, path);
  SafeArray array(bounds);
  std::vector<std::size_t> strides;
  std::size_t stride = 1;
  for (std::size_t c : counts) {
    strides.push_back(stride);
    stride *= c;
  }
  fill(body, array.elements(), strides, 0, 0, path, depth);
  return Variant(std::move(array));
}

int digits(std::string_view s, std::size_t pos, std::size_t n, bool& ok) {
  int v = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (i >= s.size() || s[i] < '0' || s[i] > '9') {
      ok = false;
      return 0;
    }
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

DateTime parseDate(const ordered_json& j, const Path& path) {
  const std::string bad =
      "$date must be a text \"YYYY-MM-DDThh:mm:ss\" (or \"YYYY-MM-DD\") holding a valid date, "
      "not ";
  if (!j.is_string()) fail(path, bad + describe(j));
  const std::string& s = j.get_ref<const std::string&>();
  bool ok = s.size() == 10 || s.size() == 19;
  DateTime d;
  d.year = digits(s, 0, 4, ok);
  d.month = digits(s, 5, 2, ok);
  d.day = digits(s, 8, 2, ok);
  ok = ok && s[4] == '-' && s[7] == '-';
  if (ok && s.size() == 19) {
    ok = (s[10] == 'T' || s[10] == ' ') && s[13] == ':' && s[16] == ':';
    d.hour = digits(s, 11, 2, ok);
    d.minute = digits(s, 14, 2, ok);
    d.second = digits(s, 17, 2, ok);
  } else {
    d.hour = d.minute = d.second = 0;
  }
  if (ok) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    ok = d.year >= 100 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
         d.day <= kDays[d.month - 1] + (d.month == 2 && leap ? 1 : 0) && d.hour <= 23 &&
         d.minute <= 59 && d.second <= 59;
  }
  if (!ok) fail(path, bad + describe(j));
  return d;
}

// A tagged value, the object `j` inside `depth` lists and objects.
Variant decodeTagged(const ordered_json& j, const Path& path, int depth) {
  if (j.contains(kArray)) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& key = it.key();
      if (key != kArray && key != kLbound && key != kUbound)
        fail(path, "unknown key \"" + key + "\" beside $array (allowed: $lbound, $ubound)");
    }
    const ordered_json& body = j[kArray];
    if (!body.is_array())
      fail(path.member(kArray),
           "$array must be the list of the elements (nested lists for further dimensions), not " +
               describe(body));
    std::optional<std::vector<std::int32_t>> lower, upper;
    if (j.contains(kLbound)) lower = boundList(j[kLbound], kLbound, path);
    if (j.contains(kUbound)) upper = boundList(j[kUbound], kUbound, path);
    return decodeArray(body, std::move(lower), std::move(upper), path.member(kArray), depth + 1);
  }
  if (j.size() != 1)
    fail(path, "unknown tagged value " + describe(j) +
                   " (a tagged value has one of the keys $empty, $int16, $date, $double, "
                   "$array)");
  const std::string& key = j.begin().key();
  const ordered_json& value = j.begin().value();
  if (key == kEmpty) {
    if (value != true) fail(path, "$empty must be true");
    return Variant();
  }
  if (key == kInt16) {
    if (value.is_number_integer()) {
      const auto v = value.get<std::int64_t>();
      if (v >= std::numeric_limits<std::int16_t>::min() &&
          v <= std::numeric_limits<std::int16_t>::max())
        return Variant(static_cast<std::int16_t>(v));
    }
    fail(path, "$int16 must be a whole number from -32768 to 32767, not " + describe(value));
  }
  if (key == kDate) return Variant(parseDate(value, path));
  if (key == kDouble) {
    if (value.is_number()) return Variant(value.get<double>());
    if (value == "NaN") return Variant(std::numeric_limits<double>::quiet_NaN());
    if (value == "Infinity") return Variant(std::numeric_limits<double>::infinity());
    if (value == "-Infinity") return Variant(-std::numeric_limits<double>::infinity());
    fail(path, "$double must be a number, \"NaN\", \"Infinity\" or \"-Infinity\", not " +
                   describe(value));
  }
  if (key == kObject) fail(path, "an object (" + describe(value) + ") cannot be given as input");
  fail(path, "unknown tag \"" + key +
                 "\" (a tagged value has one of the keys $empty, $int16, $date, $double, $array)");
}

Variant decodeValue(const ordered_json& j, const Path& path, int depth) {
  if (j.is_structured() && depth + 1 > kMaxNesting) fail(path, tooDeep());
  switch (j.type()) {
    case ordered_json::value_t::null:
      return Variant::null();
    case ordered_json::value_t::boolean:
      return Variant(j.get<bool>());
    case ordered_json::value_t::number_integer: {
      const auto v = j.get<std::int64_t>();
      if (v >= std::numeric_limits<std::int32_t>::min() &&
          v <= std::numeric_limits<std::int32_t>::max())
        return Variant(static_cast<int>(v));
      return Variant(static_cast<double>(v));
    }
    case ordered_json::value_t::number_unsigned: {
      const auto v = j.get<std::uint64_t>();
      if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return Variant(static_cast<int>(v));
      return Variant(static_cast<double>(v));
    }
    case ordered_json::value_t::number_float:
      return Variant(j.get<double>());
    case ordered_json::value_t::string:
      return Variant(j.get<std::string>());
    case ordered_json::value_t::array:
      return decodeArray(j, std::nullopt, std::nullopt, path, depth);
    case ordered_json::value_t::object:
      return decodeTagged(j, path, depth);
    default:
      fail(path, "a value of JSON type " + std::string(j.type_name()) + " has no Variant form");
  }
}

}  // namespace

std::string formatDate(const DateTime& d) {
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", d.year, d.month, d.day, d.hour,
                     d.minute, d.second);
}

ordered_json encode(const Variant& value) {
  return encodeValue(value, false);
}

void appendEncoded(std::string& out, const Variant& value) {
  appendValue(out, value, false);
}

std::string printable(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F)
      out += fmt::format("\\u{:04x}", u);
    else
      out += c;
  }
  return out;
}

std::string tooDeep() {
  return fmt::format(
      "lists and objects nested more than {} levels deep (an array has at most {} dimensions)",
      kMaxNesting, SafeArray::kMaxDims);
}

Variant decode(const ordered_json& value, const std::string& name, int around) {
  return decodeValue(value, Path{nullptr, name}, around);
}

}  // namespace nfpa::json
