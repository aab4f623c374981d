// Test support: matrices built from rows, as a front end fills them. Needs no test framework,
// so the load tool shares it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/variant.h"

namespace nfpa::testing {

// A matrix of `columns` columns (from 0) holding `rows`, the first of them at index `firstRow`;
// a row shorter than `columns` leaves the rest of its columns empty.
SafeArray matrixOf(std::int32_t columns, const std::vector<std::vector<Variant>>& rows,
                   std::int32_t firstRow = 0);

}  // namespace nfpa::testing
