// The shipper/recipient pairs registered on the invoices of one request.
#pragma once

#include "db/context.h"
#include "platform/variant.h"

namespace nfpa::mNFPA {

// The shipper/recipient pairs of a request as a (column, row) array.
[[nodiscard]] bool mConsulta_Lista_Emb_Dest_PA(const Context& ctx, const Variant& requestId,
                                               const Variant& schedulingId, Variant& pairs,
                                               Variant& msg);

}  // namespace nfpa::mNFPA
