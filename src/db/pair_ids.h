// One shipper/recipient pair as the procedures that look a pair up receive it: each party's
// id, address id and state registration. The invoice query reads the pair's invoices by it,
// and the container checks ask whether the container takes it.
#pragma once

#include "platform/variant.h"

namespace nfpa {

struct PairIds {
  const Variant& shipperId;
  const Variant& shipperAddressId;
  const Variant& shipperStateRegistration;
  const Variant& recipientId;
  const Variant& recipientAddressId;
  const Variant& recipientStateRegistration;
};

}  // namespace nfpa
