/*
 * Queries the booking's proposal and checks against it through stored procedures. The proposal's
 * flags and modal are read into `out`. The recipient-list check answers through the shared
 * procedure call. The volume check opens its own connection and runs a parameterised command,
 * numbering its trap steps 1 to 5 for the error detail.
 */
#include "validation/proposal.h"

#include "ado/ado.h"
#include "db/literals.h"
#include "db/procedure.h"
#include "db/trap.h"

namespace nfpa::mNFPA {

bool mConsulta_Proposta(const Context& ctx, const Variant& bookingId, ProposalData& out,
                        Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mConsulta_Proposta",
      .prefix = "EXEC SP_512_CON_PROP_PA ",
      .options = kReading,
      .checks = checks::kNone,
      .failureText =
          "Problema na Consulta da Proposta da Associação. Contacte o Administrador do Sistema.",
  };
  return callProcedure(ctx, msg, proc,
                       {.arguments = [&](Arguments& a) { a.number(bookingId); },
                        .read =
                            [&](Recordset& rs) {
                              // In this order: a missing column stops the reading there.
                              readText(rs, "flag_container_proprio", out.ownContainer);
                              // The modal is the only field read as a number; the header rules
                              // normalise it again before comparing it with 2 and 3.
                              readNumber(rs, "TAB_TIPO_MODAL_TRANSPORTE_ID", out.modal);
                              readText(rs, "tipo_proposta_id", out.type);
                              readText(rs, "flag_veic", out.vehicleFlag);
                              readText(rs, "familia_produto_id", out.family);
                              readText(rs, "flag_ncm", out.ncmFlag);
                            }});
}

bool mVerifica_Lista_Dest_Proposta(const Context& ctx, const Variant& bookingId,
                                   const Variant& recipientId, const Variant& recipientAddressId,
                                   Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mVerifica_Lista_Dest_Proposta",
      .prefix = "EXECUTE SP_512_CONSISTE_LISTA_DEST_PROP_PA ",
      .options = kReading,
      .checks = checks::kStatusPositive,
      .failureText =
          "Problema na Consulta do Item da Nota Fiscal. Contacte o Administrador do Sistema.",
      .separator = ",",
  };
  // Nothing is read into the caller: the answer comes from the status check named in this
  // procedure's options.
  return callProcedure(ctx, msg, proc, {.arguments = [&](Arguments& a) {
                         a.number(bookingId).number(recipientId).number(recipientAddressId);
                       }});
}

namespace {

constexpr std::string_view kVolumeProcedure = "SP_512_CON_UNIDADE_COBRANCA_PROP_PA";

// Empty-to-null step: the value when its text is not empty, else null. (The step also takes
// a fallback for the empty case; the volume check never gives one.)
Variant emptyToNull(const Variant& value) {
  // For example, the empty text and null both become null, while 0 stays 0 because its text "0" is
  // not empty.
  if (!value.isNull() && !toText(value).empty()) return value;
  return Variant::null();
}

}  // namespace

bool mConsiste_Volume_Tipo_Proposta(const Context& ctx, const Variant& bookingId,
                                    const Variant& schedulingId, Variant& volumeCheck,
                                    Variant& msg) {
  Trap trap{
      "Problema na Consulta do tipo de cobrança da proposta. Contacte o Administrador do "
      "Sistema.",
      {},
      " - K512CA.mConsiste_Volume_Tipo_Proposta -("};
  return guarded(ctx, msg, trap, [&](Trap& t) {
    // The command text is never sent: it only tells the error detail what was being asked.
    t.step = 1;
    // Built with the same argument writer as the shared procedure calls and ended with a blank, so
    // the detail shows the call as it would be typed.
    t.command = "EXEC " + std::string(kVolumeProcedure) + " ";
    Arguments args(t.command, ", ");
    args.number(bookingId).number(schedulingId).number(ctx.user).end(" ");

    t.step = 2;
    // A connection of its own, built from the context's connection string and using a client-side
    // cursor, rather than the shared procedure call.
    auto connection = std::make_shared<Connection>();
    connection->ConnectionString = toText(ctx.connection);
    connection->CursorLocation = adUseClient;
    connection->Open({}, {}, {}, adOptionUnspecified);  // a failure goes to the trap

    Recordset rs;  // read below even when no command ran, and then it fails for the trap

    t.step = 3;
    // If the connection is not open, no command runs and `rs` stays unopened.
    if (connection->State() == adStateOpen) {
      Command command;
      command.ActiveConnection = Variant(std::static_pointer_cast<Object>(connection));
      command.CommandText = std::string(kVolumeProcedure);
      command.CommandType = adCmdStoredProc;
      auto& parameters = command.Parameters();
      // Each argument is an integer input parameter and is passed as null when its text is empty,
      // so an empty scheduling reaches the procedure as null.
      parameters.push_back(command.CreateParameter("booking_id", adInteger, adParamInput, 0,
                                                   emptyToNull(bookingId)));
      parameters.push_back(command.CreateParameter("agendamento_frac_id", adInteger, adParamInput,
                                                   0, emptyToNull(schedulingId)));
      parameters.push_back(command.CreateParameter("usuario_internet_id", adInteger, adParamInput,
                                                   0, emptyToNull(ctx.user)));
      rs = command.Execute(adOptionUnspecified);
    }

    t.step = 4;
    // An open recordset with no row gets its own message here instead of reaching the trap.
    if (rs.Eof()) {
      msg = Variant(
          "Problemas na verificação da consistência do Volume. Contacte o administrador do "
          "sistema.");
      return false;
    }
    t.step = 5;
    readText(rs, "FLAG_CONSISTE_VOLUME", volumeCheck);
    // The flag is taken from the first row only.
    rs.Close();
    return true;
  });
}

}  // namespace nfpa::mNFPA
