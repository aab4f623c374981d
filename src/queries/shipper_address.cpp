/*
 * Runs one stored procedure for a booking and reads the columns of its answer into the caller's
 * ShipperAddress variables. It does this through callProcedure, with a constant Procedure
 * description and two lambdas: one writes the booking id as the only argument, and the other reads
 * the recordset. The person type is read before the tax columns because its value decides which
 * pair of tax columns is read.
 */
#include "queries/shipper_address.h"

#include "db/literals.h"
#include "db/procedure.h"
#include "platform/text.h"

namespace nfpa::mNFPA {

bool mConsulta_End_Pessoa_CTNR_Emb(const Context& ctx, const Variant& bookingId,
                                   ShipperAddress& out, Variant& msg) {
  // Static and constexpr, so one constant description serves every call; the prefix is the start
  // of the command that the argument lambda completes with the booking id.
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
                              readText(rs, "nome", out.name);
                              readText(rs, "indicativo_pf_pj", out.personType);
                              // The type is trimmed before the comparison, so "PF " with trailing
                              // blanks still counts: it trims to "PF", and pf_cpf and pf_rg are
                              // read. Any other value, an empty one included, reads the legal
                              // person's columns pj_cgc and pj_inscr_estadual instead.
                              const bool natural = textEq(
                                  Variant(std::string(text::trim(toText(out.personType)))), "PF");
                              readText(rs, natural ? "pf_cpf" : "pj_cgc", out.cpfCnpj);
                              readText(rs, natural ? "pf_rg" : "pj_inscr_estadual", out.ieRg);
                              readText(rs, "endereco", out.address);
                              readText(rs, "municipio", out.municipality);
                              readText(rs, "uf", out.state);
                              readNumber(rs, "ENDERECO_PESSOA_ID", out.addressId);
                              readNumber(rs, "PESSOA_ID", out.personId);
                              readNumber(rs, "QUANT_NF_EDI", out.ediCount);
                            }});
}

}  // namespace nfpa::mNFPA
