/*
 * Runs the invoice item routines: a check of the whole item matrix, three row procedures, and the
 * save that chains them. mConsiste_Item_NF_PA reads the booking's proposal for its NCM flag, then
 * checks each filled row column by column. saveItems runs that check first and writes rows only
 * for an invoice id above 0. writeItems hands saveRows the filled test and one callback each for
 * altering, inserting and deleting a row; each callback calls a stored procedure through
 * callProcedure with the row's fields and the context's user last.
 */
#include "items/items.h"

#include "db/literals.h"
#include "db/matrices.h"
#include "db/procedure.h"
#include "db/trap.h"
#include "items/rows.h"
#include "validation/matrix_fields.h"
#include "validation/proposal.h"
#include "validation/values.h"

namespace nfpa::mNFPA {

using namespace matrix::item;

namespace {

// Filled: an item text, an NCM, a unit or a quantity.
bool filled(const SafeArray& m, std::int32_t r) {
  // A row counts as filled when any of the four typed columns holds something; the item id and the
  // NCM id are not looked at, so a stored row with only those is treated as emptied.
  return !blank(m(kText, r)) || filledInRowTest(m(kNcm, r)) || !blank(m(kUnit, r)) ||
         filledInRowTest(m(kQuantity, r));
}

}  // namespace

bool mConsiste_Item_NF_PA(const Context& ctx, const Variant& bookingId, Variant& items,
                          Variant& msg) {
  // The trap carries this message and the routine's name; t.step below records the stage reached.
  Trap trap{"Problema na Consistência do Item da Nota Fiscal. Contacte o Administrador do Sistema.",
            "mConsiste_Item_NF_PA"};
  return guarded(ctx, msg, trap, [&](Trap& t) {
    t.step = 1;
    ProposalFlags flags;
    ProposalData proposal = flags.view();
    Variant& ncmFlag = flags.ncmFlag;
    // A failed proposal query ends the check with its message already in msg.
    if (!mConsulta_Proposta(ctx, bookingId, proposal, msg)) return false;
    t.step = 2;
    // An adjusted booking id of 0 sets the NCM flag to "S", so that at least one row must carry an
    // NCM.
    if (numEq(gAjusta_Decimal(bookingId), 0)) ncmFlag = Variant("S");
    t.step = 3;
    // A value that is not an array passes with nothing to check, but only after the proposal has
    // been read.
    if (!items.isArray()) return true;
    SafeArray& m = items.array();
    const std::int32_t first = m.lbound(2), last = m.ubound(2);

    t.step = 4;
    bool hasNcm = false;
    // Stops at the first row with an NCM; one anywhere in the matrix is enough.
    for (std::int32_t r = first; r <= last && !hasNcm; ++r) hasNcm = filledInRowTest(m(kNcm, r));
    t.step = 5;
    if (textEq(ncmFlag, "S") && !hasNcm) {
      msg = Variant("Preencha " + std::string(kLayoutColumns[kNcm].label) + " 1");
      return false;
    }

    t.step = 6;
    const Variant& user = ctx.user;
    // checkField gets "N" for text, unit and quantity, and the proposal's flag for the NCM.
    const Variant optional("N");
    const auto field = [&](std::int32_t column, std::int32_t r, const Variant& flag) {
      return checkField(matrix::kItemLayout, column, m, r, flag, user, msg);
    };
    for (std::int32_t r = first; r <= last; ++r) {
      if (!filled(m, r)) continue;
      const std::string n = std::to_string(std::int64_t{r} + 1);
      if (!field(kText, r, optional) || !field(kNcm, r, ncmFlag)) return false;
      // Lengths of the values as they stand; a null has none and passes both tests.
      const auto ncmLength = lengthOf(m(kNcm, r));
      // A length of 0 or 4 passes: "123" (3) and "12345" (5) are refused.
      if (ncmLength && *ncmLength != 4 && *ncmLength > 0) {
        msg = Variant("O campo NCM da linha " + n + " deve contem 4 dígitos.");
        return false;
      }
      const auto ncmIdLength = lengthOf(m(kNcmId, r));
      // A typed NCM whose resolved id has length 0 is refused; a null id has no length and passes.
      if (ncmLength && *ncmLength > 0 && ncmIdLength && *ncmIdLength == 0) {
        msg = Variant("Informe um código NCM válido para o campo da linha " + n);
        return false;
      }
      // Unit and quantity are checked after the NCM tests, so an NCM error in a row is the one
      // reported.
      if (!field(kUnit, r, optional) || !field(kQuantity, r, optional)) return false;
    }
    return true;
  });
}

bool mInclui_Item_NF_PA(const Context& ctx, const Variant& invoiceId, const ItemFields& item,
                        Variant& itemId, Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mInclui_Item_NF_PA",
      .prefix = "EXECUTE SP_512_INC_ITEM_NF_PA1 ",
      .options = kWriting,
      .checks = checks::kWritten,
      .failureText =
          "Problema na Inclusão do Item da Nota Fiscal PA. Contacte o Administrador do Sistema.",
      .checkFailureText =
          "Problema na Inclusão da Nota Fiscal. Contacte o Administrador do Sistema.",
  };
  return callProcedure(
      ctx, msg, proc,
      {.arguments =
           [&](Arguments& a) {
             // Arguments go in the procedure's order: invoice, text, NCM id, unit, quantity, then
             // the user.
             a.number(invoiceId).text(item.text).number(item.ncmId).text(item.unit);
             a.number(item.quantity);
             a.number(ctx.user);
           },
       .read = [&](Recordset& rs) { keepNewId(rs, itemId); }});
}

bool mAltera_Item_NF_PA(const Context& ctx, const Variant& itemId, const ItemFields& item,
                        Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mAltera_Item_NF_PA",
      .prefix = "EXECUTE SP_512_ALT_ITEM_NF_PA1 ",
      .options = kWriting,
      .checks = checks::kWritten,
      .failureText =
          "Problema na Alteração do Item da Nota Fiscal PA. Contacte o Administrador do "
          "Sistema.",
      .stateFailureText =
          "Problema na Alteração do Item da Nota Fiscal. Contacte o Administrador do Sistema.",
      .endOfDataFailureText =
          "Problema Alteração do Item da Nota Fiscal. Contacte o Administrador do Sistema.",
  };
  return callProcedure(ctx, msg, proc, {.arguments = [&](Arguments& a) {
                         // Unlike insert, alter passes every field through gNulo_Para_Vazio before
                         // sending it.
                         a.number(gNulo_Para_Vazio(itemId)).text(gNulo_Para_Vazio(item.text));
                         a.number(gNulo_Para_Vazio(item.ncmId)).text(gNulo_Para_Vazio(item.unit));
                         a.number(gNulo_Para_Vazio(item.quantity)).number(ctx.user);
                       }});
}

bool mExclui_Item_NF_PA(const Context& ctx, const Variant& itemId, Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mExclui_Item_NF_PA",
      .prefix = "EXECUTE SP_512_EXC_ITEM_NF_PA ",
      .options = kWriting,
      .checks = checks::kWritten,
      .failureText =
          "Problema na Exclusão do Item de Nota Fiscal. Contacte o Administrador do Sistema.",
      .labels = Procedure::Labels::Colon,
  };
  // Delete sends only the item id and the user.
  return callProcedure(ctx, msg, proc,
                       {.arguments = [&](Arguments& a) { a.number(itemId).number(ctx.user); }});
}

bool saveItems(const Context& ctx, const Variant& bookingId, Variant& items,
               const Variant& invoiceId, Variant& msg) {
  if (!mConsiste_Item_NF_PA(ctx, bookingId, items, msg)) return false;
  // An invoice id not above 0 (0, or one that adjusts to 0) succeeds after validation with nothing
  // written.
  if (!numGt(gAjusta_Decimal(invoiceId), 0)) return true;
  // Not an array: this raises, and the caller's trap reports it.
  return writeItems(ctx, items.array(), gAjusta_Decimal(invoiceId), RowIds::Kept, msg);
}

bool writeItems(const Context& ctx, SafeArray& m, const Variant& invoiceId, RowIds ids,
                Variant& msg) {
  // Gathers columns 1, 5, 3 and 4 of row r: the fields that insert and alter send.
  const auto fields = [&](std::int32_t r) {
    return ItemFields{.text = m(kText, r),
                      .ncmId = m(kNcmId, r),
                      .unit = m(kUnit, r),
                      .quantity = m(kQuantity, r)};
  };
  // saveRows picks the callback for each row; insert writes the new id into column 0 of the same
  // row, so that a later save alters that row instead of inserting it again.
  return saveRows(
      m, ids, filled,
      [&](std::int32_t r) { return mAltera_Item_NF_PA(ctx, m(kId, r), fields(r), msg); },
      [&](std::int32_t r) { return mInclui_Item_NF_PA(ctx, invoiceId, fields(r), m(kId, r), msg); },
      [&](std::int32_t r) { return mExclui_Item_NF_PA(ctx, m(kId, r), msg); });
}

}  // namespace nfpa::mNFPA
