/*
 * Two write procedures, each linking a stored recipient document either to its shipment request or
 * to its scheduling, and reading the new link's id from a named column of the result. The two
 * differ in argument order and in how they test the id they read.
 */
#include "workflow/links.h"

#include "db/literals.h"
#include "db/procedure.h"

namespace nfpa::mNFPA {

bool mInclui_Solicit_Docto_Transp_PA(const Context& ctx, const Variant& documentId,
                                     const Variant& requestId, Variant& linkId, Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mInclui_Solicit_Docto_Transp_PA",
      .prefix = "EXEC SP_512_INC_DOCTO_SOL_CONT_PA   ",
      .options = kWriting,
      .checks = checks::kWritten,
      .failureText =
          "Problema na Inclusão do relacionamento Nf Destinatário / Solicitação. "
          "Contacte o Administrador do Sistema.",
      .labels = Procedure::Labels::Colon,
  };
  return callProcedure(
      ctx, msg, proc,
      {.arguments = [&](Arguments& a) { a.number(documentId).number(requestId).number(ctx.user); },
       .read =
           [&](Recordset& rs) {
             // The id is normalised before the test, so a null or empty field reads as 0 and
             // leaves linkId as the caller had it. A negative id is ignored here too.
             const Variant id = gAjusta_Decimal(rs.Fields("DOCTO_TRANSP_SOLICIT_CONTAINER_ID"));
             if (numGt(id, 0)) linkId = id;
           }});
}

bool mInclui_Agend_Docto_Transp(const Context& ctx, const Variant& schedulingId,
                                const Variant& documentId, Variant& linkId, Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mInclui_Agend_Docto_Transp",
      .prefix = "EXEC SP_512_INC_AGEND_FRAC_DOCTO_PA   ",
      .options = kWriting,
      .checks = checks::kWritten,
      .failureText =
          "Problema na Inclusão do Relacionamento Nf Destinatário/ Agendamento. "
          "Contacte o Administrador do Sistema.",
      .labels = Procedure::Labels::Colon,
  };
  return callProcedure(ctx, msg, proc,
                       {.arguments =
                            [&](Arguments& a) {
                              // Only this link closes its list with end(" "). The user goes last
                              // in both calls.
                              a.number(schedulingId).number(documentId).number(ctx.user).end(" ");
                            },
                        .read =
                            [&](Recordset& rs) {
                              // The field is read raw and compared with 0 before it is normalised,
                              // unlike the request link. A negative id is therefore kept.
                              const Variant id = rs.Fields("AGEND_FRAC_DOCTO_TRANSP_ID");
                              if (numNe(id, 0)) linkId = gAjusta_Decimal(id);
                            }});
}

}  // namespace nfpa::mNFPA
