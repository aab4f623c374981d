// The answer is laid out so that the front end can show it and send it again to the
// registration unchanged.
#include "queries/invoice_query.h"

#include <algorithm>

#include "db/literals.h"
#include "db/matrices.h"
#include "db/parameters.h"
#include "db/procedure.h"
#include "platform/errors.h"

namespace nfpa::mNFPA {

namespace {

using namespace matrix::invoice;

// The system-parameter number that mConsulta_NF_Emb_Dest_PA looks up to get the minimum number of
// rows.
constexpr int kMinimumRowsParameter = 3076;

// Reads a party's columns "<prefix>..." of the pair query.
void readParty(Recordset& rs, std::string_view idColumn, std::string_view addressColumn,
               std::string_view ieColumn, std::string_view prefix, PartyData& p) {
  // Column names are the prefix plus a suffix: "remet_" and "nome" give "remet_nome".
  auto col = [&](std::string_view suffix) { return std::string(prefix) + std::string(suffix); };
  // The id and address columns are named whole by the caller, not built from the prefix.
  readText(rs, idColumn, p.id);
  readText(rs, addressColumn, p.addressId);
  // Whether this column is read depends only on whether p.stateRegistration holds a value, not on
  // ieColumn.
  if (p.stateRegistration) readText(rs, ieColumn, *p.stateRegistration);
  readText(rs, col("nome"), p.name);
  readText(rs, col("indicativo_pf_pj"), p.type);
  readText(rs, col("cpf_cnpj"), p.cpfCnpj);
  readText(rs, col("endereco"), p.address);
  readText(rs, col("municipio"), p.municipality);
}

// The most rows the minimum-rows parameter may ask for. A front end shows a page of empty
// rows; a parameter asking for more is a mistake in the table, and honouring it would take
// gigabytes: it is an overflow, reported and logged by the routine's trap
// (docs/differences.md).
constexpr std::int64_t kMostMinimumRows = 1'000'000;

// A matrix of columns 0..14 and rows 0..lastRow, all empty. A negative last row cannot be
// sized: subscript out of range, as the run time reports it.
SafeArray emptyInvoiceMatrix(std::int64_t lastRow) {
  if (lastRow < 0) throwSubscriptOutOfRange();
  // A last row of 9 gives columns 0..kColumns-1 by rows 0..9. The narrowing cast holds because
  // both callers first reject last rows of kMostMinimumRows or more.
  return SafeArray({{0, kColumns - 1}, {0, static_cast<std::int32_t>(lastRow)}});
}

// Every row of the answer into `out`; no row leaves `out` as the caller passed it.
bool readAllRows(const Context& ctx, Variant& msg, const Procedure& proc, const Variant& invoiceId,
                 Variant& out) {
  // Shared by the item and vehicle queries: the invoice id is the only argument and every returned
  // row goes into out as one matrix.
  return callProcedure(ctx, msg, proc,
                       {.arguments = [&](Arguments& a) { a.number(invoiceId); },
                        .read = [&](Recordset& rs) { out = allRows(rs); }});
}

}  // namespace

bool mConsulta_SEC_PA(const Context& ctx, const Variant& requestId, const Variant&,
                      RequestData& out, Variant& msg) {
  // Unlike the other queries here, this one carries a noRowMessage, paired with
  // checks::kNoneNoRowMessage.
  static constexpr Procedure proc{
      .routine = "mConsulta_SEC_PA",
      .prefix = "EXECUTE SP_512_CON_SEC_PA ",
      .options = kReading,
      .checks = checks::kNoneNoRowMessage,
      .failureText =
          "Problema na Consulta da Nota Fiscal do Destinatário. Contacte o Administrador do "
          "Sistema.",
      .noRowMessage = "Problema na Consulta da solicitação da Nota Fiscal do Destinatário PA. ",
  };
  // The scheduling is not sent: the request alone identifies what to read.
  return callProcedure(ctx, msg, proc,
                       {.arguments = [&](Arguments& a) { a.number(requestId); },
                        .read =
                            [&](Recordset& rs) {
                              // The recordset is moved to its end and back so that reading starts
                              // at the first row; only that row's columns are read.
                              rs.MoveLast();
                              rs.MoveFirst();
                              readText(rs, "ordem_servico_id", out.serviceOrderId);
                              readText(rs, "num_os", out.serviceOrderNumber);
                              readText(rs, "booking_id", out.bookingId);
                              readText(rs, "num_booking", out.bookingNumber);
                              readText(rs, "viagem_navio_id", out.voyageId);
                              readText(rs, "desc_viagem_navio", out.voyageDescription);
                              readText(rs, "container_id", out.containerId);
                              readText(rs, "num_container", out.containerNumber);
                              readText(rs, "tab_tipo_container_id", out.containerType);
                              readText(rs, "tara", out.tare);
                              readText(rs, "num_lacre_cia_maritima", out.seal1);
                              readText(rs, "num_lacre_receita_federal", out.seal2);
                              readText(rs, "num_lacre_min_saude", out.seal3);
                              readText(rs, "flag_veic", out.vehicleFlag);
                            }});
}

bool mConsulta_Emb_Dest_PA(const Context& ctx, const Variant& requestId,
                           const Variant& schedulingId, const Variant& queryFlag,
                           RequestParties& out, Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mConsulta_Emb_Dest_PA",
      .prefix = "EXECUTE SP_512_CON_EMB_DEST_PA ",
      .options = kReading,
      .checks = checks::kNone,
      .failureText =
          "Problema na Consulta do Remetente/Destinatario da Nota Fiscal do "
          "Destinatário PA. Contacte o Administrador do Sistema.",
  };
  return callProcedure(
      ctx, msg, proc,
      {.arguments =
           [&](Arguments& a) {
             // The arguments come from the parties the caller has already placed in out, and the
             // read below then overwrites those same parties with the answer.
             const PartyData &consignee = out.consignee, &shipper = out.shipper,
                             &recipient = out.recipient;
             a.number(requestId);
             a.number(consignee.id).number(consignee.addressId);
             // Shipper and recipient must hold a state registration here, since it is dereferenced
             // unchecked; the consignee's is not sent.
             a.number(shipper.id).number(shipper.addressId).text(*shipper.stateRegistration);
             a.number(recipient.id).number(recipient.addressId).text(*recipient.stateRegistration);
             a.number(schedulingId);
             a.text(queryFlag);
           },
       .read =
           [&](Recordset& rs) {
             rs.MoveLast();
             rs.MoveFirst();
             readText(rs, "flag_redespachar", out.redispatchFlag);
             // The consignee passes no state-registration column; its stateRegistration is read
             // only if it already holds a value.
             readParty(rs, "consignatario_id", "end_consignatario_id", {}, "consig_",
                       out.consignee);
             readParty(rs, "remetente_id", "end_remetente_id", "remet_pj_inscr_estadual", "remet_",
                       out.shipper);
             readParty(rs, "destinatario_id", "end_destinatario_id", "dest_pj_inscr_estadual",
                       "dest_", out.recipient);
           }});
}

bool mConsulta_Flag_NF_EDI_PA(const Context& ctx, const Variant& shipperId,
                              const Variant& shipperStateRegistration, Variant& ediFlag,
                              Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mConsulta_Flag_NF_EDI_PA",
      .prefix = "EXECUTE SP_512_CON_FLAG_NF_EDI_PA ",
      .options = kReading,
      .checks = checks::kNone,
      .failureText =
          "Problema na verificação das Notas Fiscais do EDI. Contacte o Administrador do Sistema.",
  };
  return callProcedure(
      ctx, msg, proc,
      {.arguments =
           [&](Arguments& a) { a.number(shipperId).text(shipperStateRegistration).end(" "); },
       .read = [&](Recordset& rs) { readText(rs, "flag_edi", ediFlag); }});
}

bool mConsulta_Item_NF_PA(const Context& ctx, const Variant& invoiceId, Variant& items,
                          Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mConsulta_Item_NF_PA",
      .prefix = "EXECUTE SP_512_CON_ITEM_NF_PA ",
      .options = kReading,
      .checks = checks::kNone,
      .failureText =
          "Problema na Consulta dos Itens da Nota Fiscal PA. Contacte o Administrador do Sistema.",
  };
  return readAllRows(ctx, msg, proc, invoiceId, items);
}

bool mConsulta_Item_NF_Veic_PA(const Context& ctx, const Variant& invoiceId, Variant& vehicles,
                               Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mConsulta_Item_NF_Veic_PA",
      .prefix = "EXECUTE SP_512_CON_ITEM_NF_VEIC_PA ",
      .options = kReading,
      .checks = checks::kNone,
      .failureText =
          "Problema na Consulta do Item de Veiculo da Nota Fiscal PA. Contacte o "
          "Administrador do Sistema.",
  };
  return readAllRows(ctx, msg, proc, invoiceId, vehicles);
}

bool mConsulta_NF_Emb_Dest_PA(const Context& ctx, const Variant& requestId, const Variant&,
                              const PairIds& pair, Variant& invoices, Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mConsulta_NF_Emb_Dest_PA",
      .prefix = "EXECUTE SP_512_CON_NF_EMB_DEST_PA ",
      .options = kReading,
      .checks = checks::kNone,
      .failureText = "Problema na Consulta da Nota Fiscal PA. Contacte o Administrador do Sistema.",
  };
  // The minimum number of rows the front end shows; a missing parameter leaves it at 0.
  Variant minimumRows{0};
  // A failed lookup returns false before the procedure is ever called.
  if (!mBusca_Tab_Parametro_Sistema(ctx, Variant(kMinimumRowsParameter), minimumRows, msg))
    return false;
  // Computed wide: the parameter may be any 32-bit number, the smallest included.
  std::int64_t lastRow = std::int64_t{toInt32(minimumRows)} - 1;

  // Filled by read and used only in then, which turns it into the invoice matrix.
  Variant answer;
  return callProcedure(
      ctx, msg, proc,
      {.arguments =
           [&](Arguments& a) {
             // The scheduling is not sent.
             a.number(requestId);
             a.number(pair.shipperId).number(pair.shipperAddressId);
             a.text(pair.shipperStateRegistration);
             a.number(pair.recipientId).number(pair.recipientAddressId);
             a.text(pair.recipientStateRegistration);
           },
       .read = [&](Recordset& rs) { answer = allRows(rs); },
       .onNoRow =
           [&] {
             // With no row, the matrix is all empty: a minimum of 20 gives rows 0..19. A minimum
             // of 0 gives a last row of -1, which emptyInvoiceMatrix reports as subscript out of
             // range, and a minimum above 1,000,000 is an overflow.
             if (lastRow >= kMostMinimumRows) throwOverflow();
             invoices = Variant(emptyInvoiceMatrix(lastRow));
           },
       .then =
           [&] {
             const SafeArray& a = answer.array();
             // Here a minimum of 0 or less does not fail: the last row becomes 1, so the matrix
             // has at least rows 0..1.
             if (lastRow < 0) lastRow = 1;
             if (lastRow >= kMostMinimumRows) throwOverflow();
             // The matrix covers whichever is larger: answer rows 0..4 with a minimum of 10 give
             // rows 0..9, and answer rows 0..30 give rows 0..30.
             invoices = Variant(emptyInvoiceMatrix(std::max<std::int64_t>(lastRow, a.ubound(2))));
             SafeArray& m = invoices.array();
             const std::int32_t lastColumn = a.ubound(1);
             // Each answer cell is copied to the same column and row of the matrix.
             for (std::int32_t r = a.lbound(2); r <= a.ubound(2); ++r) {
               for (std::int32_t c = a.lbound(1); c <= lastColumn; ++c) {
                 m(c, r) = a(c, r);
                 // The last answer column's value is also copied into the kNcmId column of the
                 // same row.
                 if (c == lastColumn) m(kNcmId, r) = a(c, r);
               }
               // Rows whose adjusted id is not above zero get no items or vehicles; a null id
               // compares false, and a text that is not a number raises a type mismatch.
               if (!numGt(gAjusta_Decimal(m(kId, r)), 0)) continue;
               // Fresh holders per invoice: one without items gets an empty value.
               Variant items, vehicles;
               // A failed item or vehicle query returns false at once, leaving invoices with only
               // the rows filled so far.
               if (!mConsulta_Item_NF_PA(ctx, m(kId, r), items, msg)) return false;
               m(kItems, r) = std::move(items);
               if (!mConsulta_Item_NF_Veic_PA(ctx, m(kId, r), vehicles, msg)) return false;
               m(kVehicles, r) = std::move(vehicles);
             }
             return true;
           }});
}

bool mVerifica_CTAC_Emitido(const Context& ctx, const Variant& bookingId, const Variant&,
                            const Variant& requestId, Variant& msg) {
  // No read is given: the result is only callProcedure's boolean, judged by
  // checks::kStatusPositive. The request is sent before the booking, the reverse of the parameter
  // order.
  static constexpr Procedure proc{
      .routine = "mVerifica_CTAC_Emitido",
      .prefix = "EXECUTE SP_512_VER_CTAC_EMITIDO_PA ",
      .options = kReading,
      .checks = checks::kStatusPositive,
      .failureText =
          "Problema na Consulta da Associação Container/Nf. Contacte o Administrador do Sistema.",
  };
  // The container is accepted for the callers' sake and not sent.
  return callProcedure(ctx, msg, proc,
                       {.arguments = [&](Arguments& a) { a.number(requestId).number(bookingId); }});
}

}  // namespace nfpa::mNFPA
