/*
 * Checks and registers a new shipper or recipient. The check runs the field validators in a fixed
 * order inside one guarded block, then the CPF or CNPJ digit test. The registration passes the
 * cleaned fields to a stored procedure and copies the ids it returns into the caller's variables.
 */
#include "validation/party.h"

#include "db/procedure.h"
#include "db/trap.h"
#include "validation/field_validators.h"
#include "validation/tax_numbers.h"

namespace nfpa::mNFPA {

bool mConsiste_Pessoa_Endereco_Pessoa(const Context& ctx, NewParty& p, Variant& msg) {
  Trap trap{
      "Problema na Consistência do Cadastro de NFs do Posto Avançado. Contacte o "
      "Administrador do Sistema.",
      "mConsiste_Pessoa_Endereco_Pessoa"};
  return guarded(ctx, msg, trap, [&](Trap&) {
    const Variant& user = ctx.user;
    const Variant yes("S"), none("");
    if (!gConsiste_String("Nome", p.name, 40, user, msg, yes)) return false;
    if (!gConsiste_String("PF/PJ", p.type, 2, user, msg, yes)) return false;
    if (!gConsiste_String("CPF/CNPJ", p.cpfCnpj, 14, user, msg, yes)) return false;
    // After the 14-character text check, the same value must also pass as a whole number with no
    // limits, so a number typed with a point or a comma is refused before the digit test.
    if (!gConsiste_Inteiro("CPF/CNPJ", p.cpfCnpj, none, none, user, msg, yes)) return false;
    // "PF" exactly: any other type, "pf" included, is a legal person.
    if (p.type.isText() && p.type.str() == "PF") {
      // `type` was already cleaned in place by the PF/PJ check, so this comparison sees the
      // cleaned value.
      if (!gValida_CPF(p.cpfCnpj)) {
        msg = Variant("O CPF informado não é válido");
        return false;
      }
    } else if (!gValida_CNPJ(p.cpfCnpj)) {
      msg = Variant("O CNPJ informado não é válido");
      return false;
    }
    // The empty-text limit means no length limit; the field is still required.
    if (!gConsiste_String("Inscr. Est.", p.stateRegistration, none, user, msg, yes)) return false;
    if (!gConsiste_String("Endereço", p.address, 45, user, msg, yes)) return false;
    if (!gConsiste_Inteiro("Municipio", p.municipalityId, none, none, user, msg, yes)) return false;
    return true;
  });
}

bool mInclui_Pessoa_Endereco_Pessoa(const Context& ctx, const NewParty& p, RegisteredParty& out,
                                    Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mInclui_Pessoa_Endereco_Pessoa",
      .prefix = "EXECUTE SP_512_INC_PESSOA_END_PESSOA_NF_PA ",
      .options = kWriting,
      .checks = checks::kWrittenProcedureMessage,
      .failureText =
          "Problema na Inclusão da Associação de Container/Nf. Contacte o Administrador do "
          "Sistema.",
      .checkFailureText =
          "Problema na inclusão dos dados do Embarcador/Destinatario. Contacte o "
          "Administrador do Sistema.",
      .endOfDataLabel = " - k512NFPA.mInclui_Pessoa_Endereco_Pessoa -(Fim de Arquivo ) SQL = ",
  };
  return callProcedure(ctx, msg, proc,
                       {.arguments =
                            [&](Arguments& a) {
                              // Arguments go in the procedure's order: five texts, then the
                              // municipality and the user as numbers.
                              a.text(p.name).text(p.type).text(p.cpfCnpj);
                              a.text(p.stateRegistration).text(p.address);
                              a.number(p.municipalityId).number(ctx.user);
                            },
                        .read =
                            [&](Recordset& rs) {
                              readText(rs, "PESSOA_ID", out.personId);
                              readText(rs, "ENDERECO_PESSOA_ID", out.addressId);
                              readText(rs, "inscricao_estadual", out.stateRegistration);
                            }});
}

}  // namespace nfpa::mNFPA
