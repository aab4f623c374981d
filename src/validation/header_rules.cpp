/*
 * Checks the head of a registration one rule at a time, each writing its refusal into `msg`: the
 * keys and the service order go through the whole-number validator, the container number through a
 * length test and the check-digit component, and the seals through their lengths.
 */
#include "validation/header_rules.h"

#include "db/literals.h"
#include "platform/text.h"
#include "validation/container.h"
#include "validation/field_validators.h"
#include "validation/values.h"

namespace nfpa::mNFPA::rules {

bool registrationKeys(const Context& ctx, Variant& requestId, Variant& schedulingId,
                      Variant& bookingId, Variant& msg) {
  const Variant required("S"), optional("N");
  // The && chain stops at the first refusal, so `msg` holds only that check's message and the keys
  // after it are left uncleaned.
  return gConsiste_Inteiro("Código da Solicitação", requestId, 0, kCodeMaximum, ctx.user, msg,
                           optional) &&
         gConsiste_Inteiro("Código do Agendamento", schedulingId, 0, kCodeMaximum, ctx.user, msg,
                           optional) &&
         gConsiste_Inteiro("Booking", bookingId, 0, kCodeMaximum, ctx.user, msg, required);
}

bool serviceOrder(const Context& ctx, const Variant& modal, Variant& serviceOrderId, Variant& msg) {
  const Variant m = gAjusta_Decimal(modal);
  // The modal is normalised before the comparison, so a modal held as the text "2" makes the order
  // required just as the number 2 does.
  const Variant required(numEq(m, 2) || numEq(m, 3) ? "S" : "N");
  return gConsiste_Inteiro("Ordem de Serviço", serviceOrderId, 0, kCodeMaximum, ctx.user, msg,
                           required);
}

bool containerNumber(const Context& ctx, const Variant& ownContainer, Variant& number,
                     Variant& msg) {
  if (textEq(trimmed(ownContainer), "S")) return true;
  if (text::length(toText(trimmed(number))) != 11) {
    msg = Variant("O Número do Container deve possuir 11 caracteres.");
    return false;
  }
  // Only the length rule uses the trimmed number; a component verdict of 0 or below passes.
  return containerCheckDigit(ctx, number, msg) <= 0;
}

bool anySeal(const Variant& seal1, const Variant& seal2, const Variant& seal3) {
  const auto noLength = [](const Variant& seal) {
    const auto length = lengthOf(seal);
    return length && *length == 0;
  };
  // A null seal has no length, so noLength is false for it and it counts as given.
  return !(noLength(seal1) && noLength(seal2) && noLength(seal3));
}

}  // namespace nfpa::mNFPA::rules
