// Parsing of stored-procedure calls sent as command text, shared by the engines:
//
//   EXEC[UTE] NAME [literal {, literal}]
//
// Literals are numbers (optional sign, digits, optional decimal point and exponent), texts in
// apostrophes with an apostrophe inside written twice, and null. Blanks may surround every
// token. Nothing else is accepted: a call text can carry values, never SQL.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/variant.h"

namespace nfpa::drivers {

struct ProcedureCall {
  std::string name;
  std::vector<Variant> arguments;  // Int32 or Double for numbers, Text, or Null
};

// nullopt when the text is not a procedure call (it does not start with the keyword EXEC or
// EXECUTE); an Error naming the position when it starts like one but is malformed.
std::optional<ProcedureCall> parseProcedureCall(std::string_view text);

// The same into `call`, reusing its room (a session parses every call into one ProcedureCall);
// false when the text is not a procedure call. After an error `call` holds nothing of use.
bool parseProcedureCall(std::string_view text, ProcedureCall& call);

}  // namespace nfpa::drivers
