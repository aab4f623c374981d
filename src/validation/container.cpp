/*
 * Checks a container's number by its check digit, through a component created for the call, and
 * its shipper–recipient pair through two stored procedures that read only. invoiceLists turns an
 * invoice matrix into the two comma-separated lists that the second procedure takes. Both
 * procedure checks fail unless a row's status is positive, and they leave their failure text in
 * msg.
 */
#include "validation/container.h"

#include "checkdigit/check_digit.h"
#include "db/matrices.h"
#include "db/procedure.h"
#include "platform/automation.h"
#include "validation/values.h"

namespace nfpa::mNFPA {

// A new component is made for every call. Its five arguments go by address, and its result is
// answered as a 16-bit integer.
std::int16_t containerCheckDigit(const Context& ctx, Variant& containerNumber, Variant& msg) {
  const std::shared_ptr<Dispatch> component = createObject(checkdigit::kClassId);
  Variant* args[] = {&ctx.user, &ctx.dialect, &ctx.connection, &containerNumber, &msg};
  return toInt16(component->invoke("gConsiste_Digito_Container", args));
}

bool mVerifica_QTDE_Dest_Container(const Context& ctx, const Variant& requestId,
                                   const Variant& bookingId, const PairIds& pair,
                                   const Variant& storedInvoicesFlag, Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mVerifica_QTDE_Dest_Container",
      .prefix = "EXECUTE SP_512_CONSISTE_QTDE_DEST_PA1 ",
      .options = kReading,
      .checks = checks::kRowStatusPositive,
      .failureText =
          "Problema na verificação da quantidade de destinatários. Contacte o "
          "Administrador do Sistema.",
      .endOfDataLabel = " - k512NFPA.mVerifica_QTDE_Dest_Container -(Fim de Arquivo : True) SQL: ",
  };
  // The arguments are appended in the order the procedure takes them: the request and booking, the
  // four ids of the pair, both state registrations, and then the stored-invoices flag.
  return callProcedure(ctx, msg, proc, {.arguments = [&](Arguments& a) {
                         a.number(requestId).number(bookingId);
                         a.number(pair.shipperId).number(pair.shipperAddressId);
                         a.number(pair.recipientId).number(pair.recipientAddressId);
                         a.text(pair.shipperStateRegistration);
                         a.text(pair.recipientStateRegistration).text(storedInvoicesFlag);
                       }});
}

namespace {
void appendItem(std::string& list, const Variant& item) {
  list += toText(item);
  list += ',';
}
// Removes the comma that appendItem leaves after the last item. An empty list stays empty.
void dropFinalComma(std::string& list) {
  if (!list.empty()) list.pop_back();
}
}  // namespace

// A row whose number is blank is skipped whole, and an id is listed only when its row has a
// number. The id list can therefore be shorter than the number list and lose alignment with it.
// Example: rows ("12", "7"), ("", "8") and ("13", blank) give numbers "12,13" and ids "7".
InvoiceLists invoiceLists(const SafeArray& m) {
  using matrix::invoice::kId, matrix::invoice::kNumber;
  InvoiceLists lists;
  // Rows run along the second dimension, from its lower bound to its upper bound inclusive.
  for (std::int32_t r = m.lbound(2); r <= m.ubound(2); ++r) {
    if (blank(m(kNumber, r))) continue;
    appendItem(lists.numbers, trimmed(m(kNumber, r)));
    if (!blank(m(kId, r))) appendItem(lists.ids, trimmed(m(kId, r)));
  }
  dropFinalComma(lists.numbers);
  dropFinalComma(lists.ids);
  return lists;
}

bool mVerifica_Nota_Container(const Context& ctx, const Variant& requestId, const PairIds& pair,
                              const Variant& invoices, Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mVerifica_Nota_Container",
      .prefix = "EXECUTE SP_512_CONSISTE_NF_PA ",
      .options = kReading,
      .checks = checks::kRowStatusPositive,
      .failureText =
          "Problema na verificação das Notas Fiscais do container. Contacte o "
          "Administrador do Sistema.",
      .endOfDataLabel = " - k512NFPA.mVerifica_Nota_Container -(Fim de Arquivo : True ",
  };
  return callProcedure(ctx, msg, proc, {.arguments = [&](Arguments& a) {
                         // Built under the trap: a matrix that is no array stops here.
                         const InvoiceLists lists = invoiceLists(invoices.array());
                         a.number(requestId);
                         a.number(pair.shipperId).number(pair.shipperAddressId);
                         a.number(pair.recipientId).number(pair.recipientAddressId);
                         a.text(pair.shipperStateRegistration);
                         a.text(pair.recipientStateRegistration);
                         a.text(Variant(lists.numbers)).text(Variant(lists.ids)).end(" ");
                       }});
}

}  // namespace nfpa::mNFPA
