// Query services: the read-only routines of the module behind the query methods.
#pragma once

#include "db/context.h"
#include "platform/variant.h"

namespace nfpa::mNFPA {

// The shipper registered for a booking, with its address and EDI invoice count.
bool mConsulta_End_Pessoa_CTNR_Emb(const Context& ctx, const Variant& bookingId,
                                   Variant& addressId, Variant& personId, Variant& name,
                                   Variant& personType, Variant& cpfCnpj, Variant& ieRg,
                                   Variant& address, Variant& municipality, Variant& state,
                                   Variant& ediCount, Variant& msg);

// The shipper/recipient pairs of a request as a (column, row) array.
bool mConsulta_Lista_Emb_Dest_PA(const Context& ctx, const Variant& requestId,
                                 const Variant& schedulingId, Variant& pairs, Variant& msg);

}  // namespace nfpa::mNFPA
