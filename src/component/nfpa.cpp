/*
 * Implements the ten public methods of the NFPA automation class and the compile-time table that
 * describes and dispatches them. Each method collects the addresses of all its by-reference
 * parameters, finds its own table entry by name at compile time, and passes both to methodFrame
 * with a body that sets the trap step and calls one or more business routines. describe builds
 * each entry and static_asserts parameter count, roles, names, kept column and summary. invoke,
 * findMethod and methods() all read kMethods, and registerClasses registers this class and the
 * check-digit class once.
 */
#include "component/nfpa.h"

#include <array>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "checkdigit/check_digit.h"
#include "component/frame.h"
#include "db/literals.h"
#include "db/matrices.h"
#include "deletion/deletion.h"
#include "edi/edi.h"
#include "items/items.h"
#include "items/vehicles.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "queries/invoice_query.h"
#include "queries/pair_list.h"
#include "queries/shipper_address.h"
#include "validation/values.h"
#include "workflow/registration.h"

namespace nfpa {

namespace {

// Counts a member's parameters from its pointer type alone; being constexpr, it feeds
// static_asserts and index sequences, giving 7 for gGrava_Item_NF_PA.
template <class... A>
constexpr std::size_t arity(Variant (NFPA::*)(A...)) {
  return sizeof...(A);
}

// Every by-reference parameter of method M, for its frame: none may be missing.
template <auto M, class... P>
std::array<Variant*, sizeof...(P)> parametersOf(P&... parameters) {
  // A method that leaves a parameter out of its list fails to compile, so the frame can give back
  // every parameter on a rollback.
  static_assert(sizeof...(P) == arity(M), "every parameter of the method, once");
  // Addresses of the caller's variants, so whatever the frame writes back lands in the caller's
  // parameters.
  return {&parameters...};
}

// Calls a method with the arguments of the span, which holds exactly as many as it takes.
template <auto M>
Variant callMember(NFPA& object, std::span<Variant* const> args) {
  // The immediately invoked template lambda spreads the span over the call: for arity 7 it calls
  // (object.*M)(*args[0], ..., *args[6]). It reads args without a size check, so invoke must
  // compare the count first.
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (object.*M)(*args[I]...);
  }
  (std::make_index_sequence<arity(M)>{});
}

// A parameter list fit for the table: names unique, the context parameters and the message
// present once each, and a direction that departs from the name's prefix explained by a note.
consteval bool wellFormed(std::span<const MethodParameter> parameters) {
  // Each of the four context and message roles must occur exactly once; a list with none or with
  // two of a role is refused.
  for (Role role : {Role::Connection, Role::Dialect, Role::User, Role::Message}) {
    int count = 0;
    for (const MethodParameter& p : parameters) count += p.role == role ? 1 : 0;
    if (count != 1) return false;
  }
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const MethodParameter& p = parameters[i];
    // Names must be non-empty and unique, checked against every earlier name.
    if (p.name.empty()) return false;
    for (std::size_t j = 0; j < i; ++j)
      if (parameters[j].name == p.name) return false;
    // A name whose prefix gives no direction, or another direction than the declared one, must
    // carry a note.
    const std::optional<Direction> prefix = prefixDirection(p.name);
    if ((!prefix || *prefix != p.direction) && p.note.empty()) return false;
  }
  return true;
}

// A kept column names none, or a parameter of the list that the method may write.
consteval bool keeps(std::span<const MethodParameter> parameters, KeptColumn kept) {
  // An empty parameter name means nothing is kept.
  if (kept.parameter.empty()) return true;
  for (const MethodParameter& p : parameters)
    if (p.name == kept.parameter) return p.direction != Direction::In && kept.column >= 0;
  return false;
}

// A summary is one line of text, without a closing period (a title, where one shows it).
consteval bool oneLine(std::string_view summary) {
  // "Saves items" passes; an empty text, two lines or a trailing period do not.
  return !summary.empty() && summary.find('\n') == std::string_view::npos &&
         !summary.ends_with('.');
}

template <auto M, const auto& P, const MethodTraits& T>
consteval MethodDescription describe(int dispid, std::string_view name) {
  // Every assertion runs at compile time, so a bad description stops the build instead of failing
  // a call; P must be a static array for it to be a template argument.
  static_assert(std::size(P) == arity(M),
                "the parameter list and the declaration differ in length");
  static_assert(wellFormed(P), "parameter list not well formed");
  static_assert(keeps(P, T.kept), "the kept column names a matrix the method writes");
  static_assert(oneLine(T.summary), "every method has a summary of one line");
  // The stored call pointer is callMember<M>, which ties the entry to exactly this member and its
  // arity.
  return MethodDescription{dispid, name, P, T, &callMember<M>};
}

// The method's name is written once: it names the member, its parameter list and the text.
#define NFPA_METHOD(dispid, name) \
  describe<&NFPA::name, NFPA::name##_parameters, NFPA::name##_traits>(dispid, #name)

// The position of each entry must match its dispid minus one: invoke indexes the table by dispid -
// 1.
constexpr MethodDescription kMethods[] = {
    NFPA_METHOD(1, gGrava_Item_NF_PA),
    NFPA_METHOD(2, gGrava_Item_NF_Veic_PA),
    NFPA_METHOD(3, gGrava_NF_PA),
    NFPA_METHOD(4, gConsulta_Endereco_Pessoa_Emb),
    NFPA_METHOD(5, gConsulta_Lista_Emb_Dest_PA),
    NFPA_METHOD(6, gExclui_NF_Todas_PA),
    NFPA_METHOD(7, gConsulta_NF_PA),
    NFPA_METHOD(8, gExclui_NF_PA),
    NFPA_METHOD(9, gConsulta_NF_PA_EDI),
    NFPA_METHOD(10, gGrava_NF_PA_EDI),
};

#undef NFPA_METHOD

// Dispid 1 must sit at index 0, 2 at index 1, and so on, without gaps.
consteval bool dispidsInOrder() {
  for (std::size_t i = 0; i < std::size(kMethods); ++i)
    if (kMethods[i].dispid != static_cast<int>(i + 1)) return false;
  return true;
}
static_assert(std::size(kMethods) == 10 && dispidsInOrder());

// The table entry of the method named `name`: a name not in the table does not compile.
consteval const MethodDescription& entry(std::string_view name) {
  // The lookup is exact and case-sensitive, unlike findMethod.
  for (const MethodDescription& m : kMethods)
    if (m.name == name) return m;
  // A throw cannot appear in a constant evaluation, so a misspelled name in entry("...") becomes a
  // compile error.
  throw std::logic_error("no method of that name");
}

}  // namespace

// ---- The ten methods -----------------------------------------------------------------------

Variant NFPA::gGrava_Item_NF_PA(Variant& invntConecta_db, Variant& invntBase_dados,
                                Variant& invntUsuario_internet_id, Variant& INvntBooking_ID,
                                Variant& mtzItem_NF, Variant& INvntNota_Fiscal_ID,
                                Variant& outvntMsg_Ret) {
  return methodFrame(
      entry("gGrava_Item_NF_PA"),
      parametersOf<&NFPA::gGrava_Item_NF_PA>(invntConecta_db, invntBase_dados,
                                             invntUsuario_internet_id, INvntBooking_ID, mtzItem_NF,
                                             INvntNota_Fiscal_ID, outvntMsg_Ret),
      [&](const Context& c, Trap& t) {
        // Tells the trap, which the frame passes in, which stage of the body is running.
        t.step = 1;
        return mNFPA::saveItems(c, INvntBooking_ID, mtzItem_NF, INvntNota_Fiscal_ID, outvntMsg_Ret);
      });
}

Variant NFPA::gGrava_Item_NF_Veic_PA(Variant& invntConecta_db, Variant& invntBase_dados,
                                     Variant& invntUsuario_internet_id, Variant& mtzItem_NF_Veic,
                                     Variant& INvntNota_Fiscal_ID, Variant& outvntMsg_Ret) {
  return methodFrame(
      entry("gGrava_Item_NF_Veic_PA"),
      parametersOf<&NFPA::gGrava_Item_NF_Veic_PA>(invntConecta_db, invntBase_dados,
                                                  invntUsuario_internet_id, mtzItem_NF_Veic,
                                                  INvntNota_Fiscal_ID, outvntMsg_Ret),
      [&](const Context& c, Trap& t) {
        t.step = 1;
        return mNFPA::saveVehicles(c, mtzItem_NF_Veic, INvntNota_Fiscal_ID, outvntMsg_Ret);
      });
}

Variant NFPA::gGrava_NF_PA(
    Variant& invntConecta_db, Variant& invntBase_dados, Variant& invntUsuario_internet_id,
    Variant& IOvntSolicit_Embarque_Container_ID, Variant& INvntAgendamento_Frac_ID,
    Variant& INvntOrdem_Servico_ID, Variant& INvntBooking_ID, Variant& INvntVIAGEM_NAVIO_ID,
    Variant& INvntNum_Container, Variant& INvntTab_Tipo_Container_ID, Variant& INvntTara,
    Variant& INvntLacre1, Variant& INvntLacre2, Variant& INvntLacre3,
    Variant& INvntFlag_Redespachar, Variant& INvntCONSIGNATARIO_ID,
    Variant& INvntEND_CONSIGNATARIO_ID, Variant& INvntEmbarcador_ID,
    Variant& INvntEND_EMBARCADOR_ID, Variant& INvntIE_Emb, Variant& INvntFlag_Novo_Emb,
    Variant& INvntNome_Emb, Variant& INvntFlag_PJ_PF_Emb, Variant& INvntCPF_CNPJ_Emb,
    Variant& INvntEnd_Emb, Variant& INvntMunic_Emb_ID, Variant& INvntDestinatario_id,
    Variant& INvntEND_DESTINATARIO_ID, Variant& INvntIE_Dest, Variant& INvntFlag_Novo_Dest,
    Variant& INvntNome_Dest, Variant& INvntFlag_PJ_PF_Dest, Variant& INvntCPF_CNPJ_Dest,
    Variant& INvntEnd_Dest, Variant& INvntMunic_Dest_ID, Variant& mtzNotas_Fiscais,
    Variant& outvntMsg_Ret) {
  // Built before the frame, from the parameters, and captured by reference by the body, so every
  // attempt the frame makes uses this same object.
  mNFPA::Registration registration{.requestId = IOvntSolicit_Embarque_Container_ID,
                                   .schedulingId = INvntAgendamento_Frac_ID,
                                   .serviceOrderId = INvntOrdem_Servico_ID,
                                   .bookingId = INvntBooking_ID,
                                   .voyageId = INvntVIAGEM_NAVIO_ID,
                                   .containerNumber = INvntNum_Container,
                                   .containerTypeId = INvntTab_Tipo_Container_ID,
                                   .tare = INvntTara,
                                   .seal1 = INvntLacre1,
                                   .seal2 = INvntLacre2,
                                   .seal3 = INvntLacre3,
                                   .redispatchFlag = INvntFlag_Redespachar,
                                   .consigneeId = INvntCONSIGNATARIO_ID,
                                   .consigneeAddressId = INvntEND_CONSIGNATARIO_ID,
                                   .shipper = {.id = INvntEmbarcador_ID,
                                               .addressId = INvntEND_EMBARCADOR_ID,
                                               .stateRegistration = INvntIE_Emb,
                                               .isNew = INvntFlag_Novo_Emb,
                                               .name = INvntNome_Emb,
                                               .type = INvntFlag_PJ_PF_Emb,
                                               .cpfCnpj = INvntCPF_CNPJ_Emb,
                                               .address = INvntEnd_Emb,
                                               .municipalityId = INvntMunic_Emb_ID},
                                   .recipient = {.id = INvntDestinatario_id,
                                                 .addressId = INvntEND_DESTINATARIO_ID,
                                                 .stateRegistration = INvntIE_Dest,
                                                 .isNew = INvntFlag_Novo_Dest,
                                                 .name = INvntNome_Dest,
                                                 .type = INvntFlag_PJ_PF_Dest,
                                                 .cpfCnpj = INvntCPF_CNPJ_Dest,
                                                 .address = INvntEnd_Dest,
                                                 .municipalityId = INvntMunic_Dest_ID},
                                   .invoices = mtzNotas_Fiscais};
  // The two parameters that only carry values into registration are still listed, since the frame
  // must be able to give every one back.
  return methodFrame(
      entry("gGrava_NF_PA"),
      parametersOf<&NFPA::gGrava_NF_PA>(
          invntConecta_db, invntBase_dados, invntUsuario_internet_id,
          IOvntSolicit_Embarque_Container_ID, INvntAgendamento_Frac_ID, INvntOrdem_Servico_ID,
          INvntBooking_ID, INvntVIAGEM_NAVIO_ID, INvntNum_Container, INvntTab_Tipo_Container_ID,
          INvntTara, INvntLacre1, INvntLacre2, INvntLacre3, INvntFlag_Redespachar,
          INvntCONSIGNATARIO_ID, INvntEND_CONSIGNATARIO_ID, INvntEmbarcador_ID,
          INvntEND_EMBARCADOR_ID, INvntIE_Emb, INvntFlag_Novo_Emb, INvntNome_Emb,
          INvntFlag_PJ_PF_Emb, INvntCPF_CNPJ_Emb, INvntEnd_Emb, INvntMunic_Emb_ID,
          INvntDestinatario_id, INvntEND_DESTINATARIO_ID, INvntIE_Dest, INvntFlag_Novo_Dest,
          INvntNome_Dest, INvntFlag_PJ_PF_Dest, INvntCPF_CNPJ_Dest, INvntEnd_Dest,
          INvntMunic_Dest_ID, mtzNotas_Fiscais, outvntMsg_Ret),
      [&](const Context& c, Trap& t) {
        // The trap itself goes to saveRegistration, which sets the steps itself instead of taking
        // step 1 here.
        return mNFPA::saveRegistration(c, registration, outvntMsg_Ret, t);
      });
}

Variant NFPA::gConsulta_Endereco_Pessoa_Emb(Variant& invntConecta_db, Variant& invntBase_dados,
                                            Variant& invntUsuario_internet_id,
                                            Variant& INvntBooking_ID, Variant& iovntPESSOA_ID,
                                            Variant& outvntnome, Variant& outvntendereco,
                                            Variant& outvntmunicipio, Variant& outvntuf,
                                            Variant& outvntTipo_Pessoa, Variant& outvntCgc_Cpf,
                                            Variant& outvntIe_Rg, Variant& iovntEND_PESSOA_ID,
                                            Variant& outvntQUANT_NF_EDI, Variant& outvntMsg_Ret) {
  return methodFrame(
      entry("gConsulta_Endereco_Pessoa_Emb"),
      parametersOf<&NFPA::gConsulta_Endereco_Pessoa_Emb>(
          invntConecta_db, invntBase_dados, invntUsuario_internet_id, INvntBooking_ID,
          iovntPESSOA_ID, outvntnome, outvntendereco, outvntmunicipio, outvntuf, outvntTipo_Pessoa,
          outvntCgc_Cpf, outvntIe_Rg, iovntEND_PESSOA_ID, outvntQUANT_NF_EDI, outvntMsg_Ret),
      [&](const Context& c, Trap& t) {
        t.step = 1;
        // Built inside the body, so each attempt binds the parameters afresh; the IO ids carry the
        // request in, and the out fields receive the answer.
        mNFPA::ShipperAddress shipper{.addressId = iovntEND_PESSOA_ID,
                                      .personId = iovntPESSOA_ID,
                                      .name = outvntnome,
                                      .personType = outvntTipo_Pessoa,
                                      .cpfCnpj = outvntCgc_Cpf,
                                      .ieRg = outvntIe_Rg,
                                      .address = outvntendereco,
                                      .municipality = outvntmunicipio,
                                      .state = outvntuf,
                                      .ediCount = outvntQUANT_NF_EDI};
        return mNFPA::mConsulta_End_Pessoa_CTNR_Emb(c, INvntBooking_ID, shipper, outvntMsg_Ret);
      });
}

// The context parameters come first here, in another order than in most methods; the frame finds
// them by role, not by position.
Variant NFPA::gConsulta_Lista_Emb_Dest_PA(Variant& invntUsuario_internet_id,
                                          Variant& invntBase_dados, Variant& invntConecta_db,
                                          Variant& INvntSolicit_Embarque_Container_ID,
                                          Variant& INvntAgendamento_Frac_ID,
                                          Variant& OUTarrEmbarcador_Destinatario,
                                          Variant& outvntMsg_Ret) {
  return methodFrame(entry("gConsulta_Lista_Emb_Dest_PA"),
                     parametersOf<&NFPA::gConsulta_Lista_Emb_Dest_PA>(
                         invntUsuario_internet_id, invntBase_dados, invntConecta_db,
                         INvntSolicit_Embarque_Container_ID, INvntAgendamento_Frac_ID,
                         OUTarrEmbarcador_Destinatario, outvntMsg_Ret),
                     [&](const Context& c, Trap& t) {
                       t.step = 1;
                       return mNFPA::mConsulta_Lista_Emb_Dest_PA(
                           c, INvntSolicit_Embarque_Container_ID, INvntAgendamento_Frac_ID,
                           OUTarrEmbarcador_Destinatario, outvntMsg_Ret);
                     });
}

// The message is the fifth parameter and not the last; the frame finds it by its role.
Variant NFPA::gExclui_NF_Todas_PA(Variant& invntConecta_db, Variant& invntBase_dados,
                                  Variant& invntUsuario_internet_id,
                                  Variant& INvntSolicit_Embarque_Container_ID,
                                  Variant& outvntMsg_Ret, Variant& INvntAgendamento_Frac_ID) {
  return methodFrame(
      entry("gExclui_NF_Todas_PA"),
      parametersOf<&NFPA::gExclui_NF_Todas_PA>(
          invntConecta_db, invntBase_dados, invntUsuario_internet_id,
          INvntSolicit_Embarque_Container_ID, outvntMsg_Ret, INvntAgendamento_Frac_ID),
      [&](const Context& c, Trap& t) {
        t.step = 1;
        return mNFPA::deleteAllInvoices(c, INvntSolicit_Embarque_Container_ID,
                                        INvntAgendamento_Frac_ID, outvntMsg_Ret);
      });
}

Variant NFPA::gConsulta_NF_PA(
    Variant& invntConecta_db, Variant& invntBase_dados, Variant& invntUsuario_internet_id,
    Variant& INvntSolicit_Embarque_Container_ID, Variant& INvntAgendamento_Frac_ID,
    Variant& INvntFlag_Consulta, Variant& OUTtvntOrdem_Servico_ID, Variant& OUTvntNum_OS,
    Variant& OUTvntBooking_ID, Variant& OUTvntNum_Booking, Variant& OUTvntFlag_Veic,
    Variant& OUTvntViagem_Navio_ID, Variant& OUTvntDesc_Viagem_Navio, Variant& OUTvntCONTAINER_ID,
    Variant& OUTvntNum_container, Variant& OUTvntTab_Tipo_Container_ID, Variant& OUTvntTara,
    Variant& OUTvntLacre1, Variant& OUTvntLacre2, Variant& OUTvntLacre3,
    Variant& OUTvntFlag_Redespachar, Variant& OUTvntCONSIGNATARIO_ID,
    Variant& OUTvntEND_CONSIGNATARIO_ID, Variant& OUTvntConsig_Nome,
    Variant& OUTvntConsig_Indic_PF_PF, Variant& OUTvntConsig_CPF_CNPJ,
    Variant& OUTvntConsig_Endereco, Variant& OUTvntConsig_Municipio, Variant& IOvntEmbarcador_id,
    Variant& IOvntEND_EMBARCADOR_ID, Variant& IOvntIE_Emb, Variant& OUTvntEmb_Nome,
    Variant& OUTvntEmb_Indic_PF_PF, Variant& OUTvntEmb_CPF_CNPJ, Variant& OUTvntEmb_Endereco,
    Variant& OUTvntEmb_Municipio, Variant& IOvntDestinatario_id, Variant& IOvntEND_DESTINATARIO_ID,
    Variant& IOvntIE_Dest, Variant& OUTvntDest_Nome, Variant& OUTvntDest_Indic_PF_PF,
    Variant& OUTvntDest_CPF_CNPJ, Variant& OUTvntDest_Endereco, Variant& OUTvntDest_Municipio,
    Variant& OUTmtzNota_Fiscal, Variant& OUTvntFlag_CTAC_EMITIDO, Variant& OUTvntFlag_NF_EDI,
    Variant& outvntMsg_Ret) {
  return methodFrame(
      entry("gConsulta_NF_PA"),
      parametersOf<&NFPA::gConsulta_NF_PA>(
          invntConecta_db, invntBase_dados, invntUsuario_internet_id,
          INvntSolicit_Embarque_Container_ID, INvntAgendamento_Frac_ID, INvntFlag_Consulta,
          OUTtvntOrdem_Servico_ID, OUTvntNum_OS, OUTvntBooking_ID, OUTvntNum_Booking,
          OUTvntFlag_Veic, OUTvntViagem_Navio_ID, OUTvntDesc_Viagem_Navio, OUTvntCONTAINER_ID,
          OUTvntNum_container, OUTvntTab_Tipo_Container_ID, OUTvntTara, OUTvntLacre1, OUTvntLacre2,
          OUTvntLacre3, OUTvntFlag_Redespachar, OUTvntCONSIGNATARIO_ID, OUTvntEND_CONSIGNATARIO_ID,
          OUTvntConsig_Nome, OUTvntConsig_Indic_PF_PF, OUTvntConsig_CPF_CNPJ, OUTvntConsig_Endereco,
          OUTvntConsig_Municipio, IOvntEmbarcador_id, IOvntEND_EMBARCADOR_ID, IOvntIE_Emb,
          OUTvntEmb_Nome, OUTvntEmb_Indic_PF_PF, OUTvntEmb_CPF_CNPJ, OUTvntEmb_Endereco,
          OUTvntEmb_Municipio, IOvntDestinatario_id, IOvntEND_DESTINATARIO_ID, IOvntIE_Dest,
          OUTvntDest_Nome, OUTvntDest_Indic_PF_PF, OUTvntDest_CPF_CNPJ, OUTvntDest_Endereco,
          OUTvntDest_Municipio, OUTmtzNota_Fiscal, OUTvntFlag_CTAC_EMITIDO, OUTvntFlag_NF_EDI,
          outvntMsg_Ret),
      [&](const Context& c, Trap& t) {
        t.step = 1;
        // A request id that trims and adjusts to zero, whether empty or "0", is refused before any
        // database routine runs.
        if (numEq(gAjusta_Decimal(trimmed(INvntSolicit_Embarque_Container_ID)), 0)) {
          outvntMsg_Ret = Variant(
              "Problemas para identificar o Código da Solicitação. Contacte o Administrador do "
              "Sistema.");
          // A false body result makes the frame return the failure code with this message.
          return false;
        }
        t.step = 2;
        // Binds the out parameters that mConsulta_SEC_PA fills for step 2.
        mNFPA::RequestData request{.serviceOrderId = OUTtvntOrdem_Servico_ID,
                                   .serviceOrderNumber = OUTvntNum_OS,
                                   .bookingId = OUTvntBooking_ID,
                                   .bookingNumber = OUTvntNum_Booking,
                                   .voyageId = OUTvntViagem_Navio_ID,
                                   .voyageDescription = OUTvntDesc_Viagem_Navio,
                                   .containerId = OUTvntCONTAINER_ID,
                                   .containerNumber = OUTvntNum_container,
                                   .containerType = OUTvntTab_Tipo_Container_ID,
                                   .tare = OUTvntTara,
                                   .seal1 = OUTvntLacre1,
                                   .seal2 = OUTvntLacre2,
                                   .seal3 = OUTvntLacre3,
                                   .vehicleFlag = OUTvntFlag_Veic};
        // Each stage stops the body on failure, so later stages do not run and their outputs are
        // not touched.
        if (!mNFPA::mConsulta_SEC_PA(c, INvntSolicit_Embarque_Container_ID,
                                     INvntAgendamento_Frac_ID, request, outvntMsg_Ret))
          return false;
        t.step = 3;
        // The consignee takes no state registration, while shipper and recipient pass their IO ids
        // and registrations in with the outputs.
        mNFPA::RequestParties parties{.redispatchFlag = OUTvntFlag_Redespachar,
                                      .consignee = {.id = OUTvntCONSIGNATARIO_ID,
                                                    .addressId = OUTvntEND_CONSIGNATARIO_ID,
                                                    .stateRegistration = {},  // none
                                                    .name = OUTvntConsig_Nome,
                                                    .type = OUTvntConsig_Indic_PF_PF,
                                                    .cpfCnpj = OUTvntConsig_CPF_CNPJ,
                                                    .address = OUTvntConsig_Endereco,
                                                    .municipality = OUTvntConsig_Municipio},
                                      .shipper = {.id = IOvntEmbarcador_id,
                                                  .addressId = IOvntEND_EMBARCADOR_ID,
                                                  .stateRegistration = IOvntIE_Emb,
                                                  .name = OUTvntEmb_Nome,
                                                  .type = OUTvntEmb_Indic_PF_PF,
                                                  .cpfCnpj = OUTvntEmb_CPF_CNPJ,
                                                  .address = OUTvntEmb_Endereco,
                                                  .municipality = OUTvntEmb_Municipio},
                                      .recipient = {.id = IOvntDestinatario_id,
                                                    .addressId = IOvntEND_DESTINATARIO_ID,
                                                    .stateRegistration = IOvntIE_Dest,
                                                    .name = OUTvntDest_Nome,
                                                    .type = OUTvntDest_Indic_PF_PF,
                                                    .cpfCnpj = OUTvntDest_CPF_CNPJ,
                                                    .address = OUTvntDest_Endereco,
                                                    .municipality = OUTvntDest_Municipio}};
        if (!mNFPA::mConsulta_Emb_Dest_PA(c, INvntSolicit_Embarque_Container_ID,
                                          INvntAgendamento_Frac_ID, INvntFlag_Consulta, parties,
                                          outvntMsg_Ret))
          return false;
        t.step = 4;
        // Reads the shipper id and registration after step 3 has received them through parties, so
        // the order of steps 3 and 4 matters.
        if (!mNFPA::mConsulta_Flag_NF_EDI_PA(c, IOvntEmbarcador_id, IOvntIE_Emb, OUTvntFlag_NF_EDI,
                                             outvntMsg_Ret))
          return false;
        t.step = 5;
        // The same IO ids, after steps 3 and 4, select the invoices of the shipper and recipient
        // pair.
        const PairIds pair{.shipperId = IOvntEmbarcador_id,
                           .shipperAddressId = IOvntEND_EMBARCADOR_ID,
                           .shipperStateRegistration = IOvntIE_Emb,
                           .recipientId = IOvntDestinatario_id,
                           .recipientAddressId = IOvntEND_DESTINATARIO_ID,
                           .recipientStateRegistration = IOvntIE_Dest};
        if (!mNFPA::mConsulta_NF_Emb_Dest_PA(c, INvntSolicit_Embarque_Container_ID,
                                             INvntAgendamento_Frac_ID, pair, OUTmtzNota_Fiscal,
                                             outvntMsg_Ret))
          return false;
        t.step = 6;
        // A CTAC already issued does not fail the query: it only raises the flag, and the
        // procedure's message stays for the front end.
        const bool noCtac =
            mNFPA::mVerifica_CTAC_Emitido(c, OUTvntBooking_ID, OUTvntCONTAINER_ID,
                                          INvntSolicit_Embarque_Container_ID, outvntMsg_Ret);
        // A true result means no CTAC was found and gives "N"; false gives "S", and the body still
        // succeeds.
        OUTvntFlag_CTAC_EMITIDO = Variant(noCtac ? "N" : "S");
        return true;
      });
}

Variant NFPA::gExclui_NF_PA(Variant& invntConecta_db, Variant& invntBase_dados,
                            Variant& invntUsuario_internet_id,
                            Variant& INvntSolicit_Embarque_Container_ID,
                            Variant& INvntAgendamento_Frac_ID, Variant& INmtzNotas_Fiscais,
                            Variant& outvntMsg_Ret) {
  return methodFrame(entry("gExclui_NF_PA"),
                     parametersOf<&NFPA::gExclui_NF_PA>(
                         invntConecta_db, invntBase_dados, invntUsuario_internet_id,
                         INvntSolicit_Embarque_Container_ID, INvntAgendamento_Frac_ID,
                         INmtzNotas_Fiscais, outvntMsg_Ret),
                     [&](const Context& c, Trap& t) {
                       t.step = 1;
                       // The invoice matrix lists which invoices of the request are deleted.
                       return mNFPA::deleteListedInvoices(c, INvntSolicit_Embarque_Container_ID,
                                                          INvntAgendamento_Frac_ID,
                                                          INmtzNotas_Fiscais, outvntMsg_Ret);
                     });
}

Variant NFPA::gConsulta_NF_PA_EDI(Variant& invntConecta_db, Variant& invntBase_dados,
                                  Variant& invntUsuario_internet_id, Variant& INvntEmbarcador_ID,
                                  Variant& INvntIE_Emb, Variant& IOvntSolicit_Embarque_Container_ID,
                                  Variant& INvntAgendamento_Frac_ID, Variant& INvntOrdem_Servico_ID,
                                  Variant& INvntBooking_ID, Variant& INvntVIAGEM_NAVIO_ID,
                                  Variant& INvntNum_Container, Variant& INvntTab_Tipo_Container_ID,
                                  Variant& INvntTara, Variant& INvntLacre1, Variant& INvntLacre2,
                                  Variant& INvntLacre3, Variant& OUTvntCONTAINER_ID,
                                  Variant& OUTmtzNota_EDI, Variant& outvntMsg_Ret) {
  // Built before the frame and captured by reference, like the registration of gGrava_NF_PA.
  mNFPA::EdiContainer container{.requestId = IOvntSolicit_Embarque_Container_ID,
                                .schedulingId = INvntAgendamento_Frac_ID,
                                .serviceOrderId = INvntOrdem_Servico_ID,
                                .bookingId = INvntBooking_ID,
                                .voyageId = INvntVIAGEM_NAVIO_ID,
                                .containerNumber = INvntNum_Container,
                                .containerTypeId = INvntTab_Tipo_Container_ID,
                                .tare = INvntTara,
                                .seal1 = INvntLacre1,
                                .seal2 = INvntLacre2,
                                .seal3 = INvntLacre3};
  return methodFrame(
      entry("gConsulta_NF_PA_EDI"),
      parametersOf<&NFPA::gConsulta_NF_PA_EDI>(
          invntConecta_db, invntBase_dados, invntUsuario_internet_id, INvntEmbarcador_ID,
          INvntIE_Emb, IOvntSolicit_Embarque_Container_ID, INvntAgendamento_Frac_ID,
          INvntOrdem_Servico_ID, INvntBooking_ID, INvntVIAGEM_NAVIO_ID, INvntNum_Container,
          INvntTab_Tipo_Container_ID, INvntTara, INvntLacre1, INvntLacre2, INvntLacre3,
          OUTvntCONTAINER_ID, OUTmtzNota_EDI, outvntMsg_Ret),
      [&](const Context& c, Trap& t) {
        t.step = 1;
        // Fills OUTvntCONTAINER_ID and OUTmtzNota_EDI from the shipper, its registration and the
        // container data.
        return mNFPA::queryEdiInvoices(c, INvntEmbarcador_ID, INvntIE_Emb, container,
                                       OUTvntCONTAINER_ID, OUTmtzNota_EDI, outvntMsg_Ret);
      });
}

// The two parameters marked not used still stay in the list, since parametersOf must receive all
// 31.
Variant NFPA::gGrava_NF_PA_EDI(
    Variant& invntConecta_db, Variant& invntBase_dados, Variant& invntUsuario_internet_id,
    Variant& INvntSolicit_Embarque_Container_ID, Variant& INvntAgendamento_Frac_ID,
    Variant& INvntBooking_ID, Variant& INvntFlag_Redespachar, Variant& INvntCONSIGNATARIO_ID,
    Variant& INvntEND_CONSIGNATARIO_ID, Variant& INvntEmbarcador_ID /* not used */,
    Variant& INvntIE_Emb, Variant& INvntEND_EMBARCADOR_ID, Variant& INarrFlag_Selecionado,
    Variant& INarrDestinatario_ID, Variant& INarrEND_DESTINATARIO_ID, Variant& INarrIE_Destinatario,
    Variant& INarrNOTA_FISCAL_ID, Variant& INarrNota_Fiscal, Variant& INarrVal_Declarado,
    Variant& INarrPeso_Bruto, Variant& INarrNum_Volumes, Variant& INarrVolume,
    Variant& INvntOrdem_Servico_ID, Variant& INvntVIAGEM_NAVIO_ID, Variant& INvntContainer_ID,
    Variant& INvntTab_Tipo_Container_ID /* not used */, Variant& INvntTara, Variant& INvntLacre1,
    Variant& INvntLacre2, Variant& INvntLacre3, Variant& outvntMsg_Ret) {
  // Carries the scalar inputs of the registration; the shipper id is not among them.
  mNFPA::EdiRegistration registration{.requestId = INvntSolicit_Embarque_Container_ID,
                                      .schedulingId = INvntAgendamento_Frac_ID,
                                      .bookingId = INvntBooking_ID,
                                      .redispatchFlag = INvntFlag_Redespachar,
                                      .consigneeId = INvntCONSIGNATARIO_ID,
                                      .consigneeAddressId = INvntEND_CONSIGNATARIO_ID,
                                      .shipperStateRegistration = INvntIE_Emb,
                                      .shipperAddressId = INvntEND_EMBARCADOR_ID,
                                      .serviceOrderId = INvntOrdem_Servico_ID,
                                      .voyageId = INvntVIAGEM_NAVIO_ID,
                                      .containerId = INvntContainer_ID,
                                      .tare = INvntTara,
                                      .seal1 = INvntLacre1,
                                      .seal2 = INvntLacre2,
                                      .seal3 = INvntLacre3};
  // The parallel arrays of the selection, each read through its own field by registerEdiInvoices.
  mNFPA::EdiSelection selection{.selected = INarrFlag_Selecionado,
                                .recipientIds = INarrDestinatario_ID,
                                .recipientAddressIds = INarrEND_DESTINATARIO_ID,
                                .recipientStateRegistrations = INarrIE_Destinatario,
                                .ediInvoiceIds = INarrNOTA_FISCAL_ID,
                                .numbers = INarrNota_Fiscal,
                                .declaredValues = INarrVal_Declarado,
                                .grossWeights = INarrPeso_Bruto,
                                .packages = INarrNum_Volumes,
                                .volumes = INarrVolume};
  return methodFrame(
      entry("gGrava_NF_PA_EDI"),
      parametersOf<&NFPA::gGrava_NF_PA_EDI>(
          invntConecta_db, invntBase_dados, invntUsuario_internet_id,
          INvntSolicit_Embarque_Container_ID, INvntAgendamento_Frac_ID, INvntBooking_ID,
          INvntFlag_Redespachar, INvntCONSIGNATARIO_ID, INvntEND_CONSIGNATARIO_ID,
          INvntEmbarcador_ID, INvntIE_Emb, INvntEND_EMBARCADOR_ID, INarrFlag_Selecionado,
          INarrDestinatario_ID, INarrEND_DESTINATARIO_ID, INarrIE_Destinatario, INarrNOTA_FISCAL_ID,
          INarrNota_Fiscal, INarrVal_Declarado, INarrPeso_Bruto, INarrNum_Volumes, INarrVolume,
          INvntOrdem_Servico_ID, INvntVIAGEM_NAVIO_ID, INvntContainer_ID,
          INvntTab_Tipo_Container_ID, INvntTara, INvntLacre1, INvntLacre2, INvntLacre3,
          outvntMsg_Ret),
      [&](const Context& c, Trap& t) {
        t.step = 1;
        return mNFPA::registerEdiInvoices(c, registration, selection, outvntMsg_Ret);
      });
}

std::span<const MethodDescription> methodTable() {
  // A view of the static table, valid for the life of the program.
  return kMethods;
}

const MethodDescription* findMethod(std::string_view name) {
  // Case-insensitive and first match wins; nullptr when no name matches, unlike entry, which needs
  // an exact name at compile time.
  for (const MethodDescription& m : kMethods)
    if (text::equalsIgnoreCase(m.name, name)) return &m;
  return nullptr;
}

const std::vector<MethodInfo>& NFPA::methods() const {
  // Built on the first call under the language's guarantee for static initialisation, then shared
  // by every instance; names follow table and parameter order.
  static const std::vector<MethodInfo> infos = [] {
    std::vector<MethodInfo> v;
    for (const MethodDescription& m : kMethods) {
      MethodInfo info{m.dispid, std::string(m.name), {}};
      for (const MethodParameter& p : m.parameters) info.parameters.emplace_back(p.name);
      v.push_back(std::move(info));
    }
    return v;
  }();
  return infos;
}

Variant NFPA::invoke(int dispid, std::span<Variant* const> args) {
  // Only dispids 1 through 10 exist; zero, negative and larger values raise "not supported".
  if (dispid < 1 || dispid > static_cast<int>(std::size(kMethods)))
    throw Error(errc::kMethodNotSupported, "Object doesn't support this property or method");
  const MethodDescription& m = kMethods[dispid - 1];
  // The count must equal the description's, which describe tied to the member's arity, so
  // callMember indexes within the span.
  if (args.size() != m.parameters.size())
    throw Error(errc::kWrongArgumentCount,
                "Wrong number of arguments or invalid property assignment: " + std::string(m.name));
  // Dispatches through the callMember thunk stored for this entry.
  return m.call(*this, args);
}

void registerClasses() {
  // Repeated calls register nothing more; the first call registers both classes.
  static std::once_flag once;
  std::call_once(once, [] {
    registerClass(std::string(NFPA::kClassId), std::string(NFPA::kProgId),
                  [] { return std::make_shared<NFPA>(); });
    checkdigit::registerClass();
  });
}

}  // namespace nfpa
