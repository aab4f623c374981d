#include "json/call.h"

#include <algorithm>
#include <istream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "json/quick_input.h"
#include "json/variant.h"

namespace nfpa::json {

namespace {

using nlohmann::ordered_json;

// The parser with its nesting watched and the names of each object checked; `parse` runs it on
// the input it is given.
template <typename Parse>
ordered_json readWatched(Parse parse, InputSource source) {
  using Event = ordered_json::parse_event_t;
  struct TooDeep {};
  struct Repeated {
    std::string parameter, name;
  };
  std::string outer, inner;  // the member being read, and the member of "params" being read
  bool inParams = false;
  // The names read so far in each object open around the parser, the innermost last.
  std::vector<std::unordered_set<std::string>> names;
  auto parameter = [&] { return inParams && !inner.empty() ? inner : outer; };
  auto watch = [&](int depth, Event event, ordered_json& parsed) {
    if (event == Event::key) {
      const std::string& name = parsed.get_ref<const std::string&>();
      if (!names.back().insert(name).second) {
        // A parameter's own name given twice names itself; a name inside a parameter's value
        // is told with the parameter.
        const bool parameterName = depth == 1 || (depth == 2 && inParams);
        throw Repeated{parameterName ? std::string() : parameter(), name};
      }
      if (depth == 1) {
        outer = name;
        inner.clear();
        inParams = false;
      } else if (depth == 2 && inParams) {
        inner = name;
      }
    } else if (event == Event::object_start || event == Event::array_start) {
      // `depth` counts the lists and objects already open around this one.
      if (depth == 1 && event == Event::object_start && outer == "params") inParams = true;
      const int level = depth - (inParams ? 2 : 1) + 1;
      if (level > kMaxNesting) throw TooDeep{};
      if (event == Event::object_start) names.emplace_back();
    } else if (event == Event::object_end) {
      names.pop_back();
    }
    return true;
  };
  try {
    return parse(watch);
  } catch (const TooDeep&) {
    throw CallInputError(parameter(), tooDeep());
  } catch (const Repeated& r) {
    throw CallInputError(r.parameter, "malformed JSON " + std::string(source.where) +
                                          ": the name \"" + printable(r.name) +
                                          "\" is given twice in one object");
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

// The JSON library's reader takes a NUL byte for the end of its input, as in a C string, and
// reads no further: what follows one would go unread. JSON text holds none anywhere (a text
// writes it \u0000), so one is refused before the text is read.
void refuseNul(std::string_view text, InputSource source) {
  const std::size_t at = text.find('\0');
  if (at == std::string_view::npos) return;
  const std::size_t lineStart = text.rfind('\n', at);
  const std::size_t line =
      1 + static_cast<std::size_t>(
              std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
  const std::size_t column = at - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
  throw CallInputError({}, "malformed JSON " + std::string(source.where) + ": a NUL byte at line " +
                               std::to_string(line) + ", column " + std::to_string(column) +
                               " (inside a text, write \\u0000)");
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
  // Read whole first, so that every byte of it is seen (refuseNul).
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return readCallInput(text, source);
}

ordered_json readCallInput(std::string_view text, InputSource source) {
  if (text.find_first_not_of(kWhiteSpace) == std::string_view::npos) throw noInput(source);
  refuseNul(text, source);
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
