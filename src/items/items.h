// The goods items and vehicle items of one registered invoice.
//
// Item matrix (column, row): 0 item id (empty or 0: not stored yet), 1 item text, 2 NCM code
// as typed, 3 unit, 4 quantity, 5 id of the NCM code the front end resolved from column 2.
// Vehicle matrix: 0 item id, 1 mark, 2 counter-mark, 3 chassis. Rows run over the bounds of
// the second dimension, whatever they are; messages name a row by its index plus one.
//
// Saving walks the rows: a filled row is altered when stored and inserted when not (its new
// id goes into column 0), an emptied stored row is deleted. A failure at one row stops the
// walk; the method's unit of work takes back the rows written before it.
#pragma once

#include "db/context.h"
#include "platform/variant.h"

namespace nfpa::mNFPA {

// ---- Goods items ----------------------------------------------------------------------------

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

// Which rows of a matrix are stored already: those whose id (column 0) is above 0, or none
// (the rows of an invoice stored just now, whatever ids they carry).
enum class RowIds { Kept, Ignored };

// Writes the rows without checking them: alters the stored filled rows, inserts the new
// filled ones (their ids go into column 0) and deletes the emptied stored ones.
[[nodiscard]] bool writeItems(const Context& ctx, SafeArray& items, const Variant& invoiceId,
                              RowIds ids, Variant& msg);

// ---- Vehicle items --------------------------------------------------------------------------

[[nodiscard]] bool mConsiste_Item_NF_Veic_PA(const Context& ctx, Variant& vehicles, Variant& msg);

// One vehicle item's fields as insert and alter send them.
struct VehicleFields {
  const Variant& mark;
  const Variant& counterMark;
  const Variant& chassis;
};

[[nodiscard]] bool mInclui_Item_NF_Veic_PA(const Context& ctx, const Variant& invoiceId,
                                           const VehicleFields& vehicle, Variant& itemId,
                                           Variant& msg);
[[nodiscard]] bool mAltera_Item_NF_Veic_PA(const Context& ctx, const Variant& itemId,
                                           const VehicleFields& vehicle, Variant& msg);
[[nodiscard]] bool mExclui_Item_NF_Veic_PA(const Context& ctx, const Variant& itemId, Variant& msg);

[[nodiscard]] bool saveVehicles(const Context& ctx, Variant& vehicles, const Variant& invoiceId,
                                Variant& msg);

[[nodiscard]] bool writeVehicles(const Context& ctx, SafeArray& vehicles, const Variant& invoiceId,
                                 RowIds ids, Variant& msg);

}  // namespace nfpa::mNFPA
