/*
 * Checks the container of a shipment being prepared, lists a shipper's EDI invoices, and takes the
 * selected invoices over into a shipment request or a scheduling, row by row. Each database step
 * is a callProcedure call made of three parts: a static Procedure description, an arguments
 * callback that appends values in the procedure's order, and a read callback that copies result
 * fields into the caller's referenced variables. The two checks run under a Trap whose step is set
 * before each test. registerEdiInvoices reads the selection's parallel arrays over the bounds of
 * `selected`, so every array must span at least those bounds.
 */
#include "edi/edi.h"

#include <string>

#include "db/literals.h"
#include "db/parameters.h"
#include "db/procedure.h"
#include "db/trap.h"
#include "platform/text.h"
#include "validation/field_validators.h"
#include "validation/header_rules.h"
#include "validation/proposal.h"
#include "validation/values.h"
#include "workflow/links.h"
#include "workflow/recipient_invoices.h"
#include "workflow/request.h"

namespace nfpa::mNFPA {

namespace {

// The Trap text shared by both guarded checks: the query's container check and the registration's
// selection check.
constexpr std::string_view kContainerCheckFailure =
    "Problema na Consistência da Associação de Container/Nf. Contacte o Administrador do "
    "Sistema.";

// Sets the message and returns false, so each check below can report and stop in a single return.
bool fail(Variant& msg, const char* text) {
  msg = Variant(text);
  return false;
}

// Compares the value after gAjusta_Decimal. positive below takes the same route with numGt, so
// zero tests and positive tests read a value alike.
bool isZero(const Variant& v) {
  return numEq(gAjusta_Decimal(v), 0);
}

bool positive(const Variant& v) {
  return numGt(gAjusta_Decimal(v), 0);
}

// Element i of a one-dimensional array, null read as the empty text.
std::string element(const Variant& array, std::int32_t i) {
  return toText(gNulo_Para_Vazio(array.array()(i)));
}

// Only the exact, untrimmed text "S" counts here: " S" or "s" leave a row unselected.
bool selected(const EdiSelection& s, std::int32_t i) {
  return element(s.selected, i) == "S";
}

// A list for the database: the element of every selected row that has one, trimmed, separated
// by "," without blanks. `trimmedTests`: the flag and the element are trimmed before the two
// tests too (the invoice numbers' list; the recipients' is tested as typed).
std::string selectedList(const EdiSelection& s, const Variant& values, bool trimmedTests) {
  std::string list;
  const SafeArray& flags = s.selected.array();
  // The values array is read at each index within the flags' bounds, so it must span at least
  // those bounds.
  for (std::int32_t i = flags.lbound(1); i <= flags.ubound(1); ++i) {
    std::string flag = element(s.selected, i), value = element(values, i);
    if (trimmedTests) {
      flag = std::string(text::trim(flag));
      value = std::string(text::trim(value));
    }
    // With trimmedTests false, a value of blanks passes this test and a flag of " S" fails it.
    if (flag != "S" || value.empty()) continue;
    list += text::trim(value);  // a value of blanks contributes an empty element
    list += ',';
  }
  // Drops the trailing comma. Flags S, N, S with values "7", "8", " 9 " give "7,9". When no row is
  // selected with a value, the result is the empty text.
  if (!list.empty()) list.pop_back();
  return list;
}

}  // namespace

// ---- The per-invoice procedures ----------------------------------------------------------------

bool mInclui_NF_PA_EDI(const Context& ctx, EdiDocument& d, Variant& documentId, Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mInclui_NF_PA_EDI",
      .prefix = "EXEC SP_512_INC_NF_EDI_DEST_PA ",
      .options = kWriting,
      .checks = checks::kWritten,
      .failureText =
          "Problema na Inclusão da NF EDI de Destinatário. Contacte o Administrador do Sistema.",
      .endOfDataLabel = " - k512NFPA.mInclui_NF_PA_EDI -(Fim de Arquivo ) : SQL = ",
  };
  return callProcedure(
      ctx, msg, proc,
      {.arguments =
           [&](Arguments& a) {
             // EdiDocument holds references, so the blanks are removed in the caller's own
             // variables. In registerEdiInvoices the shipper's registration is stripped at the
             // first row, and each row's registration is stripped in the selection array itself.
             removeBlanks(d.recipientStateRegistration);
             removeBlanks(d.shipperStateRegistration);
             // The appended values follow the procedure's parameter order, with the user id last.
             a.number(d.recipientAddressId).number(d.shipperAddressId).number(d.bookingId);
             a.text(d.redispatchFlag).number(d.consigneeId).number(d.consigneeAddressId);
             a.text(d.recipientStateRegistration).text(d.shipperStateRegistration);
             a.number(ctx.user);
           },
       .read =
           [&](Recordset& rs) {
             // An answer of 0 leaves documentId as it was. registerEdiInvoices then keeps its
             // starting 0 and skips every step it guards with positive().
             const Variant id = gAjusta_Decimal(rs.Fields("Docto_Transporte_ID"));
             if (numNe(id, 0)) documentId = id;
           }});
}

bool mConsulta_Nota_Fiscal_PA_EDI(const Context& ctx, const Variant& ediInvoiceId, EdiData& data,
                                  const Variant& bookingId, Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mConsulta_Nota_Fiscal_PA_EDI",
      .prefix = "EXEC SP_512_CON_NOTA_FISCAL_PA_EDI   ",
      .options = kReading,
      .checks = checks::kNone,
      .failureText =
          "Problema na Consulta da Nota Fiscal do Destinatário. Contacte o Administrador do "
          "Sistema.",
  };
  return callProcedure(
      ctx, msg, proc,
      {.arguments = [&](Arguments& a) { a.number(ediInvoiceId).number(bookingId).end(" "); },
       .read =
           [&](Recordset& rs) {
             readNumber(rs, "TAB_TIPO_PRODUTO_ID", data.productTypeId);
             readText(rs, "desc_tipo_produto", data.productType);
             readText(rs, "serie", data.series);
             readText(rs, "sub_serie", data.subSeries);
             // The insured value arrives as text formatted to hundredths. registerEdiInvoices
             // tests that text with isZero before falling back to the declared value.
             data.insuredValue = formatHundredths(gAjusta_Decimal(rs.Fields("val_averb_seguro")));
           }});
}

bool mAltera_Nota_Fiscal_PA_EDI(const Context& ctx, const EdiInvoice& f, EdiSplit& split,
                                Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mAltera_Nota_Fiscal_PA_EDI",
      .prefix = "EXECUTE SP_512_ALT_NOTA_FISCAL_PA_EDI ",
      .options = kWriting,
      .checks = checks::kWritten,
      .failureText = "Problema na Alteração da Nota Fiscal. Contacte o Administrador do Sistema.",
      .labels = Procedure::Labels::Colon,
  };
  return callProcedure(
      ctx, msg, proc,
      {.arguments =
           [&](Arguments& a) {
             // The EDI invoice and its new transport document come first, then the user's
             // quantities and the EDI data looked up for the row, in the procedure's order.
             a.number(f.ediInvoiceId).number(f.documentId).text(f.number).number(f.packages);
             a.decimal(f.grossWeight).text(f.series).text(f.subSeries).number(f.productTypeId);
             a.decimal(f.insuredValue).decimal(f.declaredValue).decimal(f.volume);
             a.text(f.productType).number(ctx.user);
             // Only the booking id follows the separator set here.
             a.separator(",  ").number(f.bookingId).end(" ");
           },
       .read =
           [&](Recordset& rs) {
             // Both results land in the caller's EdiSplit. registerEdiInvoices passes local
             // variables for them that it does not read again.
             readNumber(rs, "docto_transp_pai_id", split.parentDocumentId);
             readNumber(rs, "nota_fiscal_filha_id", split.childInvoiceId);
           }});
}

// ---- The query ---------------------------------------------------------------------------------

bool mConsiste_Consulta_NF_PA_EDI(const Context& ctx, EdiContainer& c, Variant& containerId,
                                  Variant& msg) {
  // Each t.step marks for the Trap the check reached, numbered 1 to 11.
  Trap trap{kContainerCheckFailure, "mConsiste_Consulta_NF_PA_EDI"};
  return guarded(ctx, msg, trap, [&](Trap& t) {
    const Variant& user = ctx.user;
    const Variant required("S"), none("");
    t.step = 1;
    // Fails only when all nine fields are empty or zero. One filled field is enough to move on to
    // the individual checks, several of which then require their own field.
    if (isZero(c.serviceOrderId) && isZero(c.bookingId) && isZero(c.voyageId) &&
        isZero(c.containerTypeId) && isZero(c.tare) && blank(c.containerNumber) && blank(c.seal1) &&
        blank(c.seal2) && blank(c.seal3))
      return fail(msg, "Preencha OS, Booking, Container, Tipo, Tara e Lacres");
    t.step = 2;
    if (!rules::registrationKeys(ctx, c.requestId, c.schedulingId, c.bookingId, msg)) return false;
    t.step = 3;
    // mConsulta_Proposta fills the flags through their view. Their modal feeds the service order
    // check, and ownContainer feeds the container number check.
    ProposalFlags flags;
    ProposalData proposal = flags.view();
    if (!mConsulta_Proposta(ctx, c.bookingId, proposal, msg)) return false;
    t.step = 4;
    if (!rules::serviceOrder(ctx, flags.modal, c.serviceOrderId, msg)) return false;
    t.step = 5;
    // The voyage is required and is passed 0 and rules::kCodeMaximum as its bounds.
    if (!gConsiste_Inteiro("Código do Navio/Viagem", c.voyageId, 0, rules::kCodeMaximum, user, msg,
                           required))
      return false;
    t.step = 6;
    if (!gConsiste_String("Container", c.containerNumber, none, user, msg, required)) return false;
    t.step = 7;
    if (!rules::containerNumber(ctx, flags.ownContainer, c.containerNumber, msg)) return false;
    t.step = 8;
    // The duplicate-request check and the store-or-find run only for a non-empty container number.
    // A containerId of 0 after storing stops the query.
    if (!toText(gNulo_Para_Vazio(c.containerNumber)).empty()) {
      if (!mConsiste_Dupl_Solicit(ctx, c.voyageId, c.containerNumber, c.containerTypeId,
                                  c.requestId, Variant(""), msg))
        return false;
      if (!mGrava_Container(ctx, c.containerTypeId, c.containerNumber, c.tare, containerId, msg))
        return false;
      if (isZero(containerId))
        return fail(msg,
                    "Problemas ao Gravar/Buscar o Container no EDI. Contacte o Administrador do "
                    "Sistema.");
    }
    // The tare and the seals are checked after the container is stored, so a refusal here leaves a
    // container already stored with containerId set.
    t.step = 9;
    if (!gConsiste_Numero("Tara", c.tare, 0, rules::kAmountMaximum, user, msg, required))
      return false;
    t.step = 10;
    // Fails with rules::kNoSeal when rules::anySeal refuses all three seals.
    if (!rules::anySeal(c.seal1, c.seal2, c.seal3)) return fail(msg, rules::kNoSeal);
    t.step = 11;
    return true;
  });
}

bool mConsulta_NF_PA_EDI(const Context& ctx, const Variant& shipperId,
                         const Variant& shipperStateRegistration, Variant& invoices, Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mConsulta_NF_PA_EDI",
      .prefix = "EXECUTE SP_512_CON_NF_PA_EDI ",
      .options = kReading,
      .checks = checks::kNone,
      .failureText =
          "Problema na Consulta da Nota Fiscal do Destinatário. Contacte o Administrador do "
          "Sistema.",
  };
  return callProcedure(
      ctx, msg, proc,
      {.arguments =
           [&](Arguments& a) { a.number(shipperId).text(shipperStateRegistration).end(" "); },
       .read = [&](Recordset& rs) { invoices = allRows(rs); }});
}

bool queryEdiInvoices(const Context& ctx, const Variant& shipperId,
                      const Variant& shipperStateRegistration, EdiContainer& container,
                      Variant& containerId, Variant& invoices, Variant& msg) {
  if (!mConsiste_Consulta_NF_PA_EDI(ctx, container, containerId, msg)) return false;
  // After the container check: a container may be stored by then.
  if (isZero(trimmed(shipperId)))
    return fail(msg,
                "É necessário selecionar um embarcador para consultas as Notas Fiscais de EDI.");
  // The shipper's state registration goes to the listing as given, without trimming.
  return mConsulta_NF_PA_EDI(ctx, shipperId, shipperStateRegistration, invoices, msg);
}

// ---- The registration --------------------------------------------------------------------------

bool mVerifica_QTDE_Dest_Container_EDI(const Context& ctx, const Variant& requestId,
                                       const Variant& bookingId, const EdiSelection& selection,
                                       Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mVerifica_QTDE_Dest_Container_EDI",
      .prefix = "EXEC SP_512_CONSISTE_QTDE_DEST_PA_EDI ",
      .options = kReading,
      .checks = checks::kRowStatusPositive,
      .failureText =
          "Problema na verificação da quantidade de destinatários da NF EDI PA. "
          "Contacte o Administrador do Sistema.",
      .endOfDataLabel = " - k512NFPA.mVerifica_QTDE_Dest_Container_EDI -(Fim de Arquivo ) : SQL = ",
  };
  return callProcedure(ctx, msg, proc, {.arguments = [&](Arguments& a) {
                         // Built under the trap: arrays that fall short of the flags' bounds
                         // stop here.
                         const std::string list =
                             selectedList(selection, selection.recipientIds, false);
                         // The recipients of the selected rows go as one comma-separated text,
                         // between the request id and the booking id.
                         a.number(requestId).text(Variant(list)).number(bookingId).end(" ");
                       }});
}

bool mVerifica_Nota_Container_EDI(const Context& ctx, const Variant& requestId,
                                  const EdiSelection& selection, Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mVerifica_Nota_Container_EDI",
      .prefix = "EXEC SP_512_CONSISTE_NF_PA_EDI ",
      .options = kReading,
      .checks = checks::kRowStatusPositive,
      .failureText =
          "Problema na verificação das Notas Fiscais EDI do container. Contacte o "
          "Administrador do Sistema.",
      .endOfDataLabel = " - k512NFPA.mVerifica_Nota_Container_EDI -(Fim de Arquivo : ",
  };
  return callProcedure(ctx, msg, proc, {.arguments = [&](Arguments& a) {
                         // Flags and numbers are trimmed before the tests: selected numbers " 12 "
                         // and "13" give "12,13".
                         const std::string list = selectedList(selection, selection.numbers, true);
                         a.number(requestId).text(Variant(list));
                       }});
}

bool mConsiste_NF_PA_EDI(const Context& ctx, const EdiRegistration& reg,
                         const EdiSelection& selection, Variant& msg) {
  Trap trap{kContainerCheckFailure, "mConsiste_NF_PA_EDI"};
  return guarded(ctx, msg, trap, [&](Trap& t) {
    t.step = 1;
    // Either a request or a scheduling is enough; with both zero, the check stops before any
    // query.
    if (isZero(reg.requestId) && isZero(reg.schedulingId))
      return fail(msg,
                  "Informe o Solicitação de Embarque ou Agendamento Fracionado para efetuar a "
                  "gravação da NF EDI.");
    t.step = 2;
    Variant quantitySwitch;
    // Reads system parameter 2112 into quantitySwitch. Only its upper-cased text "S" lets the
    // recipients' count check below run.
    if (!mConsulta_TAB_PARAMETRO_SISTEMA(2112, ctx, quantitySwitch, msg)) return false;
    t.step = 3;
    Variant portFlag;
    // portFlag comes from mBusca_PORTO_FINAL for the booking. A trimmed "S" skips the recipients'
    // count check.
    if (!mBusca_PORTO_FINAL(reg.bookingId, ctx, portFlag, msg)) return false;
    // The count check runs only when all of these hold: the redispatch flag is not null and not
    // "S", the port flag is not "S", and the switch is "S". Redispatch "N", port flag "N" and
    // switch "s" run it; redispatch "S" skips it.
    t.step = 4;
    // A null re-dispatch flag leaves the first test undecided: no check.
    if (!reg.redispatchFlag.isNull() && !textEq(trimmed(reg.redispatchFlag), "S") &&
        !textEq(trimmed(portFlag), "S") && text::toUpper(toText(quantitySwitch)) == "S" &&
        !mVerifica_QTDE_Dest_Container_EDI(ctx, reg.requestId, reg.bookingId, selection, msg))
      return false;
    t.step = 5;
    // The invoice numbers' check always runs, whatever the count check decided.
    return mVerifica_Nota_Container_EDI(ctx, reg.requestId, selection, msg);
  });
}

bool registerEdiInvoices(const Context& ctx, EdiRegistration& reg, EdiSelection& s, Variant& msg) {
  const SafeArray& flags = s.selected.array();
  const std::int32_t first = flags.lbound(1), last = flags.ubound(1);
  bool any = false;
  // The loop stops at the first selected row. With none selected, the call refuses before anything
  // is stored.
  for (std::int32_t i = first; i <= last && !any; ++i) any = selected(s, i);
  if (!any) return fail(msg, "Selecione uma nota fiscal para efetuar a gravação.");

  // The booking and the container are checked before any row is written.
  if (!mConsiste_Booking_Container(ctx, reg.bookingId, reg.containerId, reg.requestId,
                                   reg.serviceOrderId, msg))
    return false;
  // The request is created before the selection is checked; a refusal takes it back with the
  // rest of the call.
  const NewRequest request{.bookingId = reg.bookingId,
                           .serviceOrderId = reg.serviceOrderId,
                           .voyageId = reg.voyageId,
                           .container = {.containerId = reg.containerId,
                                         .tare = reg.tare,
                                         .seal1 = reg.seal1,
                                         .seal2 = reg.seal2,
                                         .seal3 = reg.seal3}};
  // A new request is created only when requestId is zero. Its id is written into reg.requestId,
  // which the checks and links below then use.
  if (isZero(reg.requestId) && !mInclui_SEC_NF_PA(ctx, request, reg.requestId, msg)) return false;
  if (!mConsiste_NF_PA_EDI(ctx, reg, s, msg)) return false;

  // Yields a reference to element i of a selection array. The structures below therefore refer to
  // the array elements themselves, and the blank removal writes into them.
  const auto at = [](Variant& array, std::int32_t i) -> Variant& { return array.array()(i); };
  for (std::int32_t i = first; i <= last; ++i) {
    // A row without an EDI invoice id is skipped even when selected.
    if (!selected(s, i) || element(s.ediInvoiceIds, i).empty()) continue;
    // Starts at 0 and stays 0 when the document procedure answers 0. The request link and the
    // values update then skip the row.
    Variant document(std::int32_t{0});
    // The EDI data start empty for every row: a row whose invoice the lookup does not find
    // keeps none of the row before's (docs/differences.md).
    Variant productTypeId(""), productType(""), series(""), subSeries(""), insured("");
    EdiDocument ediDocument{.recipientAddressId = at(s.recipientAddressIds, i),
                            .recipientStateRegistration = at(s.recipientStateRegistrations, i),
                            .shipperAddressId = reg.shipperAddressId,
                            .shipperStateRegistration = reg.shipperStateRegistration,
                            .bookingId = reg.bookingId,
                            .redispatchFlag = reg.redispatchFlag,
                            .consigneeId = reg.consigneeId,
                            .consigneeAddressId = reg.consigneeAddressId};
    if (!mInclui_NF_PA_EDI(ctx, ediDocument, document, msg)) return false;
    Variant requestLink("");
    // The request link is made only when both the request and the new document are positive.
    if (positive(reg.requestId) && positive(document) &&
        !mInclui_Solicit_Docto_Transp_PA(ctx, document, reg.requestId, requestLink, msg))
      return false;
    // data refers to the row's locals, so the lookup writes straight into the values the takeover
    // sends.
    EdiData data{.productTypeId = productTypeId,
                 .productType = productType,
                 .series = series,
                 .subSeries = subSeries,
                 .insuredValue = insured};
    if (!mConsulta_Nota_Fiscal_PA_EDI(ctx, at(s.ediInvoiceIds, i), data, reg.bookingId, msg))
      return false;
    // Falls back to the row's declared value when the looked-up insured value is zero.
    if (isZero(insured)) insured = at(s.declaredValues, i);
    // The split results are received but not read again here.
    Variant parent(""), child("");
    EdiSplit split{.parentDocumentId = parent, .childInvoiceId = child};
    const EdiInvoice invoice{.ediInvoiceId = at(s.ediInvoiceIds, i),
                             .documentId = document,
                             .number = at(s.numbers, i),
                             .packages = at(s.packages, i),
                             .grossWeight = at(s.grossWeights, i),
                             .series = series,
                             .subSeries = subSeries,
                             .productTypeId = productTypeId,
                             .insuredValue = insured,
                             .declaredValue = at(s.declaredValues, i),
                             .volume = at(s.volumes, i),
                             .productType = productType,
                             .bookingId = reg.bookingId};
    if (!mAltera_Nota_Fiscal_PA_EDI(ctx, invoice, split, msg)) return false;
    // mAltera_Valores_NF_Dest_PA runs only for a positive document, and gets the document id
    // through gAjusta_Decimal.
    if (positive(document) && !mAltera_Valores_NF_Dest_PA(ctx, gAjusta_Decimal(document), msg))
      return false;
    Variant schedulingLink("");
    // The scheduling link is made for each row when a scheduling is given, in addition to any
    // request link.
    if (positive(reg.schedulingId) &&
        !mInclui_Agend_Docto_Transp(ctx, reg.schedulingId, document, schedulingLink, msg))
      return false;
  }
  // The status update runs once after all rows, and only when the registration ends with a
  // positive request or scheduling.
  if (positive(reg.requestId) || positive(reg.schedulingId))
    return mAtualiza_Status_NF_PA(ctx, reg.requestId, reg.schedulingId, msg);
  return true;
}

}  // namespace nfpa::mNFPA
