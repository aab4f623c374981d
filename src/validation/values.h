// Small tests on input values that the validation and maintenance routines share: a value
// trimmed, its numeric value, whether it is present, and its length.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/variant.h"

namespace nfpa {

// The value with blanks around it removed, as text; null stays null.
Variant trimmed(const Variant& v);

// Whether a cell of a content column holds something, as every row test decides it (a row
// filled for the checks, occupied for the save, an item or vehicle row kept): its numeric value
// trimmed (the number normaliser: null and empty give 0) is greater than 0, or it is a text that
// is not a number at all. A stray letter in a numeric column so fills its row, and that column's
// field validator refuses it with its own message; were it taken as 0, a stored row holding
// nothing else would count as emptied and be deleted. The checks and the save ask this one
// function, so they cannot disagree on a row.
bool filledInRowTest(const Variant& v);

// The numeric value of a value trimmed (the number normaliser: null and empty give 0) is
// greater than 0, compared as every other condition compares a value with a number: a text
// that is not a number is a type mismatch (error 13), which the running routine's trap
// reports. For the id columns that say which rows are stored (an item's or a vehicle's id, a
// listed transport document), where no field validator would name a stray text.
bool positiveNumber(const Variant& v);

// Every blank removed from the value, written back as text (the state registrations sent to
// the database go without them); null stays null.
void removeBlanks(Variant& v);

// Blank: the value trimmed is the empty text (null and empty count as blank).
bool blank(const Variant& v);

// Length in characters of the value as text; none for null, which has no length (a test on
// it does not fire).
std::optional<std::size_t> lengthOf(const Variant& v);

// A label followed directly by a row's line number (row index + 1): "Marca - Linha" and row 1
// give "Marca - Linha2".
Variant lineLabel(std::string_view label, std::int32_t row);

}  // namespace nfpa
