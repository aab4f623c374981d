/*
 * Deletes recipient invoices for a request or a fractional scheduling, checking the keys and the
 * invoice matrix before any stored procedure runs. A listed deletion turns the matrix's stored
 * transport documents into one comma-separated text, passes it to one procedure record, and then
 * updates the invoices' status when the keys call for it. Deleting all invoices uses a second
 * record with its own checks. A failed check sets the message directly and sends no command.
 */
#include "deletion/deletion.h"

#include <cmath>
#include <cstdint>

#include "db/literals.h"
#include "db/matrices.h"
#include "db/procedure.h"
#include "platform/errors.h"
#include "validation/values.h"
#include "workflow/recipient_invoices.h"

namespace nfpa::mNFPA {

namespace {

// The largest whole number a double holds exactly: an id beyond it could stand for another.
constexpr double kLargestId = 9007199254740991.0;

// Neither key has a numeric value other than 0.
bool noKey(const Variant& requestId, const Variant& schedulingId) {
  // Each key goes through the number normaliser first, so both are compared by numeric value
  // rather than by their form as given.
  return numEq(gAjusta_Decimal(requestId), 0) && numEq(gAjusta_Decimal(schedulingId), 0);
}

bool fail(Variant& msg, const char* text) {
  msg = Variant(text);
  return false;
}

}  // namespace

std::string storedDocumentList(const SafeArray& m) {
  std::string list;
  // Walks the rows of the matrix (its second dimension) from the lower to the upper bound, reading
  // the transport document column of each row.
  for (std::int32_t r = m.lbound(2); r <= m.ubound(2); ++r) {
    const Variant& document = m(matrix::invoice::kTransportDocumentId, r);
    const Variant number = gAjusta_Decimal(trimmed(document));
    // Rows whose document is 0, negative or blank are left out of the list rather than rejected.
    if (!numGt(number, 0)) continue;  // a text that is not a number raises here
    const double id = toNumber(number);
    if (id != std::floor(id) || id > kLargestId)
      throw Error(errc::kInvalidProcedureCall,
                  "Documento de transporte inválido na linha " +
                      std::to_string(std::int64_t{r} + 1) +
                      " (não é um número inteiro): " + toText(trimmed(document)));
    // Ids are joined with a bare comma, for example 15 and 42 give "15,42".
    if (!list.empty()) list += ',';
    list += std::to_string(static_cast<std::int64_t>(id));
  }
  return list;
}

bool mExclui_NF_DEST_PA(const Context& ctx, const Variant& documentList, const Variant& requestId,
                        const Variant& schedulingId, Variant& msg) {
  // The record is a constant, so the Checks constructor's pairing rule is enforced when this
  // compiles; the Colon form gives the check labels ending in " : ".
  static constexpr Procedure proc{
      .routine = "mExclui_NF_DEST_PA",
      .prefix = "EXEC SP_512_EXC_NF_DEST_PA ",
      .options = kWriting,
      .checks = checks::kWritten,
      .failureText =
          "Problema na Exclusão da Nf de destinatário. Contacte o Administrador do Sistema.",
      .checkFailureText =
          "Problema na Exclusão da NF de destinatário. Contacte o Administrador do Sistema.",
      .stateFailureText =
          "Problema na Exclusão da Nf de destinatário. Contacte o Administrador do Sistema.",
      .endOfDataFailureText =
          "Problema na Exclusão da Nf de destinatário. Contacte o Administrador do Sistema.",
      .labels = Procedure::Labels::Colon,
  };
  return callProcedure(ctx, msg, proc, {.arguments = [&](Arguments& a) {
                         // The order is the procedure's: request, scheduling, the document list as
                         // a quoted text, then the user; the one-blank end keeps the call known.
                         a.number(requestId).number(schedulingId).text(documentList);
                         a.number(ctx.user).end(" ");
                       }});
}

bool mExclui_NF_Todas_PA(const Context& ctx, const Variant& requestId, const Variant& schedulingId,
                         Variant& msg) {
  // With kWrittenStatusPositive, a status above 0 makes the procedure's Msg_Ret the message, and
  // nothing is logged.
  static constexpr Procedure proc{
      .routine = "mExclui_NF_Todas_PA",
      .prefix = "EXEC SP_512_EXC_TODAS_NF_PA ",
      .options = kWriting,
      .checks = checks::kWrittenStatusPositive,
      .failureText =
          "Problema na Exclusão de todas as Notas Fiscais dos destinatários. Contacte "
          "o Administrador do Sistema.",
  };
  // The order differs from the listed deletion: request, user, then scheduling.
  return callProcedure(ctx, msg, proc, {.arguments = [&](Arguments& a) {
                         // The request as a quoted text here.
                         a.text(requestId).number(ctx.user).number(schedulingId).end(" ");
                       }});
}

bool deleteListedInvoices(const Context& ctx, const Variant& requestId, const Variant& schedulingId,
                          const Variant& invoices, Variant& msg) {
  if (noKey(requestId, schedulingId))
    return fail(msg, "Código Solicitação ou do Agendamento Fracionado deverá estar preenchido.");
  // A document that is not a whole number raises an Error out of this function, before any command
  // is sent.
  const std::string list = storedDocumentList(invoices.array());
  if (list.empty()) return fail(msg, "Informe Notas Fiscais gravadas para efetuar a exclusão.");
  if (!mExclui_NF_DEST_PA(ctx, Variant(list), requestId, schedulingId, msg)) return false;
  // The update runs for a positive request or a non-zero scheduling: a request of -1 with a
  // scheduling of 0 passes the key check, deletes, and skips the update.
  if (numGt(gAjusta_Decimal(requestId), 0) || numNe(gAjusta_Decimal(schedulingId), 0))
    return mAtualiza_Status_NF_PA(ctx, requestId, schedulingId, msg);
  return true;
}

bool deleteAllInvoices(const Context& ctx, const Variant& requestId, const Variant& schedulingId,
                       Variant& msg) {
  if (noKey(requestId, schedulingId))
    return fail(msg, "Código da Solicitação ou do Agendamento Fracionado deverá estar preenchido.");
  return mExclui_NF_Todas_PA(ctx, requestId, schedulingId, msg);
}

}  // namespace nfpa::mNFPA
