// Test support: matrices built from rows, as a front end fills them. Needs no test framework,
// so the load tool shares it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/variant.h"

namespace nfpa::test {

// A matrix of `columns` columns (from 0) holding `rows`, the first of them at index `firstRow`.
// Value k of a row goes to column k, or to column at[k] when `at` is given (a matrix of which a
// test fills a few columns); the columns a row does not fill stay empty.
SafeArray matrixOf(std::int32_t columns, const std::vector<std::vector<Variant>>& rows,
                   std::int32_t firstRow = 0, const std::vector<std::int32_t>& at = {});

}  // namespace nfpa::test
