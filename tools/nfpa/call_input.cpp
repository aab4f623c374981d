#include "call_input.h"

#include <cstdint>
#include <fstream>
#include <istream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string_view>

#include "commands.h"
#include "json/variant.h"

namespace nfpa::cli {

namespace {

using nlohmann::ordered_json;

// Standard input that is no call input: `what` says why, `parameter` names the parameter it
// was in, when the reading had reached one.
struct InputError {
  std::string parameter;
  std::string what;
};

// Reads the call's JSON input. Nesting is counted from each parameter (a member of the object,
// or of its member "params", the form of a call's output) and refused while reading, so that
// the parser builds nothing deeper than a parameter can be and nothing after it recurses
// deeper than that either. `source` says where the input is in messages ("on standard input").
ordered_json readInput(std::istream& in, std::string_view source) {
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
      if (level > json::kMaxNesting) throw TooDeep{};
    }
    return true;
  };
  try {
    return ordered_json::parse(in, watch);
  } catch (const TooDeep&) {
    throw InputError{parameter(), json::tooDeep()};
  } catch (const ordered_json::out_of_range& e) {
    // The parser's only range error: a number beyond the range of a double.
    if (e.id != 406) throw;
    throw InputError{parameter(),
                     "malformed JSON " + std::string(source) + ": a number too large for a double"};
  } catch (const ordered_json::parse_error& e) {
    throw InputError{{},
                     "malformed JSON " + std::string(source) + ": " + json::printable(e.what())};
  }
}

// One --take NAME=FILE:PARAMETER: parameter NAME of the call is what PARAMETER holds in FILE,
// an earlier call's output. Prints why and answers false when it cannot be taken.
bool takeOne(const MethodDescription& method, const std::string& take, CallArguments& args,
             std::ostream& err) {
  const std::size_t equals = take.find('='), colon = take.rfind(':');
  if (equals == std::string::npos || colon == std::string::npos || colon < equals) {
    err << "nfpa: --take " << take << ": write NAME=FILE:PARAMETER\n";
    return false;
  }
  const std::string name = take.substr(0, equals),
                    file = take.substr(equals + 1, colon - equals - 1),
                    from = take.substr(colon + 1);
  const std::optional<std::size_t> i = method.indexOf(name);
  if (!i) {
    err << "nfpa: --take: unknown parameter \"" << json::printable(name) << "\" of " << method.name
        << '\n';
    return false;
  }
  std::ifstream source(file);
  if (!source) {
    err << "nfpa: --take: cannot read " << file << '\n';
    return false;
  }
  try {
    ordered_json earlier = readInput(source, "in the file");
    if (earlier.is_object() && earlier.contains("params") && earlier["params"].is_object())
      earlier = std::move(earlier["params"]);
    // PARAMETER[N]: column N of a matrix, as a one-dimensional array over its rows.
    std::string parameter = from;
    std::optional<std::int32_t> column;
    if (const auto open = from.find('['); open != std::string::npos && from.back() == ']') {
      parameter = from.substr(0, open);
      try {
        column = std::stoi(from.substr(open + 1, from.size() - open - 2));
      } catch (const std::exception&) {
        err << "nfpa: --take: " << from << ": write PARAMETER[COLUMN] with a column number\n";
        return false;
      }
    }
    if (!earlier.is_object() || !earlier.contains(parameter)) {
      err << "nfpa: --take: " << file << " holds no parameter " << json::printable(parameter)
          << '\n';
      return false;
    }
    Variant value = json::decode(earlier[parameter], parameter);
    if (column) {
      if (!value.isArray() || value.array().dims() != 2 || *column < value.array().lbound(1) ||
          *column > value.array().ubound(1)) {
        err << "nfpa: --take: " << parameter << " in " << file << " has no column " << *column
            << '\n';
        return false;
      }
      const SafeArray& m = value.array();
      SafeArray picked({{m.lbound(2), m.ubound(2)}});
      for (std::int32_t r = m.lbound(2); r <= m.ubound(2); ++r) picked(r) = m(*column, r);
      value = Variant(std::move(picked));
    }
    args.values[*i] = std::move(value);
  } catch (const InputError& e) {
    err << "nfpa: --take: " << file << ": " << e.what << '\n';
    return false;
  } catch (const json::DecodeError& e) {
    err << "nfpa: --take: " << file << ": parameter " << from << ": " << e.what() << '\n';
    return false;
  }
  args.given[*i] = true;
  return true;
}

}  // namespace

std::optional<CallArguments> decodeInput(const MethodDescription& method, std::istream& in,
                                         std::ostream& err) {
  ordered_json input;
  try {
    input = readInput(in, "on standard input");
  } catch (const InputError& e) {
    err << "nfpa: ";
    if (!e.parameter.empty()) err << "parameter " << json::printable(e.parameter) << ": ";
    err << e.what << '\n';
    return std::nullopt;
  }
  if (!input.is_object()) {
    err << "nfpa: standard input must hold one JSON object whose keys are parameters of "
        << method.name << ", not " << input.type_name() << '\n';
    return std::nullopt;
  }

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
      std::vector<std::string> names;
      for (const MethodParameter& p : method.parameters) names.emplace_back(p.name);
      err << "nfpa: unknown parameter \"" << json::printable(key) << "\" of " << method.name
          << "; its parameters are: " << joined(names) << '\n';
      return std::nullopt;
    }
    try {
      args.values[*i] = json::decode(it.value(), key);
    } catch (const json::DecodeError& e) {
      err << "nfpa: parameter " << key << ": " << e.what() << '\n';
      return std::nullopt;
    }
    args.given[*i] = true;
  }
  return args;
}

bool takeEarlier(const MethodDescription& method, const std::vector<std::string>& takes,
                 CallArguments& args, std::ostream& err) {
  for (const std::string& take : takes)
    if (!takeOne(method, take, args, err)) return false;
  return true;
}

}  // namespace nfpa::cli
