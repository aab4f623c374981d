// Row tests of the invoice matrix (column, row), and the check for an invoice number entered
// twice. Rows run over the bounds of the second dimension, whatever they are; messages name a
// row by its index plus one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/variant.h"

namespace nfpa::mNFPA {

// Filled: a number, series or kind of goods (columns 1 to 3), or an NCM, weight, volume,
// value, insured value or package count above 0 or not a number at all (columns 4 to 9:
// filledInRowTest, which the save's own row test asks too).
bool invoiceRowFilled(const SafeArray& invoices, std::int32_t row);

// Stored: an invoice id (column 0) above 0. An id that is not a number is a type mismatch
// (positiveNumber): no field validator covers the column, and guessing would either delete
// a stored invoice or store it twice.
bool invoiceRowStored(const SafeArray& invoices, std::int32_t row);

// The message for the first pair of rows i < j (in row order: the smallest i, then the
// smallest j) whose invoice numbers (column 1), trimmed, are equal, where row i's number is
// not the empty text; none when every number is unique. Filled or not, every row takes part.
// One pass with a hash of the trimmed numbers: the pairwise comparison this replaces made
// 50 million comparisons for 10,000 rows.
std::optional<std::string> repeatedInvoiceNumber(const SafeArray& invoices);

}  // namespace nfpa::mNFPA
