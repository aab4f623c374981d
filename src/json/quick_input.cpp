#include "json/quick_input.h"

#include <simdjson.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "json/variant.h"

namespace nfpa::json {

namespace {

using nlohmann::ordered_json;
using simdjson::dom::element;
using simdjson::dom::element_type;

// The deepest input read quickly: a parameter's value at its deepest, inside the call's object
// and that object's "params". simdjson refuses anything deeper while reading, and the full
// reader then refuses it with its message.
constexpr std::size_t kDeepest = kMaxNesting + 2;

// Inputs up to this size are read by a parser kept by the thread, whose buffers serve call
// after call; a larger one gets a parser of its own, freed after it, so that a thread does not
// keep the memory of the largest declaration it ever read.
constexpr std::size_t kKeptCapacity = 64 * 1024;

// A parser whose buffers hold `capacity` bytes of input, refusing input nested deeper than
// kDeepest.
bool ready(simdjson::dom::parser& parser, std::size_t capacity) {
  return parser.allocate(capacity, kDeepest) == simdjson::SUCCESS;
}

simdjson::dom::parser* keptParser() {
  thread_local simdjson::dom::parser parser(kKeptCapacity);
  thread_local const bool allocated = ready(parser, kKeptCapacity);
  return allocated ? &parser : nullptr;
}

// A number as the JSON library holds it after reading its text: a whole number that is not
// negative is unsigned there.
ordered_json libraryNumber(std::int64_t v) {
  if (v >= 0) return ordered_json(static_cast<std::uint64_t>(v));
  return ordered_json(v);
}

// A name given twice in one object: the full reader refuses it.
struct Repeated {};

// The JSON library's value of a list or an object, as its reader builds it from the same text;
// throws Repeated for an object that gives a name twice.
ordered_json toLibrary(element e) {
  switch (e.type()) {
    case element_type::ARRAY: {
      const simdjson::dom::array list = e.get_array().value_unsafe();
      ordered_json::array_t items;
      for (element item : list) items.push_back(toLibrary(item));
      return ordered_json(std::move(items));
    }
    case element_type::OBJECT: {
      const simdjson::dom::object members = e.get_object().value_unsafe();
      ordered_json object = ordered_json::object();
      for (simdjson::dom::key_value_pair member : members)
        if (!object.emplace(std::string(member.key), toLibrary(member.value)).second)
          throw Repeated{};
      return object;
    }
    case element_type::INT64:
      return libraryNumber(e.get_int64().value_unsafe());
    case element_type::UINT64:
      return ordered_json(e.get_uint64().value_unsafe());
    case element_type::DOUBLE:
      return ordered_json(e.get_double().value_unsafe());
    case element_type::STRING:
      return ordered_json(std::string(e.get_string().value_unsafe()));
    case element_type::BOOL:
      return ordered_json(e.get_bool().value_unsafe());
    case element_type::NULL_VALUE:
      break;
  }
  return nullptr;
}

std::optional<Variant> value(element e, std::string_view name, int around);

// The most dimensions of a list read here; a deeper one is left to decode.
constexpr std::size_t kQuickDimensions = 8;

// Fills `data` from `list`, dimension d of a list of `counts` nested `around` deep; false for a
// list of another shape than decode takes.
bool fill(simdjson::dom::array list, const std::vector<std::size_t>& counts,
          const std::vector<std::size_t>& strides, std::size_t d, std::size_t offset,
          std::vector<Variant>& data, std::string_view name, int around) {
  if (list.size() != counts[d]) return false;
  std::size_t i = 0;
  for (element item : list) {
    const std::size_t at = offset + i++ * strides[d];
    if (d + 1 < counts.size()) {
      simdjson::dom::array inner;
      if (item.get_array().get(inner) ||
          !fill(inner, counts, strides, d + 1, at, data, name, around))
        return false;
    } else {
      std::optional<Variant> v;
      if (item.is_array() || !(v = value(item, name, around + static_cast<int>(counts.size()))))
        return false;
      data[at] = std::move(*v);
    }
  }
  return true;
}

// A list as decode reads one (json/variant.h): as many dimensions as the first elements are
// lists, each list of a dimension as long as the first, values in the last; element (i, j, ...)
// from body[i][j]..., the first dimension varying fastest. Anything else is left to decode.
std::optional<Variant> list(simdjson::dom::array body, std::string_view name, int around) {
  std::vector<std::size_t> counts;
  for (simdjson::dom::array node = body;;) {
    counts.push_back(node.size());
    if (counts.size() > kQuickDimensions) return std::nullopt;
    if (node.size() == 0) break;
    if ((*node.begin()).get_array().get(node)) break;
  }
  std::vector<SafeArray::Bound> bounds;
  std::vector<std::size_t> strides;
  std::size_t stride = 1;
  for (std::size_t c : counts) {
    if (c > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
    bounds.push_back({0, static_cast<std::int32_t>(c) - 1});
    strides.push_back(stride);
    stride *= c;
  }
  SafeArray array(std::move(bounds));
  if (!fill(body, counts, strides, 0, 0, array.elements(), name, around)) return std::nullopt;
  return Variant(std::move(array));
}

// The Variant of a value `around` lists and objects deep in a parameter's value, as decode gives
// it; nothing if decode refuses it.
std::optional<Variant> value(element e, std::string_view name, int around) {
  switch (e.type()) {
    case element_type::NULL_VALUE:
      return Variant::null();
    case element_type::BOOL:
      return Variant(e.get_bool().value_unsafe());
    case element_type::INT64: {
      const std::int64_t v = e.get_int64().value_unsafe();
      if (v >= std::numeric_limits<std::int32_t>::min() &&
          v <= std::numeric_limits<std::int32_t>::max())
        return Variant(static_cast<int>(v));
      return Variant(static_cast<double>(v));
    }
    case element_type::UINT64:  // only beyond the range of a 64-bit signed number
      return Variant(static_cast<double>(e.get_uint64().value_unsafe()));
    case element_type::DOUBLE:
      return Variant(e.get_double().value_unsafe());
    case element_type::STRING:
      return Variant(std::string(e.get_string().value_unsafe()));
    case element_type::OBJECT: {
      // {"$empty": true}, the commonest tagged value, read here.
      const simdjson::dom::object tagged = e.get_object().value_unsafe();
      bool empty = false;
      if (tagged.size() == 1 && tagged["$empty"].get(empty) == simdjson::SUCCESS && empty)
        return Variant();
      break;
    }
    case element_type::ARRAY:
      if (std::optional<Variant> read = list(e.get_array().value_unsafe(), name, around))
        return read;
      break;
  }
  // Other tagged values, and lists of other shapes, are rarer: decode's rules for them are not
  // written twice.
  try {
    return decode(toLibrary(e), std::string(name), around);
  } catch (const DecodeError&) {
    return std::nullopt;
  } catch (const Repeated&) {
    return std::nullopt;
  }
}

// The arguments of the document read into `root`.
std::optional<CallArguments> arguments(const MethodDescription& method, element root) {
  simdjson::dom::object input;
  if (root.get_object().get(input)) return std::nullopt;

  // The output of an earlier call: its params are the input.
  element params;
  const bool hasParams = input["params"].get(params) == simdjson::SUCCESS;
  const bool hasResult = input["result"].error() == simdjson::SUCCESS;
  if (hasParams && params.is_object() && input.size() == (hasResult ? 2u : 1u))
    input = simdjson::dom::object(params);

  CallArguments args{std::vector<Variant>(method.parameters.size()),
                     std::vector<bool>(method.parameters.size(), false)};
  for (simdjson::dom::key_value_pair member : input) {
    const std::optional<std::size_t> i = method.indexOf(member.key);
    if (!i || args.given[*i]) return std::nullopt;
    std::optional<Variant> v = value(member.value, member.key, 0);
    if (!v) return std::nullopt;
    args.values[*i] = std::move(*v);
    args.given[*i] = true;
  }
  return args;
}

}  // namespace

std::optional<CallArguments> quickCallArguments(const MethodDescription& method,
                                                std::string_view text) {
  element root;
  if (text.size() <= kKeptCapacity) {
    simdjson::dom::parser* kept = keptParser();
    if (!kept || kept->parse(text.data(), text.size()).get(root)) return std::nullopt;
    return arguments(method, root);
  }
  // simdjson reads from a copy of the input with room after its end. A large input's copy is
  // made here rather than by the parser, which would keep it, and goes once the input is read:
  // what was read is in the parser's buffers (texts unescaped), so that the copy and the values
  // made from them are never held at once.
  simdjson::dom::parser own(text.size());
  if (!ready(own, text.size())) return std::nullopt;
  {
    const simdjson::padded_string padded(text);
    if (own.parse(padded).get(root)) return std::nullopt;
  }
  return arguments(method, root);
}

}  // namespace nfpa::json
