// Rules on the head of a registration that the registration's check and the EDI query's
// container check apply alike.
#pragma once

#include "db/context.h"
#include "db/matrices.h"
#include "platform/variant.h"

namespace nfpa::mNFPA::rules {

inline constexpr double kCodeMaximum = 999999999;  // any identifier
using matrix::kAmountMaximum;                      // the tare, as the invoices' weights and values

// The request and the scheduling (optional) and the booking (required): whole numbers up to
// the code maximum. The trap's step, when given, follows the three checks.
[[nodiscard]] bool registrationKeys(const Context& ctx, Variant& requestId, Variant& schedulingId,
                                    Variant& bookingId, Variant& msg);

// The service order: a whole number up to the code maximum, required under transport modal 2
// or 3 (which start at the shipper's door), optional otherwise.
[[nodiscard]] bool serviceOrder(const Context& ctx, const Variant& modal, Variant& serviceOrderId,
                                Variant& msg);

// The container number: unless the container is the shipper's own ("S"), 11 characters once
// trimmed, and a check digit that the check-digit component accepts (it is given the number
// as typed). False with the message of the rule or of the component.
[[nodiscard]] bool containerNumber(const Context& ctx, const Variant& ownContainer, Variant& number,
                                   Variant& msg);

// Whether any seal is given. Lengths as typed: seals of blanks count; a null seal has no length,
// so that no rule on it fires.
bool anySeal(const Variant& seal1, const Variant& seal2, const Variant& seal3);

inline constexpr const char* kNoSeal = "Preecha pelo menos um dos campos do lacre";

}  // namespace nfpa::mNFPA::rules
