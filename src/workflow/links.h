// The links of a recipient's transport document to the shipment request or to the
// fractional scheduling it belongs to: one per newly stored invoice, never altered.
#pragma once

#include "db/context.h"
#include "platform/variant.h"

namespace nfpa::mNFPA {

// Links the document to the request; the link's id comes back in `linkId` when it is above 0.
// The document comes first in this procedure.
[[nodiscard]] bool mInclui_Solicit_Docto_Transp_PA(const Context& ctx, const Variant& documentId,
                                                   const Variant& requestId, Variant& linkId,
                                                   Variant& msg);

// Links the document to the scheduling; the link's id comes back in `linkId` when it is not 0
// (below 0 included; a null does not count). The scheduling comes first in this procedure.
[[nodiscard]] bool mInclui_Agend_Docto_Transp(const Context& ctx, const Variant& schedulingId,
                                              const Variant& documentId, Variant& linkId,
                                              Variant& msg);

}  // namespace nfpa::mNFPA
