// The shipper of a booking, so that a front end can fill an invoice form in advance.
#include "db/literals.h"
#include "db/procedure.h"
#include "platform/text.h"
#include "queries/queries.h"

namespace nfpa::mNFPA {

bool mConsulta_End_Pessoa_CTNR_Emb(const Context& ctx, const Variant& bookingId, Variant& addressId,
                                   Variant& personId, Variant& name, Variant& personType,
                                   Variant& cpfCnpj, Variant& ieRg, Variant& address,
                                   Variant& municipality, Variant& state, Variant& ediCount,
                                   Variant& msg) {
  static const Procedure proc{
      .routine = "mConsulta_End_Pessoa_CTNR_Emb",
      .prefix = "EXEC SP_512_CON_END_EMB_PA ",
      .options = OptionSet::Reading,
      .failureText =
          "Problema na Consulta do Endereço do Embarcador. Contacte o Administrador do Sistema.",
      .errorLabel = " - K512NFCTR.mConsulta_End_Pessoa_CTNR_Emb -(",
  };
  return callProcedure(
      ctx, msg, proc,
      {.arguments = [&](Arguments& a) { a.number(bookingId).end(" "); },
       .read =
           [&](Recordset& rs) {
             // Read in this order: a missing column stops the reading, and what was read before
             // it stays with the caller.
             name = gNulo_Para_Vazio(rs.Fields("nome"));
             personType = gNulo_Para_Vazio(rs.Fields("indicativo_pf_pj"));
             const bool natural =
                 textEq(Variant(std::string(text::trim(toText(personType)))), "PF");
             cpfCnpj = gNulo_Para_Vazio(rs.Fields(natural ? "pf_cpf" : "pj_cgc"));
             ieRg = gNulo_Para_Vazio(rs.Fields(natural ? "pf_rg" : "pj_inscr_estadual"));
             address = gNulo_Para_Vazio(rs.Fields("endereco"));
             municipality = gNulo_Para_Vazio(rs.Fields("municipio"));
             state = gNulo_Para_Vazio(rs.Fields("uf"));
             addressId = gAjusta_Decimal(rs.Fields("ENDERECO_PESSOA_ID"));
             personId = gAjusta_Decimal(rs.Fields("PESSOA_ID"));
             ediCount = gAjusta_Decimal(rs.Fields("QUANT_NF_EDI"));
           }});
}

}  // namespace nfpa::mNFPA
