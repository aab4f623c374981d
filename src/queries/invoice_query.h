// Reading a registration back: the routines behind gConsulta_NF_PA, from the request's head to
// the invoice matrix of one shipper/recipient pair with its items and vehicles.
#pragma once

#include "db/context.h"
#include "db/pair_ids.h"
#include "platform/variant.h"

namespace nfpa::mNFPA {

// The request's service order, booking, voyage and container; fails with a message of its own
// (not logged) when the request is unknown.
struct RequestData {
  Variant& serviceOrderId;
  Variant& serviceOrderNumber;
  Variant& bookingId;
  Variant& bookingNumber;
  Variant& voyageId;
  Variant& voyageDescription;
  Variant& containerId;
  Variant& containerNumber;
  Variant& containerType;
  Variant& tare;
  Variant& seal1;
  Variant& seal2;
  Variant& seal3;
  Variant& vehicleFlag;
};
[[nodiscard]] bool mConsulta_SEC_PA(const Context& ctx, const Variant& requestId,
                                    const Variant& schedulingId, RequestData& out, Variant& msg);

// An out-value a caller may leave out (the consignee has no state registration).
class OptionalOut {
 public:
  OptionalOut() = default;
  OptionalOut(Variant& v) : v_(&v) {}  // NOLINT: an out-value converts implicitly

  explicit operator bool() const { return v_ != nullptr; }
  Variant& operator*() const { return *v_; }

 private:
  Variant* v_ = nullptr;
};

// One party as the pair query gives it: ids, state registration, name, type, tax number,
// address and municipality.
struct PartyData {
  Variant& id;
  Variant& addressId;
  OptionalOut stateRegistration;  // the consignee has none
  Variant& name;
  Variant& type;
  Variant& cpfCnpj;
  Variant& address;
  Variant& municipality;
};
// What the pair query answers: the re-dispatch flag and the three parties.
struct RequestParties {
  Variant& redispatchFlag;
  PartyData consignee;
  PartyData shipper;
  PartyData recipient;
};
// The consignee, shipper and recipient of the request. The ids passed in are filters and are
// overwritten with the values read.
[[nodiscard]] bool mConsulta_Emb_Dest_PA(const Context& ctx, const Variant& requestId,
                                         const Variant& schedulingId, const Variant& queryFlag,
                                         RequestParties& out, Variant& msg);

// Whether EDI invoices exist for the shipper.
[[nodiscard]] bool mConsulta_Flag_NF_EDI_PA(const Context& ctx, const Variant& shipperId,
                                            const Variant& shipperStateRegistration,
                                            Variant& ediFlag, Variant& msg);

// The invoice matrix of the shipper/recipient pair, with every stored invoice's items in
// column 12 and vehicle items in column 13.
[[nodiscard]] bool mConsulta_NF_Emb_Dest_PA(const Context& ctx, const Variant& requestId,
                                            const Variant& schedulingId, const PairIds& pair,
                                            Variant& invoices, Variant& msg);

[[nodiscard]] bool mConsulta_Item_NF_PA(const Context& ctx, const Variant& invoiceId,
                                        Variant& items, Variant& msg);
[[nodiscard]] bool mConsulta_Item_NF_Veic_PA(const Context& ctx, const Variant& invoiceId,
                                             Variant& vehicles, Variant& msg);

// False, with the procedure's message, when a CTAC was already issued for the request.
[[nodiscard]] bool mVerifica_CTAC_Emitido(const Context& ctx, const Variant& bookingId,
                                          const Variant& containerId, const Variant& requestId,
                                          Variant& msg);

}  // namespace nfpa::mNFPA
