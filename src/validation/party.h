// A shipper or recipient that is not yet on record: its fields checked before it is
// registered, and its registration.
#pragma once

#include "db/context.h"
#include "platform/variant.h"

namespace nfpa::mNFPA {

// A new party's fields as the caller passes them; the checks clean them in place.
struct NewParty {
  Variant& stateRegistration;
  Variant& name;
  Variant& type;  // "PF" a natural person, anything else a legal person
  Variant& cpfCnpj;
  Variant& address;
  Variant& municipalityId;
};

// The party's fields, checked in order; false with the first failing check's message.
[[nodiscard]] bool mConsiste_Pessoa_Endereco_Pessoa(const Context& ctx, const NewParty& party,
                                                    Variant& msg);

// Registers the party with its address; the new ids and the state registration as the
// database stored it come back in the three out-values.
[[nodiscard]] bool mInclui_Pessoa_Endereco_Pessoa(const Context& ctx, const NewParty& party,
                                                  Variant& personId, Variant& addressId,
                                                  Variant& stateRegistrationOut, Variant& msg);

}  // namespace nfpa::mNFPA
