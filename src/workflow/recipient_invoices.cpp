/*
 * Stores the recipient's transport document and its invoices through write procedures. Each
 * procedure is described by a static Procedure and run by callProcedure with an argument builder
 * and, where ids come back, a reader. Two shared helpers emit the document fields and the invoice
 * fields in one fixed order, so an insert and an alter send the same sequence. They differ only in
 * the ids placed before it and the proposal data placed after it. Ids read back reach the caller's
 * variables only when they are not 0. The invoice alter instead always reports a split as a parent
 * document and a child invoice.
 */
#include "workflow/recipient_invoices.h"

#include "db/literals.h"
#include "db/procedure.h"
#include "validation/values.h"

namespace nfpa::mNFPA {

namespace {

// From the recipient's address to the destination port: the same in insert and alter.
void documentArguments(Arguments& a, const RecipientDocument& doc,
                       const Variant& recipientStateRegistration,
                       const Variant& shipperStateRegistration, const Variant& user) {
  // Each call appends the next argument, so this sequence must match the procedure's parameter
  // list. The insert and the alter of the document both depend on it.
  a.number(doc.recipientAddressId).number(doc.shipperAddressId).number(doc.bookingId);
  a.text(doc.redispatchFlag).number(doc.consigneeId).number(doc.consigneeAddressId);
  a.text(recipientStateRegistration).text(shipperStateRegistration).number(user);
  // The list is closed here, so a caller can put arguments before the document fields but not
  // after them.
  a.number(doc.originPort).number(doc.destinationPort).end(" ");
}

// From the invoice number to the user: the same in insert and alter.
void invoiceArguments(Arguments& a, const InvoiceFields& f, const Variant& user) {
  // There is no end call here: both invoice procedures append the proposal type and the booking
  // after the user, then close the list themselves.
  a.text(f.number).number(f.packages).decimal(f.weight).text(f.series);
  a.text(f.extraText).number(f.extraNumber).decimal(f.insuredValue).decimal(f.goodsValue);
  a.decimal(f.volume).text(f.kindOfGoods).number(user);
}

}  // namespace

bool mInclui_NF_Dest_PA(const Context& ctx, const RecipientDocument& doc,
                        const Variant& recipientStateRegistration,
                        const Variant& shipperStateRegistration, Variant& documentId,
                        Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mInclui_NF_Dest_PA",
      .prefix = "EXEC SP_512_INC_NF_DEST_PA ",
      .options = kWriting,
      .checks = checks::kWritten,
      .failureText =
          "Problema na Inclusão da Nf de Destinatário. Contacte o Administrador do Sistema.",
      .labels = Procedure::Labels::Colon,
  };
  return callProcedure(ctx, msg, proc,
                       {.arguments =
                            [&](Arguments& a) {
                              documentArguments(a, doc, recipientStateRegistration,
                                                shipperStateRegistration, ctx.user);
                            },
                        .read =
                            [&](Recordset& rs) {
                              // The id is normalised first and kept only when it is not 0. A null
                              // or empty value therefore leaves documentId as the caller passed
                              // it.
                              const Variant id = gAjusta_Decimal(rs.Fields("Docto_Transporte_ID"));
                              if (numNe(id, 0)) documentId = id;
                            }});
}

bool mAltera_NF_Dest_PA(const Context& ctx, const Variant& documentId, const RecipientDocument& doc,
                        Variant& recipientStateRegistration, Variant& shipperStateRegistration,
                        Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mAltera_NF_Dest_PA",
      .prefix = "EXEC SP_512_ALT_NF_DEST_PA ",
      .options = kWriting,
      .checks = checks::kWritten,
      .failureText =
          "Problema na Alteração da Nf de Destinatário. Contacte o Administrador do Sistema.",
      .labels = Procedure::Labels::Colon,
  };
  return callProcedure(ctx, msg, proc, {.arguments = [&](Arguments& a) {
                         // The blanks are stripped in the caller's own variables, not in a copy,
                         // and only on this path. The insert sends the state registrations as the
                         // caller holds them.
                         removeBlanks(recipientStateRegistration);
                         removeBlanks(shipperStateRegistration);
                         // The document id goes before the shared document fields. With no reader,
                         // the alter reports only success, or failure with msg.
                         a.number(documentId);
                         documentArguments(a, doc, recipientStateRegistration,
                                           shipperStateRegistration, ctx.user);
                       }});
}

bool mInclui_Nota_Fiscal_PA(const Context& ctx, const Variant& documentId,
                            const InvoiceFields& invoice, Variant& invoiceId, Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mInclui_Nota_Fiscal_PA",
      .prefix = "EXEC SP_512_INC_NOTA_FISCAL_PA ",
      .options = kWriting,
      .checks = checks::kWritten,
      .failureText = "Problema na Inclusão da Nota Fiscal. Contacte o Administrador do Sistema.",
      .labels = Procedure::Labels::Colon,
  };
  return callProcedure(ctx, msg, proc,
                       {.arguments =
                            [&](Arguments& a) {
                              // The document id comes first, then the invoice fields, then the
                              // proposal type and the booking. Only the two invoice procedures
                              // send the proposal type.
                              a.number(documentId);
                              invoiceArguments(a, invoice, ctx.user);
                              a.number(invoice.proposalType).number(invoice.bookingId).end(" ");
                            },
                        .read =
                            [&](Recordset& rs) {
                              // The field is compared raw with 0 and normalised only when kept, as
                              // in the scheduling link. A 0 leaves invoiceId unchanged.
                              const Variant id = rs.Fields("nota_fiscal_id");
                              if (numNe(id, 0)) invoiceId = gAjusta_Decimal(id);
                            }});
}

bool mAltera_Nota_Fiscal_PA(const Context& ctx, const Variant& invoiceId, const Variant& documentId,
                            const InvoiceFields& invoice, InvoiceSplit& split, Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mAltera_Nota_Fiscal_PA",
      .prefix = "EXEC SP_512_ALT_NOTA_FISCAL_PA ",
      .options = kWriting,
      .checks = checks::kWritten,
      .failureText = "Problema na Alteração da Nota Fiscal. Contacte o Administrador do Sistema.",
      .labels = Procedure::Labels::Colon,
  };
  return callProcedure(
      ctx, msg, proc,
      {.arguments =
           [&](Arguments& a) {
             // The invoice id comes before the document id. Swapping them would alter the wrong
             // row without any error from this code.
             a.number(invoiceId).number(documentId);
             invoiceArguments(a, invoice, ctx.user);
             // The proposal type and the booking follow the shared invoice fields under separators
             // set explicitly here, while the insert appends them directly.
             a.separator(",  ").number(invoice.proposalType);
             a.separator(", ").number(invoice.bookingId).end(" ");
           },
       .read =
           [&](Recordset& rs) {
             // Unlike the other readers, both fields are written without a test. A null or empty
             // value normalises to 0, so the caller sees 0 rather than what split held before.
             split.parentDocumentId = toInt32(gAjusta_Decimal(rs.Fields("docto_transp_pai_id")));
             split.childInvoiceId = toInt32(gAjusta_Decimal(rs.Fields("nota_fiscal_filha_id")));
           }});
}

bool mExclui_Nota_Fiscal_PA(const Context& ctx, const Variant& invoiceId, Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mExclui_Nota_Fiscal_PA",
      .prefix = "EXEC SP_512_EXC_NF_PA ",
      .options = kWriting,
      .checks = checks::kWritten,
      .failureText = "Problema na Exclusão da Nota Fiscal. Contacte o Administrador do Sistema.",
      .labels = Procedure::Labels::Colon,
  };
  // Only the invoice id and the user are sent, with no end(" ") and no reader. Success and msg are
  // all that come back.
  return callProcedure(ctx, msg, proc,
                       {.arguments = [&](Arguments& a) { a.number(invoiceId).number(ctx.user); }});
}

bool mAltera_Valores_NF_Dest_PA(const Context& ctx, const Variant& documentId, Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mAltera_Valores_NF_Dest_PA",
      .prefix = "EXEC SP_512_ALT_VAL_NF_DEST_PA ",
      .options = kWriting,
      .checks = checks::kWritten,
      .failureText =
          "Problema na Atualização dos Valores da Nf de Destinatário. Contacte o "
          "Administrador do Sistema.",
      .labels = Procedure::Labels::Colon,
  };
  // It takes the same two arguments as the invoice delete, but keyed by the document.
  return callProcedure(ctx, msg, proc,
                       {.arguments = [&](Arguments& a) { a.number(documentId).number(ctx.user); }});
}

bool mAtualiza_Consignatario_PA(const Context& ctx, const Variant& requestId,
                                const Variant& consigneeId, const Variant& consigneeAddressId,
                                const Variant& redispatchFlag, const Variant& schedulingId,
                                Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mAtualiza_Consignatario_PA",
      .prefix = "EXEC SP_512_ATU_CONSIG_NF_PA ",
      .options = kWriting,
      .checks = checks::kWritten,
      .failureText =
          "Problema na Atualização do Consignatário das Notas Fiscais dos "
          "destinatários. Contacte o Administrador do Sistema.",
      .labels = Procedure::Labels::Colon,
  };
  return callProcedure(ctx, msg, proc, {.arguments = [&](Arguments& a) {
                         // The arguments go in the method's own parameter order, the re-dispatch
                         // flag as text and the list closed with end(" "). No user is sent, unlike
                         // most procedures here.
                         a.number(requestId).number(consigneeId).number(consigneeAddressId);
                         a.text(redispatchFlag).number(schedulingId).end(" ");
                       }});
}

bool mAtualiza_Status_NF_PA(const Context& ctx, const Variant& requestId,
                            const Variant& schedulingId, Variant& msg) {
  static constexpr Procedure proc{
      .routine = "mAtualiza_Status_NF_PA",
      .prefix = "EXEC SP_512_ATU_STATUS_NF_PA ",
      .options = kWriting,
      .checks = checks::kWritten,
      .failureText =
          "Problema na Atualização do status das Notas Fiscais dos destinatários. "
          "Contacte o Administrador do Sistema.",
      .labels = Procedure::Labels::Colon,
  };
  return callProcedure(ctx, msg, proc, {.arguments = [&](Arguments& a) {
                         // As with the consignee update, no user is sent, only the request and the
                         // scheduling, in that order.
                         a.number(requestId).number(schedulingId).end(" ");
                       }});
}

}  // namespace nfpa::mNFPA
