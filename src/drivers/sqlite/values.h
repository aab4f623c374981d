// Values between SQLite and the component: a column of a row read into a Variant, a Variant
// bound to a statement's parameter, and the text a date is kept as.
#pragma once

#include <string>
#include <vector>

#include "drivers/rows.h"
#include "platform/variant.h"

struct sqlite3_stmt;

namespace nfpa::drivers::sqlite {

// A date as SQLite's date functions read it: "YYYY-MM-DD HH:MM:SS".
std::string isoText(const DateTime& d);

// Appends the value of column i of the statement's current row to the row being written:
// whole numbers as Int32 (as Double beyond its range), floating numbers as Double, null as Null,
// every other value as valid UTF-8 text.
void appendColumn(Rows& rows, sqlite3_stmt* st, int i);

// Binds a value to parameter i: null or empty as null, numbers and booleans as numbers, a date
// as its isoText, anything else as its text (an array is an error). A text value is bound
// where the Variant holds it, without a copy: it must outlive the statement's steps, and the
// parameter must be bound again before the statement runs once the Variant is gone.
void bindValue(sqlite3_stmt* st, int i, const Variant& v);

}  // namespace nfpa::drivers::sqlite
