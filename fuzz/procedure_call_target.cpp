// The engines' reading of stored-procedure calls (drivers/procedure_call.h).
#include <charconv>
#include <optional>
#include <string>

#include "drivers/procedure_call.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "targets.h"

namespace nfpa::fuzz {

namespace {

using drivers::parseProcedureCall;
using drivers::ProcedureCall;

// An argument as a literal that reads back as the same value of the same kind.
std::string literalOf(const Variant& v, std::string_view input) {
  // Only null, Int32, Double and Text arguments have a literal here; an argument of any other kind
  // fails require, so it is reported as a Violation.
  switch (v.type()) {
    case VarType::Null:
      return "null";
    case VarType::Int32:
      return std::to_string(v.int32());
    case VarType::Double: {
      char buf[64];
      // With no format given, to_chars writes the shortest text that reads back as the same
      // double, e.g. 0.1 as "0.1".
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v.dbl());
      std::string s(buf, end);
      // A double with a whole value must not read back as an integer.
      if (s.find_first_of(".e") == std::string::npos) s += ".0";
      return s;
    }
    case VarType::Text:
      return text::quoted(v.str());
    default:
      require(false, "an argument of kind " + std::string(typeName(v.type())), input);
      return {};
  }
}

}  // namespace

// A text the parser rejects may only raise a database Error whose message starts "Malformed
// procedure call"; a text that is no call gives nullopt and ends the check; any other call must
// keep its name and arguments when written out and parsed again.
int procedureCall(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::optional<ProcedureCall> call;
  try {
    call = parseProcedureCall(input);
  } catch (const Error& e) {
    require(e.number() == errc::kDatabase, "an error other than a database error", input);
    require(std::string_view(e.what()).starts_with("Malformed procedure call"),
            "a malformed call reported as something else", input);
    return 0;
  }
  if (!call) return 0;
  require(!call->name.empty(), "a call without a procedure name", input);

  // E.g. a call of P with 1 and 2.5 is written "EXEC P 1, 2.5"; with no arguments it is just "EXEC
  // P".
  std::string again = "EXEC " + call->name;
  for (std::size_t i = 0; i < call->arguments.size(); ++i)
    again += (i == 0 ? " " : ", ") + literalOf(call->arguments[i], input);
  std::optional<ProcedureCall> back;
  try {
    back = parseProcedureCall(again);
  } catch (const Error& e) {
    require(false, "the call written out again (" + again + ") is malformed: " + e.what(), input);
  }
  require(back.has_value(), "the call written out again is no call: " + again, input);
  require(back->name == call->name, "the name changed when written out again", input);
  require(back->arguments.size() == call->arguments.size(),
          "the number of arguments changed when written out again: " + again, input);
  // Arguments are compared position by position with those read from the input.
  for (std::size_t i = 0; i < call->arguments.size(); ++i)
    require(back->arguments[i] == call->arguments[i],
            "argument " + std::to_string(i) + " changed when written out again: " + again, input);
  return 0;
}

}  // namespace nfpa::fuzz
