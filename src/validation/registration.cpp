// The rules of a registration, numbered as they run; the trap's step is the rule's number.
//
// Each rule either holds or ends the check with false and one message: the message of the
// validator or routine that refused, or the text quoted here. A run-time error anywhere (a
// matrix too narrow for a column a rule reads, a check-digit component that cannot be
// created) ends in the trap.
#include "validation/registration.h"

#include "db/literals.h"
#include "db/matrices.h"
#include "db/parameters.h"
#include "db/trap.h"
#include "platform/text.h"
#include "validation/container.h"
#include "validation/field_validators.h"
#include "validation/header_rules.h"
#include "validation/invoice_matrix.h"
#include "validation/matrix_fields.h"
#include "validation/party.h"
#include "validation/proposal.h"
#include "validation/values.h"

namespace nfpa::mNFPA {

namespace {

using rules::kAmountMaximum;
using rules::kCodeMaximum;

// What the header rules find out and the row rules use.
struct Carried {
  Variant quantitySwitch;  // system parameter 2112: "S" counts the recipients of a container
  Variant ownContainer, modal, vehicleFlag, ncmFlag, family;  // the booking's proposal
  Variant invoiceNumberFlag;   // "N" frees the invoice number (type 95 or family 44)
  Variant storedInvoicesFlag;  // "S": some row already has a recipient transport document
  Variant portFlag;            // "S": the cargo ends at the booking's final port
};

// The numeric value of a value trimmed, through the number normaliser.
double numberOf(const Variant& v) {
  return toNumber(gAjusta_Decimal(trimmed(v)));
}

bool isS(const Variant& v) {
  return textEq(trimmed(v), "S");
}

bool fail(Variant& msg, std::string text) {
  msg = Variant(std::move(text));
  return false;
}

// Rules 15 to 18 for one party: registered first when new, then its ids and state
// registration required.
struct PartyLabels {
  const char* id;
  const char* addressId;
  const char* stateRegistration;
};

bool checkParty(const Context& ctx, RegistrationParty& p, const PartyLabels& labels, Trap& t,
                Variant& msg) {
  const Variant& user = ctx.user;
  const Variant required("S");
  t.step = 15;
  if (textEq(p.isNew, "S")) {
    NewParty party{.stateRegistration = p.stateRegistration,
                   .name = p.name,
                   .type = p.type,
                   .cpfCnpj = p.cpfCnpj,
                   .address = p.address,
                   .municipalityId = p.municipalityId};
    if (!mConsiste_Pessoa_Endereco_Pessoa(ctx, party, msg)) return false;
    RegisteredParty registered{
        .personId = p.id, .addressId = p.addressId, .stateRegistration = p.stateRegistration};
    if (!mInclui_Pessoa_Endereco_Pessoa(ctx, party, registered, msg)) return false;
    p.isNew = Variant("N");
  }
  t.step = 16;
  if (!gConsiste_Inteiro(labels.id, p.id, 0, kCodeMaximum, user, msg, required)) return false;
  t.step = 17;
  if (!gConsiste_Inteiro(labels.addressId, p.addressId, 0, kCodeMaximum, user, msg, required))
    return false;
  t.step = 18;
  return gConsiste_String(labels.stateRegistration, p.stateRegistration, 15, user, msg, required);
}

// Rules 1 to 23: the header, the proposal behind the booking, the container, and the parties.
bool checkHeader(const Context& ctx, Registration& reg, Variant& proposalType, Carried& c, Trap& t,
                 Variant& msg) {
  const Variant& user = ctx.user;
  const Variant required("S"), optional("N"), none("");

  t.step = 1;
  if (!mConsulta_TAB_PARAMETRO_SISTEMA(2112, ctx, c.quantitySwitch, msg)) return false;
  t.step = 2;
  Variant unused;
  if (!mConsulta_TAB_PARAMETRO_SISTEMA(23023, ctx, unused, msg)) return false;

  t.step = 3;  // to 5
  if (!rules::registrationKeys(ctx, reg.requestId, reg.schedulingId, reg.bookingId, msg))
    return false;
  t.step = 6;
  ProposalData proposal{.ownContainer = c.ownContainer,
                        .modal = c.modal,
                        .type = proposalType,
                        .vehicleFlag = c.vehicleFlag,
                        .ncmFlag = c.ncmFlag,
                        .family = c.family};
  if (!mConsulta_Proposta(ctx, reg.bookingId, proposal, msg)) return false;
  t.step = 7;
  if (!rules::serviceOrder(ctx, c.modal, reg.serviceOrderId, msg)) return false;
  t.step = 8;
  if (!gConsiste_Inteiro("Código do Navio/Viagem", reg.voyageId, 0, kCodeMaximum, user, msg,
                         required))
    return false;
  t.step = 9;
  if (!gConsiste_String("Container", reg.containerNumber, none, user, msg, required)) return false;

  t.step = 10;
  if (!rules::containerNumber(ctx, c.ownContainer, reg.containerNumber, msg)) return false;
  t.step = 11;
  if (!gConsiste_Numero("Tara", reg.tare, 0, kAmountMaximum, user, msg, required)) return false;
  t.step = 12;
  if (!rules::anySeal(reg.seal1, reg.seal2, reg.seal3)) return fail(msg, rules::kNoSeal);
  t.step = 13;
  if (!gConsiste_String("Indicativo de Redespacho", reg.redispatchFlag, 1, user, msg, optional))
    return false;
  t.step = 14;
  if (isS(reg.redispatchFlag)) {
    if (!gConsiste_Inteiro("Consignatário", reg.consigneeId, 1, kCodeMaximum, user, msg, required))
      return fail(msg, "O campo Consignatário é obrigatório quando há Redespacho");
    if (!gConsiste_Inteiro("Endereço Consignatário", reg.consigneeAddressId, 1, kCodeMaximum, user,
                           msg, required))
      return fail(msg, "O campo Endereço Consignatário é obrigatório quando há Redespacho");
  }

  if (!checkParty(ctx, reg.shipper,
                  {"Embarcador", "Endereço de Embarcador", "Inscr Est. do Embarcador"}, t, msg))
    return false;
  t.step = 19;
  if (!checkParty(ctx, reg.recipient,
                  {"Destinatário", "Endereço de Destinatário", "Inscr Est. do Destinatário"}, t,
                  msg))
    return false;
  t.step = 20;
  // The same party under two state registrations is two parties.
  if (numberOf(reg.recipient.id) == numberOf(reg.shipper.id) &&
      toText(trimmed(reg.recipient.stateRegistration)) ==
          toText(trimmed(reg.shipper.stateRegistration)))
    return fail(msg, "O Destinatário não pode ser igual ao Embarcador.");
  t.step = 21;
  if (!mVerifica_Lista_Dest_Proposta(ctx, reg.bookingId, reg.recipient.id, reg.recipient.addressId,
                                     msg))
    return false;
  t.step = 22;
  const bool noInvoiceNumber =
      numEq(gAjusta_Decimal(proposalType), 95) || numEq(gAjusta_Decimal(c.family), 44);
  c.invoiceNumberFlag = Variant(noInvoiceNumber ? "N" : "S");
  t.step = 23;
  const bool chargedPerVolume =
      (numEq(gAjusta_Decimal(proposalType), 94) && numGt(gAjusta_Decimal(reg.bookingId), 0)) ||
      (numGt(gAjusta_Decimal(reg.schedulingId), 0) &&
       toText(gNulo_Para_Vazio(proposalType)).empty());
  if (chargedPerVolume) {
    Variant volumeCheck("");
    if (!mConsiste_Volume_Tipo_Proposta(ctx, reg.bookingId, reg.schedulingId, volumeCheck, msg))
      return false;
  }
  return true;
}

// Rule 28.12: the vehicles of row `row`, when the proposal asks for them.
bool checkVehicles(const Context& ctx, const Variant& vehicleColumn, std::int32_t row,
                   Variant& msg) {
  if (!vehicleColumn.isArray())
    return fail(msg, toText(lineLabel("Nenhum item de veiculo informado para a linha", row)));
  // The checks clean a copy: the vehicles are stored later from a copy of their own.
  SafeArray vehicles = vehicleColumn.array();
  using namespace matrix::vehicle;
  for (std::int32_t k = vehicles.lbound(2); k <= vehicles.ubound(2); ++k) {
    // All three read before the test: a matrix without one of them is an error even when an
    // earlier column already decides.
    const bool markBlank = blank(vehicles(kMark, k)),
               counterMarkBlank = blank(vehicles(kCounterMark, k)),
               chassisBlank = blank(vehicles(kChassis, k));
    if (markBlank && counterMarkBlank && chassisBlank) continue;
    if (!checkVehicleRow(vehicles, k, ctx.user, msg)) return false;
  }
  return true;
}

// Rule 28: every filled row, field by field.
bool checkRow(const Context& ctx, SafeArray& m, std::int32_t r, const Carried& c, Variant& msg) {
  using namespace matrix::invoice;
  const Variant required("S"), optional("N");
  const auto field = [&](std::int32_t column, const Variant& flag) {
    return checkField(matrix::kInvoiceLayout, column, m, r, flag, ctx.user, msg);
  };
  const std::string n = std::to_string(std::int64_t{r} + 1);

  if (!field(kNumber, c.invoiceNumberFlag) || !field(kSeries, optional) ||
      !field(kKindOfGoods, required) || !field(kNcm, c.ncmFlag))
    return false;
  // Lengths of the values as they stand; a null has none and passes both tests.
  const auto ncmLength = lengthOf(m(kNcm, r));
  if (ncmLength && *ncmLength > 0 && *ncmLength != 4)
    return fail(msg, "O campo NCM da linha " + n + " deve conter 4 dígitos.");
  if (ncmLength && *ncmLength > 0) {
    const auto ncmIdLength = lengthOf(m(kNcmId, r));
    if (ncmIdLength && *ncmIdLength == 0)
      return fail(msg, "Informe um código NCM válido para o campo da linha " + n);
  }
  if (!field(kWeight, required) || !field(kVolume, optional) || !field(kGoodsValue, required) ||
      !field(kInsuredValue, required) || !field(kPackages, required))
    return false;
  if (textEq(c.vehicleFlag, "S") && !checkVehicles(ctx, m(kVehicles, r), r, msg)) return false;
  return true;
}

// Rules 24 to 30: the invoice matrix and what the container already carries.
bool checkInvoices(const Context& ctx, Registration& reg, Carried& c, Trap& t, Variant& msg) {
  t.step = 24;
  bool anyFilled = false;
  if (reg.invoices.isArray()) {
    const SafeArray& m = reg.invoices.array();
    for (std::int32_t r = m.lbound(2); r <= m.ubound(2) && !anyFilled; ++r)
      anyFilled = invoiceRowFilled(m, r);
  }
  if (!anyFilled) return fail(msg, "Informe ao menos uma Nota Fiscal para efetuar a gravação.");
  SafeArray& m = reg.invoices.array();

  t.step = 25;
  c.storedInvoicesFlag = Variant("");
  for (std::int32_t r = m.lbound(2); r <= m.ubound(2); ++r) {
    if (positiveNumber(m(matrix::invoice::kTransportDocumentId, r))) {
      c.storedInvoicesFlag = Variant("S");
      break;
    }
  }
  t.step = 26;
  if (!mBusca_PORTO_FINAL(reg.bookingId, ctx, c.portFlag, msg)) return false;

  const PairIds pair{.shipperId = reg.shipper.id,
                     .shipperAddressId = reg.shipper.addressId,
                     .shipperStateRegistration = reg.shipper.stateRegistration,
                     .recipientId = reg.recipient.id,
                     .recipientAddressId = reg.recipient.addressId,
                     .recipientStateRegistration = reg.recipient.stateRegistration};
  t.step = 27;
  if (!isS(reg.redispatchFlag) && !isS(c.portFlag) &&
      text::toUpper(toText(c.quantitySwitch)) == "S") {
    if (!mVerifica_QTDE_Dest_Container(ctx, reg.requestId, reg.bookingId, pair,
                                       c.storedInvoicesFlag, msg))
      return false;
  }
  t.step = 28;
  for (std::int32_t r = m.lbound(2); r <= m.ubound(2); ++r) {
    if (!invoiceRowFilled(m, r)) continue;
    if (!checkRow(ctx, m, r, c, msg)) return false;
  }
  t.step = 29;
  if (auto repeated = repeatedInvoiceNumber(m)) return fail(msg, std::move(*repeated));
  t.step = 30;
  if (numGt(gAjusta_Decimal(reg.requestId), 0)) {
    if (!mVerifica_Nota_Container(ctx, reg.requestId, pair, reg.invoices, msg)) return false;
  }
  return true;
}

}  // namespace

bool mConsiste_NF_PA(const Context& ctx, Registration& reg, Variant& proposalType, Variant& msg) {
  Trap trap{
      "Problema na Consistência do Cadastro de NFs do Posto Avançado. Contacte o "
      "Administrador do Sistema.",
      "mConsiste_NF_PA"};
  return guarded(ctx, msg, trap, [&](Trap& t) {
    Carried carried;
    if (!checkHeader(ctx, reg, proposalType, carried, t, msg)) return false;
    if (!checkInvoices(ctx, reg, carried, t, msg)) return false;
    t.step = 31;
    return true;
  });
}

}  // namespace nfpa::mNFPA
