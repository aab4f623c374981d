// What the commercial proposal behind a booking asks of a registration: its flags, whether a
// recipient may be used with it, and how it charges.
#pragma once

#include "db/context.h"
#include "platform/variant.h"

namespace nfpa::mNFPA {

// The proposal's flags, into the caller's variables.
struct ProposalData {
  Variant& ownContainer;  // flag_container_proprio: "S" exempts the container number
  Variant& modal;         // TAB_TIPO_MODAL_TRANSPORTE_ID: 2 or 3 makes the service order due
  Variant& type;          // tipo_proposta_id: 95 frees the invoice number; 94 and "" charge
  Variant& vehicleFlag;   // flag_veic: "S" asks for vehicles on every invoice
  Variant& ncmFlag;       // flag_ncm: "N" makes the NCM optional
  Variant& family;        // familia_produto_id: 44 frees the invoice number
};

// The same flags held by value, for a caller that keeps them only while it checks.
struct ProposalFlags {
  Variant ownContainer, modal, type, vehicleFlag, ncmFlag, family;
  ProposalData view() {
    return {.ownContainer = ownContainer,
            .modal = modal,
            .type = type,
            .vehicleFlag = vehicleFlag,
            .ncmFlag = ncmFlag,
            .family = family};
  }
};

// The flags of the booking's proposal; no proposal leaves them as the caller had them.
[[nodiscard]] bool mConsulta_Proposta(const Context& ctx, const Variant& bookingId,
                                      ProposalData& out, Variant& msg);

// False, with the procedure's message, when the recipient is not on the proposal's list.
[[nodiscard]] bool mVerifica_Lista_Dest_Proposta(const Context& ctx, const Variant& bookingId,
                                                 const Variant& recipientId,
                                                 const Variant& recipientAddressId, Variant& msg);

// Whether the volume of the invoices must be verified ("S"/"N" in `volumeCheck`), as the
// proposal charges. Runs on a connection of its own, opened from the caller's connection
// string and released at the end.
[[nodiscard]] bool mConsiste_Volume_Tipo_Proposta(const Context& ctx, const Variant& bookingId,
                                                  const Variant& schedulingId, Variant& volumeCheck,
                                                  Variant& msg);

}  // namespace nfpa::mNFPA
