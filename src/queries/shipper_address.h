// The shipper of a booking, so that a front end can fill an invoice form in advance.
#pragma once

#include "db/context.h"
#include "platform/variant.h"

namespace nfpa::mNFPA {

// The shipper registered for a booking as the query answers it, into the caller's variables.
struct ShipperAddress {
  Variant& addressId;
  Variant& personId;
  Variant& name;
  Variant& personType;  // "PF" a natural person; it chooses the next two columns
  Variant& cpfCnpj;     // a natural person's CPF, a legal person's CNPJ
  Variant& ieRg;        // a natural person's RG, a legal person's state registration
  Variant& address;
  Variant& municipality;
  Variant& state;
  Variant& ediCount;  // how many EDI invoices the shipper has
};

// The shipper registered for a booking, with its address and EDI invoice count.
[[nodiscard]] bool mConsulta_End_Pessoa_CTNR_Emb(const Context& ctx, const Variant& bookingId,
                                                 ShipperAddress& out, Variant& msg);

}  // namespace nfpa::mNFPA
