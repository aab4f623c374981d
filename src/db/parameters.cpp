/*
 * Reads single system parameters and the booking's final-port flag. Each routine builds its query
 * or procedure call, runs it on the context's connection and writes its answer into the caller's
 * Variant. Each returns false only when an error is caught, and then leaves the failure text in
 * `msg`. The first routine reports through a Trap with step numbers, the second through its own
 * catch, and the third through callProcedure's shared handling.
 */
#include "db/parameters.h"

#include "ado/ado.h"
#include "db/literals.h"
#include "db/procedure.h"
#include "db/trap.h"
#include "platform/errors.h"

namespace nfpa::mNFPA {

bool mConsulta_TAB_PARAMETRO_SISTEMA(const Variant& parameterId, const Context& ctx, Variant& value,
                                     Variant& msg) {
  Trap trap{"Problema na Consulta do Parametro. Contacte o Administrador do Sistema.",
            "mConsulta_TAB_PARAMETRO_SISTEMA"};
  return guarded(ctx, msg, trap, [&](Trap& t) {
    // The step marks how far the routine got, so the trap can say where a later line threw.
    t.step = 1;
    std::string sql = "SELECT TAB_PARAMETRO_SISTEMA.parametro ";
    sql += " From TAB_PARAMETRO_SISTEMA";
    sql += " Where TAB_PARAMETRO_SISTEMA.TAB_PARAMETRO_SISTEMA_ID = ";
    sql += gSQL_Numero(parameterId);
    t.step = 2;
    Recordset rs;
    rs.CursorLocation = adUseClient;
    rs.Open(std::string_view(sql), ctx.connection, adOpenStatic, adLockReadOnly, adCmdUnspecified);
    t.step = 3;
    // A missing parameter row is not an error: the caller gets the empty text and true.
    if (rs.Eof()) {
      value = Variant(std::string());
      return true;
    }
    t.step = 4;
    value = gNulo_Para_Vazio(rs.Fields("PARAMETRO"));
    rs.Close();
    return true;
  });
}

namespace {
// Stores `v` into `target`, converted to the kind `target` holds, as an assignment to a typed
// variable does.
void assignTyped(Variant& target, const Variant& v) {
  // The kind `target` already holds decides the conversion: a target holding an Int32 and the text
  // "12" becomes the number 12. Any other kind, empty included, takes `v` unconverted.
  switch (target.type()) {
    case VarType::Int16:
      target = Variant(toInt16(v));
      break;
    case VarType::Int32:
      target = Variant(toInt32(v));
      break;
    case VarType::Double:
      target = Variant(toNumber(v));
      break;
    case VarType::Text:
      target = Variant(toText(v));
      break;
    default:
      target = v;
  }
}
}  // namespace

bool mBusca_Tab_Parametro_Sistema(const Context& ctx, const Variant& parameterId, Variant& value,
                                  Variant& msg) {
  int step = 0;
  std::string sql;
  try {
    step = 1;
    sql = "";
    sql += " Select Parametro ";
    sql += " From Tab_Parametro_Sistema ";
    sql += " WHERE Tab_Parametro_Sistema_ID =  ";
    sql += gSQL_Comparacao(parameterId, "");
    sql += " ";
    step = 2;
    Recordset rs;
    rs.CursorLocation = adUseClient;
    rs.Open(std::string_view(sql), ctx.connection, adOpenUnspecified, adLockUnspecified,
            adCmdUnspecified);
    step = 3;
    // The value is read only from an open recordset that has a row, so without a row `value` keeps
    // what it held.
    if (rs.State() == adStateOpen) {
      if (!rs.Eof()) assignTyped(value, gNulo_Para_Vazio(rs.Fields("PARAMETRO")));
      rs.Close();
    }
    return true;
  } catch (...) {
    std::string text =
        "Acesso aos dados dos parâmetros do sistema não disponível. Favor tentar mais tarde.";
    // The detail carries the error's description and number, the step reached and the SQL sent,
    // for the report beside the user's text.
    std::string detail = " LOTOperMIRA.mBusca_Tab_Parametro_Sistema ( " +
                         currentErrorDescription() + " : " + std::to_string(currentErrorNumber()) +
                         ")  " + " No Nº " + std::to_string(step) + " Strsq: " + sql;
    reportFailure(ctx, msg, text, detail);
    return false;
  }
}

bool mBusca_PORTO_FINAL(const Variant& bookingId, const Context& ctx, Variant& flag, Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mBusca_PORTO_FINAL",
      .prefix = " EXECUTE SP_512_BUSCA_FLAG_PTO_FINAL_PA ",
      .options = kReading,
      .checks = checks::kNone,
      .failureText = "Problema na Consulta do Porto. Contacte o Administrador do Sistema.",
  };
  // The booking id goes first and the context's user second, both as numbers.
  return callProcedure(ctx, msg, proc,
                       {.arguments = [&](Arguments& a) { a.number(bookingId).number(ctx.user); },
                        .read = [&](Recordset& rs) { readText(rs, "FLAG_PORTO", flag); },
                        .onNoRow = [&] { flag = Variant("N"); }});
}

}  // namespace nfpa::mNFPA
