// What the container already carries: whether one more shipper/recipient pair fits it, and
// whether the submission's invoices are already present elsewhere. The stored procedures
// decide; a refusal reaches the user as the procedure's own message.
#pragma once

#include <cstdint>
#include <string>

#include "db/context.h"
#include "db/pair_ids.h"
#include "platform/variant.h"

namespace nfpa::mNFPA {

// False, with the procedure's message, when the container or booking takes no further pair.
[[nodiscard]] bool mVerifica_QTDE_Dest_Container(const Context& ctx, const Variant& requestId,
                                                 const Variant& bookingId, const PairIds& pair,
                                                 const Variant& storedInvoicesFlag, Variant& msg);

// False, with the procedure's message, when an invoice of the matrix is already registered
// elsewhere. The procedure receives the invoice numbers (column 1) and the ids of the stored
// invoices (column 0) as two comma-separated lists.
[[nodiscard]] bool mVerifica_Nota_Container(const Context& ctx, const Variant& requestId,
                                            const PairIds& pair, const Variant& invoices,
                                            Variant& msg);

// The container check-digit component's verdict on a container number: a new instance is
// created by its class identifier, gConsiste_Digito_Container is called by name with the
// user, the dialect, the connection, the number and the message, and the instance is
// released. Greater than 0 means refused, with the component's message in `msg`. A component
// that cannot be created or called raises, for the caller's trap.
std::int16_t containerCheckDigit(const Context& ctx, Variant& containerNumber, Variant& msg);

// The two lists: every invoice number trimmed, and the trimmed id of every row that has both
// an id and a number; no blanks, no final comma.
struct InvoiceLists {
  std::string numbers;
  std::string ids;
};
InvoiceLists invoiceLists(const SafeArray& invoices);

}  // namespace nfpa::mNFPA
