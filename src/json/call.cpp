#include "json/call.h"

#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/quick_input.h"
#include "json/variant.h"

namespace nfpa::json {

namespace {

using nlohmann::ordered_json;

// The parser with its nesting watched; `parse` runs it on the input it is given.
template <typename Parse>
ordered_json readWatched(Parse parse, InputSource source) {
  using Event = ordered_json::parse_event_t;
  struct TooDeep {};
  std::string outer, inner;  // the member being read, and the member of "params" being read
  bool inParams = false;
  auto parameter = [&] { return inParams && !inner.empty() ? inner : outer; };
  auto watch = [&](int depth, Event event, ordered_json& parsed) {
    if (event == Event::key) {
      if (depth == 1) {
        outer = parsed.get<std::string>();
        inner.clear();
        inParams = false;
      } else if (depth == 2 && inParams) {
        inner = parsed.get<std::string>();
      }
    } else if (event == Event::object_start || event == Event::array_start) {
      // `depth` counts the lists and objects already open around this one.
      if (depth == 1 && event == Event::object_start && outer == "params") inParams = true;
      const int level = depth - (inParams ? 2 : 1) + 1;
      if (level > kMaxNesting) throw TooDeep{};
    }
    return true;
  };
  try {
    return parse(watch);
  } catch (const TooDeep&) {
    throw CallInputError(parameter(), tooDeep());
  } catch (const ordered_json::out_of_range& e) {
    // The parser's only range error: a number beyond the range of a double.
    if (e.id != 406) throw;
    throw CallInputError(parameter(), "malformed JSON " + std::string(source.where) +
                                          ": a number too large for a double");
  } catch (const ordered_json::parse_error& e) {
    throw CallInputError(
        {}, "malformed JSON " + std::string(source.where) + ": " + printable(e.what()));
  }
}

// JSON's white space. Input of nothing else is no malformed JSON to a caller who sent none: it is
// told so.
constexpr std::string_view kWhiteSpace = " \t\r\n";

CallInputError noInput(InputSource source) {
  return CallInputError({}, "no input " + std::string(source.where) +
                                ": give one JSON object of the method's parameters ({} for none)");
}

}  // namespace

std::string refusal(const CallInputError& e) {
  return (e.parameter().empty() ? "" : "parameter " + printable(e.parameter()) + ": ") + e.what();
}

ordered_json readCallInput(std::istream& in, InputSource source) {
  using Traits = std::istream::traits_type;
  Traits::int_type next;
  while ((next = in.peek()) != Traits::eof() &&
         kWhiteSpace.find(Traits::to_char_type(next)) != std::string_view::npos)
    in.get();
  if (next == Traits::eof()) throw noInput(source);
  return readWatched([&](auto watch) { return ordered_json::parse(in, watch); }, source);
}

ordered_json readCallInput(std::string_view text, InputSource source) {
  if (text.find_first_not_of(kWhiteSpace) == std::string_view::npos) throw noInput(source);
  return readWatched([&](auto watch) { return ordered_json::parse(text, watch); }, source);
}

CallArguments callArguments(const MethodDescription& method, ordered_json input,
                            InputSource source) {
  if (!input.is_object())
    throw CallInputError({}, std::string(source.name) +
                                 " must hold one JSON object whose keys are parameters of " +
                                 std::string(method.name) + ", not " + input.type_name());

  // The whole output of an earlier call is accepted as well: its params are the input.
  if (input.contains("params") && input["params"].is_object() &&
      input.size() == (input.contains("result") ? 2u : 1u)) {
    ordered_json params = std::move(input["params"]);
    input = std::move(params);
  }

  // Every parameter starts empty; the JSON object names those it gives.
  CallArguments args{std::vector<Variant>(method.parameters.size()),
                     std::vector<bool>(method.parameters.size(), false)};
  for (auto it = input.begin(); it != input.end(); ++it) {
    const std::string& key = it.key();
    const std::optional<std::size_t> i = method.indexOf(key);
    if (!i) {
      std::string names;
      for (const MethodParameter& p : method.parameters)
        names += (names.empty() ? "" : ", ") + std::string(p.name);
      throw CallInputError({}, "unknown parameter \"" + printable(key) + "\" of " +
                                   std::string(method.name) + "; its parameters are: " + names);
    }
    try {
      args.values[*i] = decode(it.value(), key);
    } catch (const DecodeError& e) {
      throw CallInputError(key, e.what());
    }
    args.given[*i] = true;
  }
  return args;
}

std::string callOutput(const MethodDescription& method, const Variant& result,
                       std::span<const Variant> args, std::size_t leaveOut) {
  std::string out = "{\n  \"result\": ";
  if (result.isNumber())
    out += std::to_string(toInt32(result));
  else
    appendEncoded(out, result);
  out += ",\n  \"params\": {";
  bool first = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i == leaveOut) continue;
    out += first ? "\n    \"" : ",\n    \"";
    first = false;
    out += method.parameters[i].name;  // a name of letters, digits and "_": nothing to escape
    out += "\": ";
    appendEncoded(out, args[i]);
  }
  out += "\n  }\n}\n";
  return out;
}

CallArguments hostedArguments(const MethodDescription& method, std::string_view text,
                              InputSource source, ConnectionOwner owner) {
  std::optional<CallArguments> quick = quickCallArguments(method, text);
  CallArguments args =
      quick ? std::move(*quick) : callArguments(method, readCallInput(text, source), source);
  const std::size_t connectionAt = method.indexOf(Role::Connection);
  if (args.given[connectionAt])
    throw CallInputError({}, "parameter " + std::string(method.parameters[connectionAt].name) +
                                 " is " + std::string(owner.name) + "'s own: a call runs on " +
                                 std::string(owner.database));
  return args;
}

Variant callHosted(const MethodDescription& method, CallArguments& args,
                   const Variant& connection) {
  Variant& slot = args.values[method.indexOf(Role::Connection)];
  struct Clear {
    Variant& slot;
    ~Clear() { slot = Variant(); }
  } clear{slot};
  slot = connection;
  std::vector<Variant*> pointers;
  pointers.reserve(args.values.size());
  for (Variant& v : args.values) pointers.push_back(&v);
  NFPA component;
  return method.call(component, pointers);
}

std::string hostedOutput(const MethodDescription& method, const Variant& result,
                         const CallArguments& args) {
  return callOutput(method, result, args.values, method.indexOf(Role::Connection));
}

}  // namespace nfpa::json
