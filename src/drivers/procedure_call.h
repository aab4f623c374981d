// Parsing of stored-procedure calls sent as command text, shared by the engines:
//
//   EXEC[UTE] NAME [literal {, literal}]
//
// Literals are numbers (optional sign, digits, optional decimal point and exponent), texts in
// apostrophes with an apostrophe inside written twice, and null. Blanks may surround every
// token. Nothing else is accepted: a call text can carry values, never SQL.
#pragma once

#include <optional>
#include <span>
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

// A call whose caller built its command text from values it holds (db/procedure.h): the name
// and the value of every argument, exactly what parseProcedureCall reads from the text. An
// engine that runs calls itself binds them as they are instead of reading the text back; the
// text is still what the trace shows and what a server is sent. The values are the caller's
// and outlive the command.
struct KnownCall {
  std::string_view name;
  std::span<const Variant> arguments;
};

// Whether `s` holds nothing but the blanks a reader of a call skips around its tokens.
bool blanksOnly(std::string_view s);

// The procedure a command prefix names when it is "EXEC NAME " or "EXECUTE NAME " (upper-case
// keyword, one blank, the name up to a blank, then blanks only), as the component's prefixes are
// written; nullopt for anything else, whose calls are then read from their text.
std::optional<std::string_view> procedureNamed(std::string_view prefix);

// The value a numeric literal stands for in a call, as the parser reads it: Int32 for a whole
// number in its range written without point or exponent, Double otherwise. Blanks around it
// are ignored; anything that is not one numeric literal is an error.
Variant numericLiteralValue(std::string_view literal);

// Whether `known` is what `text` says, value types included: for checks in debug builds.
bool sameCall(std::string_view text, const KnownCall& known);

}  // namespace nfpa::drivers
