// Deleting recipient invoices from a registration (a shipment request or a scheduling): those
// listed by their transport documents, or all of them. What goes with an invoice is the
// database's business.
#pragma once

#include <string>

#include "db/context.h"
#include "platform/variant.h"

namespace nfpa::mNFPA {

// The transport document ids of the matrix's stored rows (column 10 trimmed, numeric value
// above 0), in row order, each written as a whole number and separated by "," without blanks.
// Every row is read before the list is used, so a bad id stops the deletion before anything
// is deleted: a text that is not a number is a type mismatch (error 13), and an id above 0
// that is not a whole number (1,3 would read as the two documents 1 and 3) is error 5; both
// raise, for the method's trap to report (docs/differences.md).
std::string storedDocumentList(const SafeArray& invoices);

// Deletes the listed documents' invoices. The list travels as one quoted text.
[[nodiscard]] bool mExclui_NF_DEST_PA(const Context& ctx, const Variant& documentList,
                                      const Variant& requestId, const Variant& schedulingId,
                                      Variant& msg);

// Deletes every invoice of the request (sent as a quoted text) or scheduling; a refusal shows
// the procedure's own message.
[[nodiscard]] bool mExclui_NF_Todas_PA(const Context& ctx, const Variant& requestId,
                                       const Variant& schedulingId, Variant& msg);

// The two methods' bodies, under their frames.
[[nodiscard]] bool deleteListedInvoices(const Context& ctx, const Variant& requestId,
                                        const Variant& schedulingId, const Variant& invoices,
                                        Variant& msg);
[[nodiscard]] bool deleteAllInvoices(const Context& ctx, const Variant& requestId,
                                     const Variant& schedulingId, Variant& msg);

}  // namespace nfpa::mNFPA
