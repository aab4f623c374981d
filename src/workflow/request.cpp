/*
 * Defines the routines that open a registration: checks that the container and booking fit the
 * request, saves the container, inserts or alters the shipment request, reads the ports of a
 * fractional scheduling, and confirms invoice values. Each procedure-backed routine declares a
 * static Procedure descriptor and passes callProcedure an arguments lambda that appends the
 * caller's values in the order the procedure expects. Some also pass a read lambda that copies
 * recordset fields into the caller's variables. mConsiste_Valores_NF instead works on the invoice
 * matrix in memory under its own trap and marks the rows it confirms.
 */
#include "workflow/request.h"

#include "db/literals.h"
#include "db/matrices.h"
#include "db/procedure.h"
#include "db/trap.h"

namespace nfpa::mNFPA {

namespace {
// One failure text shared by the duplicate check, the booking/container check and the ports query.
constexpr std::string_view kAssociationFailure =
    "Problema na Consulta da Associação Container/Nf. Contacte o Administrador do Sistema.";
}  // namespace

bool mConsiste_Dupl_Solicit(const Context& ctx, const Variant& voyageId,
                            const Variant& containerNumber, const Variant& containerTypeId,
                            const Variant& requestId, const Variant& fifthValue, Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mConsiste_Dupl_Solicit",
      .prefix = "EXEC SP_512_DUP_SOLICIT8 ",
      .options = kReading,
      .checks = checks::kStatusPositive,
      .failureText = kAssociationFailure,
      .separator = ",",
  };
  return callProcedure(ctx, msg, proc, {.arguments = [&](Arguments& a) {
                         a.number(voyageId).text(containerNumber).text(containerTypeId);
                         // Request id and fifth value are appended as numbers; the separator call
                         // with ", " comes between them, and the list ends with a blank.
                         a.number(requestId).separator(", ").number(fifthValue).end(" ");
                       }});
}

bool mConsiste_Booking_Container(const Context& ctx, const Variant& bookingId,
                                 const Variant& containerId, const Variant& requestId,
                                 const Variant& serviceOrderId, Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mConsiste_Booking_Container",
      .prefix = "EXECUTE SP_512_CONSIST_BOOK_CNTR_PA ",
      .options = kReading,
      .checks = checks::kStatusPositive,
      .failureText = kAssociationFailure,
  };
  return callProcedure(ctx, msg, proc, {.arguments = [&](Arguments& a) {
                         // The request id is sent first, ahead of the booking, although the
                         // function takes the booking first.
                         a.number(requestId).number(bookingId).number(containerId);
                         a.number(serviceOrderId).end(" ");
                       }});
}

bool mGrava_Container(const Context& ctx, const Variant& containerTypeId,
                      const Variant& containerNumber, const Variant& tare, Variant& containerId,
                      Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mGrava_Container",
      .prefix = "EXEC SP_512_GRA_CONTAINER4 ",
      .options = kWriting,
      .checks = checks::kWrittenLoggedAndProcedureMessage,
      .failureText = "Problema na Gravação do Container. Contacte o Administrador do Sistema.",
      .labels = Procedure::Labels::Colon,
  };
  return callProcedure(
      ctx, msg, proc,
      {.arguments =
           [&](Arguments& a) {
             // The user's id from the context follows the caller's values, as it does in the
             // request insert and alter.
             a.number(containerTypeId).text(containerNumber).decimal(tare).number(ctx.user);
           },
       .read =
           [&](Recordset& rs) {
             const Variant id = rs.Fields("CONTAINER_ID");
             // A CONTAINER_ID of 0 leaves containerId as it was, so the caller's own test on the
             // id decides whether the save counts.
             if (numNe(id, 0)) containerId = gAjusta_Decimal(id);
           }});
}

bool mInclui_SEC_NF_PA(const Context& ctx, const NewRequest& request, Variant& requestId,
                       Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mInclui_SEC_NF_PA",
      .prefix = "EXECUTE SP_512_INC_SEC_NF_PA ",
      .options = kWriting,
      .checks = checks::kWritten,
      .failureText =
          "Problema na Inclusão da Associação de Container/Nf. Contacte o "
          "Administrador do Sistema.",
      .endOfDataLabel = " - k512NFPA.mInclui_SEC_NF_PA -(Fim de Arquivo ) SQL = ",
      .statusLabel = " - k512NFPA.mInclui_SEC_NF_PA -( Retorno <> 10 : ",
  };
  return callProcedure(
      ctx, msg, proc,
      {.arguments =
           [&](Arguments& a) {
             const RequestContainer& c = request.container;
             // Argument order is booking, service order, voyage, then container id, tare, the
             // three seals and the user.
             a.number(request.bookingId).number(request.serviceOrderId).number(request.voyageId);
             a.number(c.containerId).decimal(c.tare).text(c.seal1).text(c.seal2).text(c.seal3);
             a.number(ctx.user);
           },
       .read =
           [&](Recordset& rs) {
             const Variant id = rs.Fields("SOLICIT_EMBARQUE_CONTAINER_ID");
             // The id is tested after adjustment but stored as read, with null turned into the
             // empty text; a 0 leaves requestId unchanged.
             if (numNe(gAjusta_Decimal(id), 0)) requestId = gNulo_Para_Vazio(id);
           }});
}

bool mAltera_SEC_NF_PA(const Context& ctx, const Variant& requestId, const RequestContainer& c,
                       Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mAltera_SEC_NF_PA",
      .prefix = "EXECUTE SP_512_ALT_SEC_NF_PA ",
      .options = kWriting,
      .checks = checks::kWritten,
      .failureText =
          "Problema na Alteração da Solicitação Container PA. Contacte o "
          "Administrador do Sistema.",
      .endOfDataLabel = " - k512NFPA.mAltera_SEC_NF_PA -(Fim de Arquivo ) : SQL = ",
  };
  return callProcedure(ctx, msg, proc, {.arguments = [&](Arguments& a) {
                         a.number(requestId).number(c.containerId).decimal(c.tare);
                         a.text(c.seal1).text(c.seal2).text(c.seal3).number(ctx.user);
                       }});
}

bool mConsulta_Portos_Fracionada(const Context& ctx, const Variant& schedulingId,
                                 const Variant& recipientAddressId, SchedulingPorts& ports,
                                 Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mConsulta_Portos_Fracionada",
      .prefix = "EXEC SP_512_CON_PORTOS_FRAC_PA   ",
      .options = kReading,
      .checks = checks::kStatusPositive,
      .failureText = kAssociationFailure,
      .separator = ",",
  };
  return callProcedure(
      ctx, msg, proc,
      {.arguments = [&](Arguments& a) { a.number(schedulingId).number(recipientAddressId); },
       .read =
           [&](Recordset& rs) {
             // The two field names are read exactly as written, one in lower case and one in upper
             // case.
             readNumber(rs, "porto_origem_id", ports.origin);
             readNumber(rs, "PORTO_DESTINO_ID", ports.destination);
           }});
}

bool mConsiste_Valores_NF(const Context& ctx, Variant& invoices, Variant& msg) {
  Trap trap{
      "Problema na Verificação dos valores das Notas Fiscais. Contacte o Administrador do "
      "Sistema.",
      "mConsiste_Valores_NF"};
  return guarded(ctx, msg, trap, [&](Trap& t) {
    using namespace matrix::invoice;
    // The step numbers tell the trap how far the walk got when something fails.
    t.step = 1;
    SafeArray& m = invoices.array();
    for (std::int32_t r = m.lbound(2); r <= m.ubound(2); ++r) {
      t.step = 2;
      const std::string confirmed = toText(gNulo_Para_Vazio(m(kValuesConfirmed, r)));
      // Any non-empty mark other than "N", such as the "S" left by an earlier call, skips the row,
      // so a confirmed row is not asked about again.
      if (!confirmed.empty() && confirmed != "N") continue;
      t.step = 3;
      // Both values are formatted to two decimals before comparing, so 100 and 100.00 both give
      // 100.00 and the row passes.
      const Variant goods = formatHundredths(gAjusta_Decimal(m(kGoodsValue, r)));
      const Variant insured = formatHundredths(gAjusta_Decimal(m(kInsuredValue, r)));
      // The mark is written before the comparison so that it lands whether the row passes or stops
      // the walk.
      m(kValuesConfirmed, r) = Variant("S");
      if (toText(goods) == toText(insured)) continue;
      t.step = 4;
      msg = Variant("O Valor informado nos campos Val. Mercadoria e Val. Averbado da Nota Fiscal " +
                    toText(gNulo_Para_Vazio(m(kNumber, r))) + " estão diferentes. " +
                    "Confirma a gravação da Nota Fiscal ?");
      // The walk stops at the first differing row; later rows stay unmarked and are checked when
      // the matrix comes back.
      return false;
    }
    return true;
  });
}

}  // namespace nfpa::mNFPA
