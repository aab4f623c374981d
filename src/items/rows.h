// The one walk over a goods or vehicle matrix that saving shares.
#pragma once

#include <cstdint>

#include "db/procedure.h"
#include "items/items.h"
#include "platform/variant.h"
#include "validation/values.h"

namespace nfpa::mNFPA {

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
template <class Filled, class Alter, class Insert, class Delete>
bool saveRows(SafeArray& m, RowIds ids, Filled filled, Alter alter, Insert insert, Delete remove) {
  for (std::int32_t r = m.lbound(2); r <= m.ubound(2); ++r) {
    // The values sent are the matrix's own, untrimmed; trimming only decides what to do.
    const bool isFilled = filled(m, r);
    const bool isStored = ids == RowIds::Kept && positiveInRowTest(m(0, r));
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
