/*
 * Checks and saves the vehicle items of one invoice, kept as a matrix of id, mark, counter-mark
 * and chassis per row. saveVehicles runs the check first and writes only when the adjusted invoice
 * id is above 0; writeVehicles writes without checking. Writing hands saveRows the filled test and
 * three stored-procedure calls, so each row is altered, inserted or deleted by its id and fill. An
 * insert writes the id the database answers back into that row's column 0.
 */
#include "items/vehicles.h"

#include "db/literals.h"
#include "db/matrices.h"
#include "db/procedure.h"
#include "db/trap.h"
#include "items/rows.h"
#include "validation/matrix_fields.h"
#include "validation/values.h"

namespace nfpa::mNFPA {

using namespace matrix::vehicle;

namespace {

// Filled: a mark, a counter-mark or a chassis.
bool filled(const SafeArray& m, std::int32_t r) {
  // The id column plays no part, so a stored row whose three fields are all blank counts as empty
  // and is deleted on save.
  return !blank(m(kMark, r)) || !blank(m(kCounterMark, r)) || !blank(m(kChassis, r));
}

}  // namespace

bool mConsiste_Item_NF_Veic_PA(const Context& ctx, Variant& vehicles, Variant& msg) {
  Trap trap{"Problema na Consistência do Item da Nota Fiscal. Contacte o Administrador do Sistema.",
            "mConsiste_Item_NF_Veic_PA"};
  return guarded(ctx, msg, trap, [&](Trap& t) {
    t.step = 1;
    if (!vehicles.isArray()) {
      msg = Variant("Nenhum item de veiculo informado para a linha1");
      return false;
    }
    SafeArray& m = vehicles.array();
    const std::int32_t first = m.lbound(2), last = m.ubound(2);
    t.step = 2;
    bool anyFilled = false;
    // The loop ends at the first filled row; only whether one exists matters here.
    for (std::int32_t r = first; r <= last && !anyFilled; ++r) anyFilled = filled(m, r);
    // All blank fails even with stored rows: the vehicles of an invoice cannot all be removed.
    if (!anyFilled) {
      msg = Variant("Preencha " + std::string(kLayoutColumns[kMark].label) + " 1");
      return false;
    }
    t.step = 3;
    // Empty rows are skipped, and the first filled row that fails ends the check with msg set by
    // checkVehicleRow.
    for (std::int32_t r = first; r <= last; ++r)
      if (filled(m, r) && !checkVehicleRow(m, r, ctx.user, msg)) return false;
    return true;
  });
}

bool mInclui_Item_NF_Veic_PA(const Context& ctx, const Variant& invoiceId,
                             const VehicleFields& vehicle, Variant& itemId, Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mInclui_Item_NF_Veic_PA",
      .prefix = "EXECUTE SP_512_INC_ITEM_NF_VEIC_PA ",
      .options = kWriting,
      .checks = checks::kWritten,
      .failureText =
          "Problema na Inclusão do Item da Nota Fiscal PA. Contacte o Administrador do Sistema.",
      .checkFailureText =
          "Problema na Inclusão do Item da Nota Fiscal. Contacte o Administrador do Sistema.",
  };
  // Sends, in order, the invoice id, mark, counter-mark, chassis and user. The read step copies a
  // nonzero new id into itemId.
  return callProcedure(ctx, msg, proc,
                       {.arguments =
                            [&](Arguments& a) {
                              a.number(invoiceId).text(vehicle.mark).text(vehicle.counterMark);
                              a.text(vehicle.chassis).number(ctx.user);
                            },
                        .read = [&](Recordset& rs) { keepNewId(rs, itemId); }});
}

bool mAltera_Item_NF_Veic_PA(const Context& ctx, const Variant& itemId,
                             const VehicleFields& vehicle, Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mAltera_Item_NF_Veic_PA",
      .prefix = "EXECUTE SP_512_ALT_ITEM_NF_VEIC_PA ",
      .options = kWriting,
      .checks = checks::kWritten,
      .failureText =
          "Problema na Alteração do Veiculo da Nota Fiscal PA. Contacte o Administrador do "
          "Sistema.",
  };
  return callProcedure(ctx, msg, proc, {.arguments = [&](Arguments& a) {
                         // Each value is passed through gNulo_Para_Vazio before it is sent, unlike
                         // in the insert.
                         a.number(gNulo_Para_Vazio(itemId)).text(gNulo_Para_Vazio(vehicle.mark));
                         a.text(gNulo_Para_Vazio(vehicle.counterMark));
                         a.text(gNulo_Para_Vazio(vehicle.chassis));
                         a.number(ctx.user);
                       }});
}

bool mExclui_Item_NF_Veic_PA(const Context& ctx, const Variant& itemId, Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mExclui_Item_NF_Veic_PA",
      .prefix = "EXECUTE SP_512_EXC_ITEM_NF_VEIC_PA ",
      .options = kWriting,
      .checks = checks::kWritten,
      .failureText =
          "Problema na exclusao do Veiculo da Nota Fiscal PA. Contacte o Administrador do "
          "Sistema.",
  };
  // Only the item id and the user are sent.
  return callProcedure(ctx, msg, proc,
                       {.arguments = [&](Arguments& a) { a.number(itemId).number(ctx.user); }});
}

bool saveVehicles(const Context& ctx, Variant& vehicles, const Variant& invoiceId, Variant& msg) {
  if (!mConsiste_Item_NF_Veic_PA(ctx, vehicles, msg)) return false;
  // An invoice id of 0 or below stops after the check and answers true, with nothing written.
  if (!numGt(gAjusta_Decimal(invoiceId), 0)) return true;
  // mConsiste_Item_NF_Veic_PA has already refused anything but an array, so vehicles holds a
  // matrix here.
  return writeVehicles(ctx, vehicles.array(), gAjusta_Decimal(invoiceId), RowIds::Kept, msg);
}

bool writeVehicles(const Context& ctx, SafeArray& m, const Variant& invoiceId, RowIds ids,
                   Variant& msg) {
  // VehicleFields holds references, so each field refers to the matrix cell itself and is not
  // copied.
  const auto fields = [&](std::int32_t r) {
    return VehicleFields{
        .mark = m(kMark, r), .counterMark = m(kCounterMark, r), .chassis = m(kChassis, r)};
  };
  return saveRows(
      m, ids, filled,
      [&](std::int32_t r) { return mAltera_Item_NF_Veic_PA(ctx, m(kId, r), fields(r), msg); },
      [&](std::int32_t r) {
        // The row's own id cell receives the new id, so a later save with RowIds::Kept finds the
        // row stored and alters it.
        return mInclui_Item_NF_Veic_PA(ctx, invoiceId, fields(r), m(kId, r), msg);
      },
      [&](std::int32_t r) { return mExclui_Item_NF_Veic_PA(ctx, m(kId, r), msg); });
}

}  // namespace nfpa::mNFPA
