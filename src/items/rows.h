// The one walk over a goods or vehicle matrix that saving shares.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "db/matrices.h"
#include "db/procedure.h"
#include "items/row_ids.h"
#include "platform/variant.h"
#include "validation/values.h"

namespace nfpa::mNFPA {

// The id column, the same in the goods and the vehicle item matrices.
inline constexpr std::int32_t kRowIdColumn = matrix::item::kId;
static_assert(matrix::vehicle::kId == kRowIdColumn);

// The id an insert answers, stored into the row's column 0 when it is not 0; an answer without
// a new id leaves the row as it was.
inline void keepNewId(const Recordset& rs, Variant& itemId) {
  Variant id;
  readNumber(rs, "item_nota_fiscal_id", id);
  if (numNe(id, 0)) itemId = id;
}

// Walks the rows from the lower to the upper bound of the second dimension: a filled row that
// is stored (column 0 above 0) is altered, a filled one that is not is inserted, an emptied
// stored one is deleted, an empty new one is left alone. With RowIds::Ignored (the rows of an
// invoice stored just now) every row counts as new. Stops at the first routine that fails.
// Each action receives the row index.
//
// The ids are read first, every row's, so that one that is not a number (a type mismatch,
// positiveNumber) ends the save before anything is sent.
template <class Filled, class Alter, class Insert, class Delete>
bool saveRows(SafeArray& m, RowIds ids, Filled filled, Alter alter, Insert insert, Delete remove) {
  const std::int32_t first = m.lbound(2), last = m.ubound(2);
  std::vector<bool> stored(static_cast<std::size_t>(std::max(0, last - first + 1)), false);
  if (ids == RowIds::Kept)
    for (std::int32_t r = first; r <= last; ++r)
      stored[static_cast<std::size_t>(r - first)] = positiveNumber(m(kRowIdColumn, r));
  for (std::int32_t r = first; r <= last; ++r) {
    // The values sent are the matrix's own, untrimmed; trimming only decides what to do.
    const bool isFilled = filled(m, r);
    const bool isStored = stored[static_cast<std::size_t>(r - first)];
    bool ok = true;
    if (isFilled && isStored)
      ok = alter(r);
    else if (isFilled)
      ok = insert(r);
    else if (isStored)
      ok = remove(r);
    if (!ok) return false;
  }
  return true;
}

}  // namespace nfpa::mNFPA
