/*
 * Turns a call's parameters into CallArguments in two steps. decodeInput reads the JSON object on
 * the input stream through json::readCallInput and json::callArguments. takeEarlier then
 * overwrites single parameters, one --take at a time, with values read from earlier output files.
 * Each step catches the json layer's errors, prints them on err after "nfpa:", and answers nullopt
 * or false, so the caller stops at the first refusal. A taken value also marks its parameter as
 * given, which connect later checks for the connection parameter.
 */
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

// Each label names its input for the json readers, which word their refusals with it; one is for
// standard input and one for a --take file.
constexpr json::InputSource kStandardInput{"standard input", "on standard input"};
constexpr json::InputSource kEarlierFile{"the file", "in the file"};

// One --take NAME=FILE:PARAMETER: parameter NAME of the call is what PARAMETER holds in FILE,
// an earlier call's output. Prints why and answers false when it cannot be taken.
bool takeOne(const MethodDescription& method, const std::string& take, CallArguments& args,
             std::ostream& err) {
  // The '=' is the first one and the ':' is the last one, so a path that holds colons stays whole
  // in FILE. "a=C:\out.json:x" gives name "a", file "C:\out.json" and parameter "x". A string
  // whose only colon comes before the '=' is refused.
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
    ordered_json earlier = json::readCallInput(source, kEarlierFile);
    // The whole output of an earlier call, {"result": ..., "params": {...}}, is narrowed to its
    // params. So FILE may be either that output or a bare object of parameters.
    if (earlier.is_object() && earlier.contains("params") && earlier["params"].is_object())
      earlier = std::move(earlier["params"]);
    // PARAMETER[N]: column N of a matrix, as a one-dimensional array over its rows.
    std::string parameter = from;
    std::optional<std::int32_t> column;
    // "rows[2]" gives the parameter "rows" and column 2. The text between the brackets goes to
    // stoi, and a non-number throws and is refused here.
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
      // Only a two-dimensional array qualifies. Its first dimension is the column index, and the
      // column is checked against that array's own bounds rather than assumed to start at zero.
      if (!value.isArray() || value.array().dims() != 2 || *column < value.array().lbound(1) ||
          *column > value.array().ubound(1)) {
        err << "nfpa: --take: " << parameter << " in " << file << " has no column " << *column
            << '\n';
        return false;
      }
      const SafeArray& m = value.array();
      // The result keeps the matrix's second-dimension bounds. A matrix whose rows run 1..3 gives
      // a one-dimensional array indexed 1..3 that holds m(column, r) for each row r.
      SafeArray picked({{m.lbound(2), m.ubound(2)}});
      for (std::int32_t r = m.lbound(2); r <= m.ubound(2); ++r) picked(r) = m(*column, r);
      value = Variant(std::move(picked));
    }
    args.values[*i] = std::move(value);
  } catch (const json::CallInputError& e) {
    err << "nfpa: --take: " << file << ": " << json::refusal(e) << '\n';
    return false;
  } catch (const json::DecodeError& e) {
    err << "nfpa: --take: " << file << ": parameter " << from << ": " << e.what() << '\n';
    return false;
  }
  // The flag is set only after the value is stored, so a refused take leaves the flag as standard
  // input set it.
  args.given[*i] = true;
  return true;
}

}  // namespace

std::optional<CallArguments> decodeInput(const MethodDescription& method, std::istream& in,
                                         std::ostream& err) {
  try {
    return json::callArguments(method, json::readCallInput(in, kStandardInput), kStandardInput);
  } catch (const json::CallInputError& e) {
    err << "nfpa: " << json::refusal(e) << '\n';
    return std::nullopt;
  }
}

bool takeEarlier(const MethodDescription& method, const std::vector<std::string>& takes,
                 CallArguments& args, std::ostream& err) {
  // Takes apply in command-line order, so a later --take of the same NAME overwrites an earlier
  // one. The first refusal stops the loop, and the takes after it are not read.
  for (const std::string& take : takes)
    if (!takeOne(method, take, args, err)) return false;
  return true;
}

}  // namespace nfpa::cli
