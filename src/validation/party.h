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

// The party's fields, checked in order and cleaned in place; false with the first failing
// check's message.
[[nodiscard]] bool mConsiste_Pessoa_Endereco_Pessoa(const Context& ctx, NewParty& party,
                                                    Variant& msg);

// What registering a party answers, into the caller's variables: the new ids, and the state
// registration as the database stored it.
struct RegisteredParty {
  Variant& personId;
  Variant& addressId;
  Variant& stateRegistration;
};

// Registers the party with its address; only reads `party`.
[[nodiscard]] bool mInclui_Pessoa_Endereco_Pessoa(const Context& ctx, const NewParty& party,
                                                  RegisteredParty& out, Variant& msg);

}  // namespace nfpa::mNFPA
