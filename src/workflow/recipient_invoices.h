// The recipient's side of a registration. Each invoice lives in two records: the recipient's
// transport document (column 10 of the invoice matrix), which carries the pair's addresses
// and state registrations, the booking, the re-dispatch with its consignee and the ports of a
// fractional scheduling; and the invoice itself (column 0). These routines insert and alter
// both, delete an invoice, have the document's totals recomputed, and, once per registration,
// refresh the consignee and the invoice status of the whole request or scheduling.
//
// All of them are writing procedures whose failures are logged; the user sees the routine's
// failure text.
#pragma once

#include <cstdint>

#include "db/context.h"
#include "platform/variant.h"

namespace nfpa::mNFPA {

// The parts of the recipient's transport document that insert and alter send alike.
struct RecipientDocument {
  const Variant& recipientAddressId;
  const Variant& shipperAddressId;
  const Variant& bookingId;
  const Variant& redispatchFlag;
  const Variant& consigneeId;
  const Variant& consigneeAddressId;
  const Variant& originPort;
  const Variant& destinationPort;
};

// A new transport document; its id comes back in `documentId` (left as it was when the
// procedure answers 0 or none). The state registrations are sent as they are.
[[nodiscard]] bool mInclui_NF_Dest_PA(const Context& ctx, const RecipientDocument& doc,
                                      const Variant& recipientStateRegistration,
                                      const Variant& shipperStateRegistration, Variant& documentId,
                                      Variant& msg);

// Alters a transport document. Every blank is first removed from the two state registrations,
// in the caller's values, which are sent so.
[[nodiscard]] bool mAltera_NF_Dest_PA(const Context& ctx, const Variant& documentId,
                                      const RecipientDocument& doc,
                                      Variant& recipientStateRegistration,
                                      Variant& shipperStateRegistration, Variant& msg);

// An invoice's own fields as insert and alter send them (decimals with a comma or a point).
struct InvoiceFields {
  const Variant& number;
  const Variant& packages;
  const Variant& weight;
  const Variant& series;
  const Variant& extraText;    // the EDI sub-series; empty from a registration
  const Variant& extraNumber;  // the EDI product type; empty from a registration
  const Variant& insuredValue;
  const Variant& goodsValue;
  const Variant& volume;
  const Variant& kindOfGoods;
  const Variant& proposalType;
  const Variant& bookingId;
};

// A new invoice under the document; its id comes back in `invoiceId` when the procedure
// answers one other than 0 (a null does not count).
[[nodiscard]] bool mInclui_Nota_Fiscal_PA(const Context& ctx, const Variant& documentId,
                                          const InvoiceFields& invoice, Variant& invoiceId,
                                          Variant& msg);

// What altering an invoice answers, into the caller's variables: the document it was split
// from and the invoice split from it, as whole numbers (0 when none).
struct InvoiceSplit {
  std::int32_t& parentDocumentId;
  std::int32_t& childInvoiceId;
};

// Alters an invoice; the split it answers comes back in `split`.
[[nodiscard]] bool mAltera_Nota_Fiscal_PA(const Context& ctx, const Variant& invoiceId,
                                          const Variant& documentId, const InvoiceFields& invoice,
                                          InvoiceSplit& split, Variant& msg);

[[nodiscard]] bool mExclui_Nota_Fiscal_PA(const Context& ctx, const Variant& invoiceId,
                                          Variant& msg);

// Has the database recompute the document's totals from its invoices.
[[nodiscard]] bool mAltera_Valores_NF_Dest_PA(const Context& ctx, const Variant& documentId,
                                              Variant& msg);

// The re-dispatch and consignee of the request (or scheduling) and of its documents.
[[nodiscard]] bool mAtualiza_Consignatario_PA(const Context& ctx, const Variant& requestId,
                                              const Variant& consigneeId,
                                              const Variant& consigneeAddressId,
                                              const Variant& redispatchFlag,
                                              const Variant& schedulingId, Variant& msg);

// The invoice status of the request (or scheduling) and of its invoices.
[[nodiscard]] bool mAtualiza_Status_NF_PA(const Context& ctx, const Variant& requestId,
                                          const Variant& schedulingId, Variant& msg);

}  // namespace nfpa::mNFPA
