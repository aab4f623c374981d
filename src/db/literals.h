// Turning values into SQL literals, and the small steps that prepare values for them.
//
// Every argument of every command is written out as a literal, so these routines decide how
// null, empty and zero values travel and what free text may carry. Two rules keep a command
// from ever changing meaning whatever the caller passed:
//   - a text literal doubles every apostrophe inside the value;
//   - a numeric literal writes numbers with a point and lets a text through only when it is a
//     complete number; anything else with a non-zero leading value is an error, which the
//     calling routine's trap reports as it would a database syntax error.
// Both depart from the conventions on purpose (docs/differences.md).
#pragma once

#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "platform/variant.h"

namespace nfpa {

inline constexpr std::string_view kSqlNull = "null";

// The values of the arguments of one call, as a reader of its command text takes them. Most
// calls have a few: their room is on the caller's stack (procedure.cpp), not on the heap.
using CallValues = std::pmr::vector<Variant>;

// Numeric literal: "null" when the leading numeric value (point as decimal separator, an
// optional exponent, the locale plays no part) is 0; otherwise the number. A null value is
// error 94; a number beyond the range of a double (or not a number at all, such as infinity)
// is error 6; one too small for a double is 0.
std::string gSQL_Numero(const Variant& value);
// The same added to `out`; given `read`, the value a reader of the command takes from the
// literal is added there (null, or the number as the call parser reads it).
void appendNumberLiteral(std::string& out, const Variant& value, CallValues* read = nullptr);

// Text literal: the value between apostrophes (apostrophes inside doubled), or "null" for an
// empty text, empty or null.
std::string gSQL_Texto(const Variant& value);
// The same added to `out`, and to `read` the value a reader takes from it (null, or the text).
void appendTextLiteral(std::string& out, const Variant& value, CallValues* read = nullptr);

// Comma-to-point step: every "," becomes "."; always true.
bool gVirgula_Para_Ponto(const Variant& text, Variant& result);

// Number normaliser: the value with a single foreign decimal separator replaced by the
// locale's, so that it compares as a number; null and the empty text give 0 (16-bit).
Variant gAjusta_Decimal(const Variant& value);

// Null-to-empty step: the empty text for null, the value otherwise.
Variant gNulo_Para_Vazio(const Variant& value);

// Character filter: drops ' < > ( ) ; % & + and the double quote; a text of blanks only
// gives the empty text, other blanks stay.
std::string gFiltra_Caracteres(const Variant& text);
// The same written back into `value` as text; a value that is already such a text is left as it
// stands (no copy).
void filterInPlace(Variant& value);

// Comparison clause for a direct query's condition: " op value", or for a value of 0
// " is null" ("="), " is not null" ("<>"), " null" (any other operator).
std::string gSQL_Comparacao(const Variant& value, std::string_view op);

}  // namespace nfpa
