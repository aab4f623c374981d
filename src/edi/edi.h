// EDI invoices: a shipper's invoices received by EDI, listed for selection once the container
// of the shipment being prepared is checked (and stored or found), then taken over into a
// shipment request or a scheduling, invoice by invoice.
#pragma once

#include "db/context.h"
#include "platform/variant.h"

namespace nfpa::mNFPA {

// ---- The per-invoice procedures ----------------------------------------------------------------

// The recipient transport document of one EDI invoice. The two state registrations are the
// caller's variables: every blank is removed from them before they are sent.
struct EdiDocument {
  const Variant& recipientAddressId;
  Variant& recipientStateRegistration;
  const Variant& shipperAddressId;
  Variant& shipperStateRegistration;
  const Variant& bookingId;
  const Variant& redispatchFlag;
  const Variant& consigneeId;
  const Variant& consigneeAddressId;
};

// A new recipient transport document for one EDI invoice; its id comes back in `documentId`
// when not 0.
[[nodiscard]] bool mInclui_NF_PA_EDI(const Context& ctx, EdiDocument& document, Variant& documentId,
                                     Variant& msg);

// The EDI data of one invoice, into the caller's variables: written only when it is found, the
// insured value as "#0.00".
struct EdiData {
  Variant& productTypeId;
  Variant& productType;  // description
  Variant& series;
  Variant& subSeries;
  Variant& insuredValue;
};
[[nodiscard]] bool mConsulta_Nota_Fiscal_PA_EDI(const Context& ctx, const Variant& ediInvoiceId,
                                                EdiData& data, const Variant& bookingId,
                                                Variant& msg);

// A taken-over invoice under its new transport document, completed with the user's quantities
// and the EDI data.
struct EdiInvoice {
  const Variant& ediInvoiceId;
  const Variant& documentId;
  const Variant& number;
  const Variant& packages;
  const Variant& grossWeight;
  const Variant& series;
  const Variant& subSeries;
  const Variant& productTypeId;
  const Variant& insuredValue;
  const Variant& declaredValue;
  const Variant& volume;
  const Variant& productType;
  const Variant& bookingId;
};

// What the takeover answers, into the caller's variables: the document the invoice was split
// from and the invoice split from it.
struct EdiSplit {
  Variant& parentDocumentId;
  Variant& childInvoiceId;
};

[[nodiscard]] bool mAltera_Nota_Fiscal_PA_EDI(const Context& ctx, const EdiInvoice& invoice,
                                              EdiSplit& split, Variant& msg);

// ---- The query ---------------------------------------------------------------------------------

// The container data of the shipment being prepared, as the query receives them.
struct EdiContainer {
  Variant& requestId;
  Variant& schedulingId;
  Variant& serviceOrderId;
  Variant& bookingId;
  Variant& voyageId;
  Variant& containerNumber;
  Variant& containerTypeId;
  Variant& tare;
  Variant& seal1;
  Variant& seal2;
  Variant& seal3;
};

// Checks the container data and stores or finds the container (its id in `containerId`).
[[nodiscard]] bool mConsiste_Consulta_NF_PA_EDI(const Context& ctx, EdiContainer& c,
                                                Variant& containerId, Variant& msg);

// The shipper's EDI invoices, every row and column of the listing; left as they were when
// there is none.
[[nodiscard]] bool mConsulta_NF_PA_EDI(const Context& ctx, const Variant& shipperId,
                                       const Variant& shipperStateRegistration, Variant& invoices,
                                       Variant& msg);

[[nodiscard]] bool queryEdiInvoices(const Context& ctx, const Variant& shipperId,
                                    const Variant& shipperStateRegistration,
                                    EdiContainer& container, Variant& containerId,
                                    Variant& invoices, Variant& msg);

// ---- The registration --------------------------------------------------------------------------

// The selection: ten one-dimensional arrays read in parallel over the bounds of `selected`. The
// state registrations of the rows taken over come back without blanks.
struct EdiSelection {
  Variant& selected;  // "S" exactly for a selected row
  Variant& recipientIds;
  Variant& recipientAddressIds;
  Variant& recipientStateRegistrations;
  Variant& ediInvoiceIds;
  Variant& numbers;
  Variant& declaredValues;
  Variant& grossWeights;
  Variant& packages;
  Variant& volumes;
};

// The registration's other inputs.
struct EdiRegistration {
  Variant& requestId;  // a new request's id is written here
  Variant& schedulingId;
  Variant& bookingId;
  Variant& redispatchFlag;
  Variant& consigneeId;
  Variant& consigneeAddressId;
  Variant& shipperStateRegistration;
  Variant& shipperAddressId;
  Variant& serviceOrderId;
  Variant& voyageId;
  Variant& containerId;
  Variant& tare;
  Variant& seal1;
  Variant& seal2;
  Variant& seal3;
};

// Whether the selection may go into the container: the recipients and the invoice numbers of
// the selected rows, checked by the database.
[[nodiscard]] bool mConsiste_NF_PA_EDI(const Context& ctx, const EdiRegistration& reg,
                                       const EdiSelection& selection, Variant& msg);
[[nodiscard]] bool mVerifica_QTDE_Dest_Container_EDI(const Context& ctx, const Variant& requestId,
                                                     const Variant& bookingId,
                                                     const EdiSelection& selection, Variant& msg);
[[nodiscard]] bool mVerifica_Nota_Container_EDI(const Context& ctx, const Variant& requestId,
                                                const EdiSelection& selection, Variant& msg);

[[nodiscard]] bool registerEdiInvoices(const Context& ctx, EdiRegistration& reg,
                                       EdiSelection& selection, Variant& msg);

}  // namespace nfpa::mNFPA
