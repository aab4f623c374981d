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
  static constexpr Procedure proc{
      .routine = "mConsulta_End_Pessoa_CTNR_Emb",
      .prefix = "EXEC SP_512_CON_END_EMB_PA ",
      .options = kReading,
      .checks = checks::kNone,
      .failureText =
          "Problema na Consulta do Endereço do Embarcador. Contacte o Administrador do Sistema.",
      .errorLabel = " - K512NFCTR.mConsulta_End_Pessoa_CTNR_Emb -(",
  };
  return callProcedure(ctx, msg, proc,
                       {.arguments = [&](Arguments& a) { a.number(bookingId).end(" "); },
                        .read =
                            [&](Recordset& rs) {
                              // Read in this order: a missing column stops the reading, and what
                              // was read before it stays with the caller.
                              readText(rs, "nome", name);
                              readText(rs, "indicativo_pf_pj", personType);
                              const bool natural = textEq(
                                  Variant(std::string(text::trim(toText(personType)))), "PF");
                              readText(rs, natural ? "pf_cpf" : "pj_cgc", cpfCnpj);
                              readText(rs, natural ? "pf_rg" : "pj_inscr_estadual", ieRg);
                              readText(rs, "endereco", address);
                              readText(rs, "municipio", municipality);
                              readText(rs, "uf", state);
                              readNumber(rs, "ENDERECO_PESSOA_ID", addressId);
                              readNumber(rs, "PESSOA_ID", personId);
                              readNumber(rs, "QUANT_NF_EDI", ediCount);
                            }});
}

}  // namespace nfpa::mNFPA
