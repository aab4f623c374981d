// The registration, step by step; the trap's step is the step's number.
#include "workflow/registration.h"

#include <string>

#include "db/cleaned.h"
#include "db/literals.h"
#include "db/matrices.h"
#include "db/unit_of_work.h"
#include "items/items.h"
#include "items/row_ids.h"
#include "items/vehicles.h"
#include "queries/invoice_query.h"
#include "validation/invoice_matrix.h"
#include "validation/values.h"
#include "workflow/links.h"
#include "workflow/recipient_invoices.h"
#include "workflow/request.h"
#include "workflow/write_keys.h"

namespace nfpa::mNFPA {

using namespace matrix::invoice;

namespace {

// The character filter, written back as text; null is taken as the empty text.
void filtered(Variant& v) {
  if (v.isNull()) v = Variant(std::string());
  filterInPlace(v);
}

// A state registration without line breaks (CR LF pairs), tabs and blanks.
void withoutSpacing(Variant& v) {
  std::string text = toText(v);
  for (std::string::size_type at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 2);
  std::erase(text, '\t');
  std::erase(text, ' ');
  v = Variant(std::move(text));
}

// Step 1: the fourteen parameters, the two state registrations, and columns up to 9 of every
// row of the matrix; the caller keeps them cleaned, whatever the call's result.
void clean(Registration& reg) {
  for (Variant* v :
       {&reg.requestId, &reg.schedulingId, &reg.serviceOrderId, &reg.bookingId,
        &reg.containerNumber, &reg.redispatchFlag, &reg.consigneeId, &reg.consigneeAddressId,
        &reg.shipper.id, &reg.shipper.addressId, &reg.recipient.id, &reg.recipient.addressId,
        &reg.shipper.stateRegistration, &reg.recipient.stateRegistration}) {
    filtered(*v);
    if (v == &reg.shipper.stateRegistration || v == &reg.recipient.stateRegistration)
      withoutSpacing(*v);
    keepCleaned(*v);
  }
  if (!reg.invoices.isArray()) return;  // the validation refuses it
  SafeArray& m = reg.invoices.array();
  for (std::int32_t r = m.lbound(2); r <= m.ubound(2); ++r)
    for (std::int32_t c = m.lbound(1); c <= kPackages; ++c) {
      filtered(m(c, r));
      keepCleaned(m(c, r));
    }
}

bool positive(const Variant& v) {
  return numGt(gAjusta_Decimal(v), 0);
}

// What the rows of one call share.
struct Row {
  const Context& ctx;
  Registration& reg;
  SchedulingPorts& ports;
  Variant& msg;

  RecipientDocument document() const {
    return {.recipientAddressId = reg.recipient.addressId,
            .shipperAddressId = reg.shipper.addressId,
            .bookingId = reg.bookingId,
            .redispatchFlag = reg.redispatchFlag,
            .consigneeId = reg.consigneeId,
            .consigneeAddressId = reg.consigneeAddressId,
            .originPort = ports.origin,
            .destinationPort = ports.destination};
  }

  // Items (column 12) and vehicles (column 13) are written in the caller's nested matrices,
  // so that the ids of new ones come back in their column 0 and the matrix sent again alters
  // them instead of inserting them a second time. An invoice without an item matrix but with
  // an NCM gets one item that carries only the NCM id (on every save of a stored invoice).
  bool items(SafeArray& m, std::int32_t r, RowIds ids) {
    const Variant invoiceId = gAjusta_Decimal(m(kId, r));
    if (m(kItems, r).isArray()) {
      if (!writeItems(ctx, m(kItems, r).array(), invoiceId, ids, msg)) return false;
    } else if (lengthOf(m(kNcm, r)).value_or(0) > 0) {
      Variant unused;
      const Variant none("");
      const ItemFields ncmOnly{.text = none, .ncmId = m(kNcmId, r), .unit = none, .quantity = none};
      if (!mInclui_Item_NF_PA(ctx, invoiceId, ncmOnly, unused, msg)) return false;
    }
    if (m(kVehicles, r).isArray() &&
        !writeVehicles(ctx, m(kVehicles, r).array(), invoiceId, ids, msg))
      return false;
    return true;
  }
};

}  // namespace

bool invoiceRowOccupied(const SafeArray& m, std::int32_t r) {
  return !blank(m(kNumber, r)) || filledInRowTest(m(kSeries, r)) || !blank(m(kKindOfGoods, r)) ||
         !blank(m(kNcm, r)) || !blank(m(kWeight, r)) || filledInRowTest(m(kVolume, r)) ||
         filledInRowTest(m(kGoodsValue, r)) || filledInRowTest(m(kInsuredValue, r)) ||
         filledInRowTest(m(kPackages, r));
}

bool saveRegistration(const Context& ctx, Registration& reg, Variant& msg, Trap& t) {
  t.step = 1;
  clean(reg);
  // Everything the call may write is known now, before its first command opens the unit.
  if (ctx.unit) ctx.unit->writesOnly(registrationKeys(reg));

  t.step = 2;
  // A whole number, 0 until the booking's proposal gives its type: a booking without proposal
  // leaves it 0, which is not the empty type that asks a scheduling for the volume check. A
  // proposal whose type is null gives the empty text, which does.
  Variant proposalType(std::int32_t{0});
  if (!mConsiste_NF_PA(ctx, reg, proposalType, msg)) return false;

  t.step = 3;
  Variant containerId;
  if (!toText(gNulo_Para_Vazio(reg.containerNumber)).empty()) {
    if (!mConsiste_Dupl_Solicit(ctx, reg.voyageId, reg.containerNumber, reg.containerTypeId,
                                reg.requestId, Variant(""), msg))
      return false;
    if (!mGrava_Container(ctx, reg.containerTypeId, reg.containerNumber, reg.tare, containerId,
                          msg))
      return false;
    if (numEq(gAjusta_Decimal(containerId), 0)) {
      msg = Variant("Problemas ao Gravar/Buscar o Container. Contacte o Administrador do Sistema.");
      return false;
    }
  }

  t.step = 4;
  if (!mConsiste_Valores_NF(ctx, reg.invoices, msg)) return false;

  t.step = 5;
  if (!mConsiste_Booking_Container(ctx, reg.bookingId, containerId, reg.requestId,
                                   reg.serviceOrderId, msg))
    return false;

  t.step = 6;
  const RequestContainer container{.containerId = containerId,
                                   .tare = reg.tare,
                                   .seal1 = reg.seal1,
                                   .seal2 = reg.seal2,
                                   .seal3 = reg.seal3};
  if (numEq(gAjusta_Decimal(reg.requestId), 0)) {
    const NewRequest request{.bookingId = reg.bookingId,
                             .serviceOrderId = reg.serviceOrderId,
                             .voyageId = reg.voyageId,
                             .container = container};
    if (!mInclui_SEC_NF_PA(ctx, request, reg.requestId, msg)) return false;
  } else {
    if (!mVerifica_CTAC_Emitido(ctx, reg.bookingId, containerId, reg.requestId, msg)) return false;
    if (!mAltera_SEC_NF_PA(ctx, reg.requestId, container, msg)) return false;
  }

  t.step = 7;
  // The ports keep their values from one row to the next.
  Variant originPort, destinationPort;
  SchedulingPorts ports{.origin = originPort, .destination = destinationPort};
  Row row{.ctx = ctx, .reg = reg, .ports = ports, .msg = msg};
  SafeArray& m = reg.invoices.array();
  const Variant none("");
  for (std::int32_t r = m.lbound(2); r <= m.ubound(2); ++r) {
    Variant& invoiceId = m(kId, r);
    Variant& documentId = m(kTransportDocumentId, r);
    if (!invoiceRowOccupied(m, r)) {
      if (invoiceRowStored(m, r) && !mExclui_Nota_Fiscal_PA(ctx, invoiceId, msg)) return false;
      continue;
    }
    if (positiveNumber(reg.schedulingId) &&
        !mConsulta_Portos_Fracionada(ctx, reg.schedulingId, reg.recipient.addressId, ports, msg))
      return false;

    const InvoiceFields fields{.number = m(kNumber, r),
                               .packages = m(kPackages, r),
                               .weight = m(kWeight, r),
                               .series = m(kSeries, r),
                               .extraText = none,
                               .extraNumber = none,
                               .insuredValue = m(kInsuredValue, r),
                               .goodsValue = m(kGoodsValue, r),
                               .volume = m(kVolume, r),
                               .kindOfGoods = m(kKindOfGoods, r),
                               .proposalType = proposalType,
                               .bookingId = reg.bookingId};
    if (!invoiceRowStored(m, r)) {
      if (!mInclui_NF_Dest_PA(ctx, row.document(), reg.recipient.stateRegistration,
                              reg.shipper.stateRegistration, documentId, msg))
        return false;
      if (!mInclui_Nota_Fiscal_PA(ctx, gAjusta_Decimal(documentId), fields, invoiceId, msg))
        return false;
      if (!row.items(m, r, RowIds::Ignored)) return false;
      // The request link's id goes to column 13, unless the column holds the row's vehicles,
      // which the caller sends again with the same matrix.
      Variant dropped;
      Variant& link = m(kVehicles, r).isArray() ? dropped : m(kVehicles, r);
      if (positive(reg.requestId) && positiveNumber(documentId) &&
          !mInclui_Solicit_Docto_Transp_PA(ctx, gAjusta_Decimal(documentId), reg.requestId, link,
                                           msg))
        return false;
      Variant schedulingLink("");
      if (positive(reg.schedulingId) && positiveNumber(documentId) &&
          !mInclui_Agend_Docto_Transp(ctx, reg.schedulingId, gAjusta_Decimal(trimmed(documentId)),
                                      schedulingLink, msg))
        return false;
    } else {
      if (!mAltera_NF_Dest_PA(ctx, gAjusta_Decimal(trimmed(documentId)), row.document(),
                              reg.recipient.stateRegistration, reg.shipper.stateRegistration, msg))
        return false;
      std::int32_t parentDocument = 0, childInvoice = 0;
      InvoiceSplit split{.parentDocumentId = parentDocument, .childInvoiceId = childInvoice};
      if (!mAltera_Nota_Fiscal_PA(ctx, invoiceId, gAjusta_Decimal(documentId), fields, split, msg))
        return false;
      if (!row.items(m, r, RowIds::Kept)) return false;
    }
    if (positiveNumber(documentId) &&
        !mAltera_Valores_NF_Dest_PA(ctx, gAjusta_Decimal(trimmed(documentId)), msg))
      return false;
  }

  t.step = 8;
  if (positive(reg.requestId) || positive(reg.schedulingId)) {
    if (textEq(reg.redispatchFlag, "S") &&
        !mAtualiza_Consignatario_PA(ctx, reg.requestId, reg.consigneeId, reg.consigneeAddressId,
                                    reg.redispatchFlag, reg.schedulingId, msg))
      return false;
    if (!mAtualiza_Status_NF_PA(ctx, reg.requestId, reg.schedulingId, msg)) return false;
  }
  t.step = 9;
  return true;
}

}  // namespace nfpa::mNFPA
