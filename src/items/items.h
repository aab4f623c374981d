// The goods items of one registered invoice.
//
// Item matrix (column, row), as db/matrices.h lays it out: 0 item id (empty or 0: not stored
// yet), 1 item text, 2 NCM code as typed, 3 unit, 4 quantity, 5 id of the NCM code the front
// end resolved from column 2. Rows run over the bounds of the second dimension, whatever they
// are; messages name a row by its index plus one.
//
// Saving walks the rows (items/rows.h): a filled row is altered when stored and inserted when
// not (its new id goes into column 0), an emptied stored row is deleted. A failure at one row
// stops the walk; the method's unit of work takes back the rows written before it.
#pragma once

#include "db/context.h"
#include "items/row_ids.h"
#include "platform/variant.h"

namespace nfpa::mNFPA {

// The whole matrix checked against the booking's proposal (its NCM flag); columns 1 to 4 of
// every filled row are cleaned in place.
[[nodiscard]] bool mConsiste_Item_NF_PA(const Context& ctx, const Variant& bookingId,
                                        Variant& items, Variant& msg);

// One goods item's fields as insert and alter send them: as they stand in the matrix.
struct ItemFields {
  const Variant& text;
  const Variant& ncmId;
  const Variant& unit;
  const Variant& quantity;
};

// One row's procedures. Insert writes the new id into `itemId`.
[[nodiscard]] bool mInclui_Item_NF_PA(const Context& ctx, const Variant& invoiceId,
                                      const ItemFields& item, Variant& itemId, Variant& msg);
[[nodiscard]] bool mAltera_Item_NF_PA(const Context& ctx, const Variant& itemId,
                                      const ItemFields& item, Variant& msg);
[[nodiscard]] bool mExclui_Item_NF_PA(const Context& ctx, const Variant& itemId, Variant& msg);

// Validates the matrix, then, for an invoice id above 0, saves every row.
[[nodiscard]] bool saveItems(const Context& ctx, const Variant& bookingId, Variant& items,
                             const Variant& invoiceId, Variant& msg);

// Writes the rows without checking them: alters the stored filled rows, inserts the new
// filled ones (their ids go into column 0) and deletes the emptied stored ones.
[[nodiscard]] bool writeItems(const Context& ctx, SafeArray& items, const Variant& invoiceId,
                              RowIds ids, Variant& msg);

}  // namespace nfpa::mNFPA
