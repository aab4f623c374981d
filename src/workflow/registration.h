// A whole registration saved in one call: cleaned, checked, then the container, the shipment
// request, every invoice row with its items and vehicles, the links, the values, the consignee
// and the status, stopping at the first routine that fails.
//
// The routines write as they go; the method's unit of work (db/unit_of_work.h) takes all of it
// back when one fails. The new ids written back into the caller's request id and matrix
// (columns 0 and 10, and column 0 of the item and vehicle matrices in columns 12 and 13) turn a
// repeated call with what came back into an update of what is already stored.
#pragma once

#include "db/context.h"
#include "db/trap.h"
#include "platform/variant.h"
#include "validation/registration.h"

namespace nfpa::mNFPA {

// The body of the registration method, under its frame: `trap.step` tells how far it got.
[[nodiscard]] bool saveRegistration(const Context& ctx, Registration& reg, Variant& msg,
                                    Trap& trap);

// A row of the invoice matrix that the registration stores (or keeps): a number, kind of
// goods, NCM or weight given, or a series, volume, value, insured value or package count above
// 0 or not a number at all (filledInRowTest, as the validation's filled row asks it). It differs
// from the validation's filled row in the series, NCM and weight: a row holding only a 0 there is
// stored unchecked, and one holding only a series of 0 is not.
bool invoiceRowOccupied(const SafeArray& invoices, std::int32_t row);

}  // namespace nfpa::mNFPA
