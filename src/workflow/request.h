// The head of a registration: the container (not taken by another request, saved), the
// shipment request with its seals and tare, the ports of a fractional scheduling, and the
// confirmation of invoices whose value of the goods and insured value differ.
#pragma once

#include "db/context.h"
#include "platform/variant.h"

namespace nfpa::mNFPA {

// False, with the procedure's message, when the container is on another request of the
// voyage. The fifth value is sent as a number (every caller passes the empty text: null).
[[nodiscard]] bool mConsiste_Dupl_Solicit(const Context& ctx, const Variant& voyageId,
                                          const Variant& containerNumber,
                                          const Variant& containerTypeId, const Variant& requestId,
                                          const Variant& fifthValue, Variant& msg);

// False, with the procedure's message, when booking, container and request disagree.
[[nodiscard]] bool mConsiste_Booking_Container(const Context& ctx, const Variant& bookingId,
                                               const Variant& containerId, const Variant& requestId,
                                               const Variant& serviceOrderId, Variant& msg);

// Finds the container by its number or registers it; its id comes back in `containerId`.
[[nodiscard]] bool mGrava_Container(const Context& ctx, const Variant& containerTypeId,
                                    const Variant& containerNumber, const Variant& tare,
                                    Variant& containerId, Variant& msg);

// The container of a shipment request as inserting and altering the request send it.
struct RequestContainer {
  const Variant& containerId;
  const Variant& tare;
  const Variant& seal1;
  const Variant& seal2;
  const Variant& seal3;
};

// What a new shipment request is made of.
struct NewRequest {
  const Variant& bookingId;
  const Variant& serviceOrderId;
  const Variant& voyageId;
  RequestContainer container;
};

// A new shipment request; its id comes back in `requestId` (left as it was when the
// procedure answers none).
[[nodiscard]] bool mInclui_SEC_NF_PA(const Context& ctx, const NewRequest& request,
                                     Variant& requestId, Variant& msg);

// The container, seals and tare of a stored request.
[[nodiscard]] bool mAltera_SEC_NF_PA(const Context& ctx, const Variant& requestId,
                                     const RequestContainer& container, Variant& msg);

// The ports of a fractional scheduling, into the caller's variables.
struct SchedulingPorts {
  Variant& origin;
  Variant& destination;
};

// The origin and destination ports of a fractional scheduling for the recipient's address;
// left as they were when the procedure answers no row.
[[nodiscard]] bool mConsulta_Portos_Fracionada(const Context& ctx, const Variant& schedulingId,
                                               const Variant& recipientAddressId,
                                               SchedulingPorts& ports, Variant& msg);

// Walks every row of the invoice matrix not yet confirmed (column 11 empty or "N"): equal
// values of the goods and insured values, compared as "#0.00", mark the row "S"; the first
// row whose values differ is marked too and answered with the confirmation question, so that
// the same matrix sent again passes it.
[[nodiscard]] bool mConsiste_Valores_NF(const Context& ctx, Variant& invoices, Variant& msg);

}  // namespace nfpa::mNFPA
