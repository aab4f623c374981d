// The whole registration checked before any of its invoices is stored: the header (request or
// scheduling, booking and proposal, service order, voyage, container, tare, seals,
// re-dispatch), the shipper and the recipient (registering either when it is new), and every
// filled row of the invoice matrix, then what the container already carries. A new party is
// the one thing the check writes; it does so inside the call's unit of work
// (db/unit_of_work.h), which takes it back when a later rule fails.
#pragma once

#include "db/context.h"
#include "platform/variant.h"

namespace nfpa::mNFPA {

// A shipper or a recipient as the registration's caller passes it: the party on record (its
// id, address id and state registration), or, with isNew "S", the data of a party to register.
struct RegistrationParty {
  Variant& id;
  Variant& addressId;
  Variant& stateRegistration;
  Variant& isNew;  // "S": not yet on record; "N" once registered
  Variant& name;
  Variant& type;  // "PF" or "PJ"
  Variant& cpfCnpj;
  Variant& address;
  Variant& municipalityId;
};

// The caller's own variables, in the order of the registration method's parameters; every
// check may clean them in place, and registering a new party writes its ids back.
struct Registration {
  Variant& requestId;  // container shipment request; empty or 0 for a new one
  Variant& schedulingId;
  Variant& serviceOrderId;
  Variant& bookingId;
  Variant& voyageId;
  Variant& containerNumber;
  Variant& containerTypeId;  // accepted, not examined
  Variant& tare;
  Variant& seal1;
  Variant& seal2;
  Variant& seal3;
  Variant& redispatchFlag;
  Variant& consigneeId;
  Variant& consigneeAddressId;
  RegistrationParty shipper;
  RegistrationParty recipient;
  Variant& invoices;  // the invoice matrix (column, row); see db/matrices.h
};

// Every rule in its fixed order, stopping at the first that fails with exactly one message in
// `msg`. `proposalType` receives the type of the booking's proposal (left as it was when the
// booking has none). A new shipper or recipient is registered as soon as its rule passes, and
// its flag then reads "N" with its ids filled in; when a later rule fails, the method's unit of
// work takes the registration back and the method gives the caller its parameters as sent.
[[nodiscard]] bool mConsiste_NF_PA(const Context& ctx, Registration& reg, Variant& proposalType,
                                   Variant& msg);

}  // namespace nfpa::mNFPA
