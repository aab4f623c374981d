// The vehicle items of one registered invoice: the vehicles shipped as cargo under it.
//
// Vehicle item matrix (column, row), as db/matrices.h lays it out: 0 item id, 1 mark,
// 2 counter-mark, 3 chassis. Saving walks the rows as the goods items' does (items/rows.h).
#pragma once

#include "db/context.h"
#include "items/row_ids.h"
#include "platform/variant.h"

namespace nfpa::mNFPA {

// The whole matrix checked: an array with at least one filled row, and the mark, counter-mark
// and chassis of every filled row, cleaned in place.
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

// Validates the matrix, then, for an invoice id above 0, saves every row.
[[nodiscard]] bool saveVehicles(const Context& ctx, Variant& vehicles, const Variant& invoiceId,
                                Variant& msg);

// Writes the rows without checking them, as writeItems does.
[[nodiscard]] bool writeVehicles(const Context& ctx, SafeArray& vehicles, const Variant& invoiceId,
                                 RowIds ids, Variant& msg);

}  // namespace nfpa::mNFPA
