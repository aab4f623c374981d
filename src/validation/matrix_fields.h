// The fields of a matrix row, each checked by the field validator its column's layout names
// (db/matrices.h), with the limits and the message label the layout gives. The registration's
// check and the item saves reach a row's fields through here only, so that a column's label
// and limits are written once.
#pragma once

#include <cstdint>

#include "db/matrices.h"
#include "platform/variant.h"

namespace nfpa {

// Element (column, row) of `m` through its column's validator and limits, cleaned in place,
// and named in a message by the column's label, the row's line number (index + 1) and the
// layout's label tail ("Marca - Linha2", "Nota Fiscal - Linha 3 ");
// `required` as the validators take it ("N": may be empty). False with the validator's
// message. The column must be one the layout labels.
[[nodiscard]] bool checkField(const matrix::Layout& layout, std::int32_t column, SafeArray& m,
                              std::int32_t row, const Variant& required, const Variant& user,
                              Variant& msg);

// One row of a vehicle item matrix: its mark, counter-mark and chassis, each required, in that
// order. Which rows are checked (the filled ones) is the caller's test.
[[nodiscard]] bool checkVehicleRow(SafeArray& vehicles, std::int32_t row, const Variant& user,
                                   Variant& msg);

}  // namespace nfpa
