// How nfpa demo shows what a call left: values as a reader expects them, matrices row by row
// with their columns named by their layouts (db/matrices.h), and the rows of the registration
// tables.
#pragma once

#include <iosfwd>
#include <string>

#include "ado/ado.h"
#include "component/nfpa.h"
#include "platform/variant.h"

namespace nfpa::demo {

// What the demo database says about the invoice matrix a reading gives.
struct Facts {
  std::string minimumRows;  // system parameter 3076, as the database holds it
};

// One value as a reader expects it: texts quoted, numbers with a point.
std::string show(const Variant& v);

// Nothing to show: empty, null or the empty text (which the registration writes into the
// cells of a row it cleans).
bool blank(const Variant& v);

// An output parameter after a call, a matrix below it row by row.
void showOutput(std::ostream& out, const MethodParameter& parameter, const Variant& v,
                const Facts& facts);

// The rows of the registration tables, and the documents of `request` with their totals.
void showTables(std::ostream& out, Connection& connection, const Variant& request);

}  // namespace nfpa::demo
