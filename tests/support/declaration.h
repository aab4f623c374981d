// A sample registration for the registration method: a new shipment request on demo booking 1
// (proposal 1), shipper 1 to recipient 2, and any number of invoices. The tests, the
// benchmark and the load run share it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/variant.h"

namespace nfpa::sample {

// A valid container number: "MSCU", the six-digit serial, and its check digit.
std::string containerNumber(int serial);

// The invoice matrix of `rows` invoices numbered `prefix` followed by 1, 2, ...: the first of
// every three has two goods items, the second a vehicle, the third neither; values of the goods
// equal the insured values, with a decimal comma.
Variant invoices(int rows, const std::string& prefix);

// The registration's inputs by parameter name (connection, dialect and user aside).
std::vector<std::pair<std::string, Variant>> declaration(const std::string& container,
                                                         Variant invoiceMatrix);

// The registration method's arguments in parameter order, as a front end fills them, for the
// declaration of `rows` invoices numbered `prefix` followed by 1, 2, ... in `container` on
// `connection` (user 7).
std::vector<Variant> registrationArguments(const Variant& connection, int rows,
                                           const std::string& container,
                                           const std::string& prefix = "NF-");

// The EDI take-over's selection arrays, each with the column of the EDI listing
// (OUTmtzNota_EDI) a front end fills it from.
const std::vector<std::pair<std::string, int>>& ediTakeOverColumns();

}  // namespace nfpa::sample
