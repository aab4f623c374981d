#include "queries/pair_list.h"

#include "db/procedure.h"

namespace nfpa::mNFPA {

bool mConsulta_Lista_Emb_Dest_PA(const Context& ctx, const Variant& requestId,
                                 const Variant& /*schedulingId: not sent, see below*/,
                                 Variant& pairs, Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mConsulta_Lista_Emb_Dest_PA",
      .prefix = "EXECUTE SP_512_CON_EMB_DEST_PA ",
      .options = kReading,
      .checks = checks::kNone,
      .failureText =
          "Problema na Consulta da lista de Remetente/Destinatario da Nota Fiscal PA. "
          "Contacte o Administrador do Sistema.",
  };
  // Only the request is a filter here; the procedure's scheduling argument (the tenth) is
  // sent as null, so a scheduling's list is whatever the procedure answers for a null request.
  const Variant none{std::string()};
  return callProcedure(ctx, msg, proc,
                       {.arguments =
                            [&](Arguments& a) {
                              a.number(requestId);  // request
                              a.number(none).number(none).number(none).number(
                                  none);                    // consignee, address; shipper, address
                              a.text(none);                 // shipper state registration
                              a.number(none).number(none);  // recipient, address
                              a.text(none);                 // recipient state registration
                              a.number(none);               // scheduling
                              a.text(none);                 // query flag
                            },
                        .read = [&](Recordset& rs) { pairs = allRows(rs); }});
}

}  // namespace nfpa::mNFPA
