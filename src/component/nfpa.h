// The class NFPA: the ten methods a front end calls to register, read back, delete and take
// over by EDI the invoices declared for a container shipment request or a fractional-cargo
// scheduling.
//
// Every parameter is a Variant passed by reference; every method returns its result code, a
// 16-bit integer: 0 for success, 10 for failure, with the user's message in outvntMsg_Ret.
// Nothing is ever thrown to the caller. An instance keeps no state between calls. A failure's
// log row that the database does not take is kept by the LostLogRows (db/log.h) the caller
// opened around the call, if any.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "db/matrices.h"
#include "platform/automation.h"
#include "platform/variant.h"

namespace nfpa {

// ---- Describing a parameter ------------------------------------------------------------------
//
// The interface declares every parameter in/out; what a method does with it is its direction:
//   in      read; the method leaves the caller's value as it was (a text a method validates may
//           come back with the characters the component filters out removed)
//   out     written (a method that stops early may leave it as the caller passed it)
//   in/out  read, and may be overwritten
// The name's prefix tells the direction (inv/IN read, out/OUT written, IO/io both); where a
// method departs from its prefix, or the name has none (mtz...), the table says so in a note.

enum class Direction { In, Out, InOut };

constexpr std::string_view directionName(Direction d) {
  switch (d) {
    case Direction::In:
      return "in";
    case Direction::Out:
      return "out";
    case Direction::InOut:
      return "in/out";
  }
  return {};
}

// The direction a name's prefix tells; nullopt when the name has none of the prefixes.
constexpr std::optional<Direction> prefixDirection(std::string_view name) {
  if (name.starts_with("inv") || name.starts_with("IN")) return Direction::In;
  if (name.starts_with("out") || name.starts_with("OUT")) return Direction::Out;
  if (name.starts_with("IO") || name.starts_with("io")) return Direction::InOut;
  return std::nullopt;
}

// The parameters every method takes for its call context and its message.
enum class Role { None, Connection, Dialect, User, Message };

struct MethodParameter {
  std::string_view name;
  Direction direction;
  // What the value holds or how the method uses it, when the name does not say; required
  // when the direction departs from the name's prefix.
  std::string_view note = {};
  const matrix::Layout* layout = nullptr;  // the column layout of a matrix or array
  Role role = Role::None;
};

inline constexpr MethodParameter kConnectionParameter{
    "invntConecta_db", Direction::In,
    "the caller's open database connection (a Connection object), used as it comes", nullptr,
    Role::Connection};
inline constexpr MethodParameter kDialectParameter{
    "invntBase_dados", Direction::In,
    "the database dialect, \"ORACLE\" or \"SQLSERVER\" (the log writer's date)", nullptr,
    Role::Dialect};
inline constexpr MethodParameter kUserParameter{
    "invntUsuario_internet_id", Direction::In,
    "the internet user's id: written into log rows; user 1 also sees the technical detail of a "
    "failure",
    nullptr, Role::User};
inline constexpr MethodParameter kMessageParameter{
    "outvntMsg_Ret", Direction::Out,
    "the user message of a failure or an informative text; never cleared on success", nullptr,
    Role::Message};

// ---- Describing a method ---------------------------------------------------------------------
//
// What the frame of every method (component/frame.h) needs besides the parameters: the user's
// message of an unexpected failure, whether the method writes, the error label where it departs
// from the usual one, and the column of a matrix that a rollback keeps.

// A column of a matrix parameter whose values a rollback leaves as the call wrote them: the
// confirmation marks the next call must find.
struct KeptColumn {
  std::string_view parameter = {};  // the matrix parameter's name; empty when none is kept
  int column = 0;
};

struct MethodTraits {
  // What the method does, in one line (the service's OpenAPI summary, for one).
  std::string_view summary;
  std::string_view failureText;
  // A writing method runs in a writing unit of work, and gives its caller's parameters back when
  // it fails; a reading method leaves its outputs as far as they were read.
  bool writes = false;
  // The error label, when it departs from " - k512NFPA.<method> -(" (db/trap.h).
  std::string_view label = {};
  KeptColumn kept = {};
};

// The failure texts two methods share.
inline constexpr std::string_view kItemFailure =
    "Problema na Gravação do Item de Nota Fiscal. Contacte o Administrador do Sistema.";
inline constexpr std::string_view kEdiFailure =
    "Problema na Consulta das Notas Fiscais EDI. Contacte o Administrador do Sistema.";

// ---- The class -------------------------------------------------------------------------------
//
// Each method is declared beside its description: its traits and its parameter list, in order.
// The description is the method's one source: the frame takes the method's name, traits, context
// and message from it; the dispatch by name, the nfpa tool, the service, the C interface and the
// tests read it. The list's length is checked against the declaration at compile time, and its
// form (names distinct, each role once) too (component/nfpa.cpp).

class NFPA final : public Dispatch {
  using enum Direction;

 public:
  static constexpr std::string_view kClassId = "{5A1C3E52-7B0D-4C8E-9E51-2B7F0A512035}";
  static constexpr std::string_view kProgId = "k512NFPA35.NFPA";

  // 1: saves the goods items of one registered invoice.
  static constexpr MethodTraits gGrava_Item_NF_PA_traits{
      .summary = "Saves the goods items of one registered invoice",
      .failureText = kItemFailure,
      .writes = true};
  static constexpr MethodParameter gGrava_Item_NF_PA_parameters[] = {
      kConnectionParameter,
      kDialectParameter,
      kUserParameter,
      {"INvntBooking_ID", In},
      {"mtzItem_NF", InOut, "read; column 0 receives the id of every item inserted",
       &matrix::kItemLayout},
      {"INvntNota_Fiscal_ID", In, "the invoice; not greater than 0: validate only"},
      kMessageParameter,
  };
  Variant gGrava_Item_NF_PA(Variant& invntConecta_db, Variant& invntBase_dados,
                            Variant& invntUsuario_internet_id, Variant& INvntBooking_ID,
                            Variant& mtzItem_NF, Variant& INvntNota_Fiscal_ID,
                            Variant& outvntMsg_Ret);

  // 2: saves the vehicle items of one registered invoice.
  static constexpr MethodTraits gGrava_Item_NF_Veic_PA_traits{
      .summary = "Saves the vehicle items of one registered invoice",
      .failureText = kItemFailure,
      .writes = true};
  static constexpr MethodParameter gGrava_Item_NF_Veic_PA_parameters[] = {
      kConnectionParameter,
      kDialectParameter,
      kUserParameter,
      {"mtzItem_NF_Veic", InOut, "read; column 0 receives the id of every vehicle inserted",
       &matrix::kVehicleLayout},
      {"INvntNota_Fiscal_ID", In, "the invoice; not greater than 0: validate only"},
      kMessageParameter,
  };
  Variant gGrava_Item_NF_Veic_PA(Variant& invntConecta_db, Variant& invntBase_dados,
                                 Variant& invntUsuario_internet_id, Variant& mtzItem_NF_Veic,
                                 Variant& INvntNota_Fiscal_ID, Variant& outvntMsg_Ret);

  // 3: saves a whole registration: request, container, consignee, shipper and recipient, and
  // every invoice of the pair with its items and vehicles.
  static constexpr MethodTraits gGrava_NF_PA_traits{
      .summary =
          "Saves a whole registration: request, container, consignee, shipper, recipient and every "
          "invoice of the pair with its items and vehicles",
      .failureText =
          "Problema na Gravação da Nf de Destinatário. Contacte o Administrador do Sistema.",
      .writes = true,
      .kept = {"mtzNotas_Fiscais", matrix::invoice::kValuesConfirmed}};
  static constexpr MethodParameter gGrava_NF_PA_parameters[] = {
      kConnectionParameter,
      kDialectParameter,
      kUserParameter,
      {"IOvntSolicit_Embarque_Container_ID", InOut,
       "the shipment request; receives the new request's id when the call creates one"},
      {"INvntAgendamento_Frac_ID", In},
      {"INvntOrdem_Servico_ID", In},
      {"INvntBooking_ID", In},
      {"INvntVIAGEM_NAVIO_ID", In},
      {"INvntNum_Container", In},
      {"INvntTab_Tipo_Container_ID", In},
      {"INvntTara", In},
      {"INvntLacre1", In},
      {"INvntLacre2", In},
      {"INvntLacre3", In},
      {"INvntFlag_Redespachar", In},
      {"INvntCONSIGNATARIO_ID", In},
      {"INvntEND_CONSIGNATARIO_ID", In},
      {"INvntEmbarcador_ID", InOut, "receives the id of a shipper the call registers"},
      {"INvntEND_EMBARCADOR_ID", InOut, "receives the address id of a shipper the call registers"},
      {"INvntIE_Emb", InOut, "receives the state registration of a shipper the call registers"},
      {"INvntFlag_Novo_Emb", InOut, "\"S\": register a new shipper; comes back \"N\" once done"},
      {"INvntNome_Emb", In},
      {"INvntFlag_PJ_PF_Emb", In},
      {"INvntCPF_CNPJ_Emb", In},
      {"INvntEnd_Emb", In},
      {"INvntMunic_Emb_ID", In},
      {"INvntDestinatario_id", InOut, "receives the id of a recipient the call registers"},
      {"INvntEND_DESTINATARIO_ID", InOut,
       "receives the address id of a recipient the call registers"},
      {"INvntIE_Dest", InOut, "receives the state registration of a recipient the call registers"},
      {"INvntFlag_Novo_Dest", InOut, "\"S\": register a new recipient; comes back \"N\" once done"},
      {"INvntNome_Dest", In},
      {"INvntFlag_PJ_PF_Dest", In},
      {"INvntCPF_CNPJ_Dest", In},
      {"INvntEnd_Dest", In},
      {"INvntMunic_Dest_ID", In},
      {"mtzNotas_Fiscais", InOut,
       "read; columns 0 to 9 come back as filtered text, columns 0 and 10 receive the ids "
       "stored, column 11 \"S\" once the values are confirmed, column 13 the id of a new row's "
       "link to the request where it holds no vehicles",
       &matrix::kInvoiceLayout},
      kMessageParameter,
  };
  Variant gGrava_NF_PA(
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
      Variant& outvntMsg_Ret);

  // 4: the shipper registered for a booking, with its address.
  static constexpr MethodTraits gConsulta_Endereco_Pessoa_Emb_traits{
      .summary = "Reads the shipper registered for a booking, with its address",
      .failureText =
          "Problema na Consulta do Endereço do Embarcador. Contacte o Administrador do Sistema.",
      .writes = false,
      .label = " - K512NFCTR.gConsulta_Endereco_Pessoa_Emb -("};
  static constexpr MethodParameter gConsulta_Endereco_Pessoa_Emb_parameters[] = {
      kConnectionParameter,
      kDialectParameter,
      kUserParameter,
      {"INvntBooking_ID", In},
      {"iovntPESSOA_ID", InOut},
      {"outvntnome", Out},
      {"outvntendereco", Out},
      {"outvntmunicipio", Out},
      {"outvntuf", Out},
      {"outvntTipo_Pessoa", Out},
      {"outvntCgc_Cpf", Out},
      {"outvntIe_Rg", Out},
      {"iovntEND_PESSOA_ID", InOut},
      {"outvntQUANT_NF_EDI", Out, "the number of the shipper's EDI invoices"},
      kMessageParameter,
  };
  Variant gConsulta_Endereco_Pessoa_Emb(Variant& invntConecta_db, Variant& invntBase_dados,
                                        Variant& invntUsuario_internet_id, Variant& INvntBooking_ID,
                                        Variant& iovntPESSOA_ID, Variant& outvntnome,
                                        Variant& outvntendereco, Variant& outvntmunicipio,
                                        Variant& outvntuf, Variant& outvntTipo_Pessoa,
                                        Variant& outvntCgc_Cpf, Variant& outvntIe_Rg,
                                        Variant& iovntEND_PESSOA_ID, Variant& outvntQUANT_NF_EDI,
                                        Variant& outvntMsg_Ret);

  // 5: the shipper/recipient pairs of a request. The user id comes first and the connection
  // third; this order is part of the interface.
  static constexpr MethodTraits gConsulta_Lista_Emb_Dest_PA_traits{
      .summary = "Lists the shipper/recipient pairs of a shipment request",
      .failureText =
          "Problema na Consulta da lista de Remetente/Destinatario da Nota Fiscal PA. Contacte o "
          "Administrador do Sistema.",
      .writes = false};
  static constexpr MethodParameter gConsulta_Lista_Emb_Dest_PA_parameters[] = {
      kUserParameter,
      kDialectParameter,
      kConnectionParameter,
      {"INvntSolicit_Embarque_Container_ID", In},
      {"INvntAgendamento_Frac_ID", In, "accepted, not sent: the list is the request's"},
      {"OUTarrEmbarcador_Destinatario", Out,
       "one row per pair: the list procedure's whole answer as a (column, row) array, its "
       "columns in the procedure's order; left as passed when there is no pair"},
      kMessageParameter,
  };
  Variant gConsulta_Lista_Emb_Dest_PA(Variant& invntUsuario_internet_id, Variant& invntBase_dados,
                                      Variant& invntConecta_db,
                                      Variant& INvntSolicit_Embarque_Container_ID,
                                      Variant& INvntAgendamento_Frac_ID,
                                      Variant& OUTarrEmbarcador_Destinatario,
                                      Variant& outvntMsg_Ret);

  // 6: deletes every recipient invoice of a registration. The message stands fifth, before
  // the last input.
  static constexpr MethodTraits gExclui_NF_Todas_PA_traits{
      .summary = "Deletes every recipient invoice of a registration",
      .failureText =
          "Problema na Exclusão de todas as notas fiscais de destinatário. Contacte o "
          "Administrador do Sistema.",
      .writes = true};
  static constexpr MethodParameter gExclui_NF_Todas_PA_parameters[] = {
      kConnectionParameter, kDialectParameter,
      kUserParameter,       {"INvntSolicit_Embarque_Container_ID", In},
      kMessageParameter,    {"INvntAgendamento_Frac_ID", In},
  };
  Variant gExclui_NF_Todas_PA(Variant& invntConecta_db, Variant& invntBase_dados,
                              Variant& invntUsuario_internet_id,
                              Variant& INvntSolicit_Embarque_Container_ID, Variant& outvntMsg_Ret,
                              Variant& INvntAgendamento_Frac_ID);

  // 7: reads a registration back.
  static constexpr MethodTraits gConsulta_NF_PA_traits{
      .summary =
          "Reads a registration back: request, container, consignee, shipper, recipient and the "
          "pair's invoices",
      .failureText =
          "Problema na Consulta da Nota Fiscal do Destinatário. Contacte o Administrador do "
          "Sistema.",
      .writes = false};
  static constexpr MethodParameter gConsulta_NF_PA_parameters[] = {
      kConnectionParameter,
      kDialectParameter,
      kUserParameter,
      {"INvntSolicit_Embarque_Container_ID", In},
      {"INvntAgendamento_Frac_ID", In},
      {"INvntFlag_Consulta", In, "sent to the pair query as its query flag"},
      {"OUTtvntOrdem_Servico_ID", Out},
      {"OUTvntNum_OS", Out},
      {"OUTvntBooking_ID", Out},
      {"OUTvntNum_Booking", Out},
      {"OUTvntFlag_Veic", Out},
      {"OUTvntViagem_Navio_ID", Out},
      {"OUTvntDesc_Viagem_Navio", Out},
      {"OUTvntCONTAINER_ID", Out},
      {"OUTvntNum_container", Out},
      {"OUTvntTab_Tipo_Container_ID", Out},
      {"OUTvntTara", Out},
      {"OUTvntLacre1", Out},
      {"OUTvntLacre2", Out},
      {"OUTvntLacre3", Out},
      {"OUTvntFlag_Redespachar", Out},
      {"OUTvntCONSIGNATARIO_ID", Out},
      {"OUTvntEND_CONSIGNATARIO_ID", Out},
      {"OUTvntConsig_Nome", Out},
      {"OUTvntConsig_Indic_PF_PF", Out},
      {"OUTvntConsig_CPF_CNPJ", Out},
      {"OUTvntConsig_Endereco", Out},
      {"OUTvntConsig_Municipio", Out},
      {"IOvntEmbarcador_id", InOut, "narrows the pair read; receives the shipper read"},
      {"IOvntEND_EMBARCADOR_ID", InOut},
      {"IOvntIE_Emb", InOut},
      {"OUTvntEmb_Nome", Out},
      {"OUTvntEmb_Indic_PF_PF", Out},
      {"OUTvntEmb_CPF_CNPJ", Out},
      {"OUTvntEmb_Endereco", Out},
      {"OUTvntEmb_Municipio", Out},
      {"IOvntDestinatario_id", InOut, "narrows the pair read; receives the recipient read"},
      {"IOvntEND_DESTINATARIO_ID", InOut},
      {"IOvntIE_Dest", InOut},
      {"OUTvntDest_Nome", Out},
      {"OUTvntDest_Indic_PF_PF", Out},
      {"OUTvntDest_CPF_CNPJ", Out},
      {"OUTvntDest_Endereco", Out},
      {"OUTvntDest_Municipio", Out},
      {"OUTmtzNota_Fiscal", Out,
       "the pair's invoices from row 0, stored invoices with their items and vehicles; at least "
       "as many rows as system parameter 3076 asks, the rows past the invoices empty",
       &matrix::kInvoiceLayout},
      {"OUTvntFlag_CTAC_EMITIDO", Out, "\"S\" when a CTAC was already issued, else \"N\""},
      {"OUTvntFlag_NF_EDI", Out},
      kMessageParameter,
  };
  Variant gConsulta_NF_PA(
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
      Variant& OUTvntEmb_Municipio, Variant& IOvntDestinatario_id,
      Variant& IOvntEND_DESTINATARIO_ID, Variant& IOvntIE_Dest, Variant& OUTvntDest_Nome,
      Variant& OUTvntDest_Indic_PF_PF, Variant& OUTvntDest_CPF_CNPJ, Variant& OUTvntDest_Endereco,
      Variant& OUTvntDest_Municipio, Variant& OUTmtzNota_Fiscal, Variant& OUTvntFlag_CTAC_EMITIDO,
      Variant& OUTvntFlag_NF_EDI, Variant& outvntMsg_Ret);

  // 8: deletes the recipient invoices listed in an invoice matrix.
  static constexpr MethodTraits gExclui_NF_PA_traits{
      .summary = "Deletes the recipient invoices listed in an invoice matrix",
      .failureText =
          "Problema na Exclusão da Nf de destinatário. Contacte o Administrador do Sistema.",
      .writes = true};
  static constexpr MethodParameter gExclui_NF_PA_parameters[] = {
      kConnectionParameter,
      kDialectParameter,
      kUserParameter,
      {"INvntSolicit_Embarque_Container_ID", In},
      {"INvntAgendamento_Frac_ID", In},
      {"INmtzNotas_Fiscais", In, "only column 10 is read: the invoices whose id is above 0 go",
       &matrix::kInvoiceLayout},
      kMessageParameter,
  };
  Variant gExclui_NF_PA(Variant& invntConecta_db, Variant& invntBase_dados,
                        Variant& invntUsuario_internet_id,
                        Variant& INvntSolicit_Embarque_Container_ID,
                        Variant& INvntAgendamento_Frac_ID, Variant& INmtzNotas_Fiscais,
                        Variant& outvntMsg_Ret);

  // 9: checks and stores the container of the shipment being prepared, then lists the
  // shipper's EDI invoices.
  static constexpr MethodTraits gConsulta_NF_PA_EDI_traits{
      .summary =
          "Checks and stores the container of the shipment being prepared, then lists the "
          "shipper's EDI invoices",
      .failureText = kEdiFailure,
      .writes = true};
  static constexpr MethodParameter gConsulta_NF_PA_EDI_parameters[] = {
      kConnectionParameter,
      kDialectParameter,
      kUserParameter,
      {"INvntEmbarcador_ID", In},
      {"INvntIE_Emb", In},
      {"IOvntSolicit_Embarque_Container_ID", In,
       "only read, whatever its prefix: the request the container is checked against"},
      {"INvntAgendamento_Frac_ID", In},
      {"INvntOrdem_Servico_ID", In},
      {"INvntBooking_ID", In},
      {"INvntVIAGEM_NAVIO_ID", In},
      {"INvntNum_Container", In},
      {"INvntTab_Tipo_Container_ID", In},
      {"INvntTara", In},
      {"INvntLacre1", In},
      {"INvntLacre2", In},
      {"INvntLacre3", In},
      {"OUTvntCONTAINER_ID", Out, "the container stored or found for the container number"},
      {"OUTmtzNota_EDI", Out,
       "the listing procedure's whole answer as a (column, row) array, its columns in the "
       "procedure's order; left as passed when the shipper has no EDI invoice",
       &matrix::kEdiListingLayout},
      kMessageParameter,
  };
  Variant gConsulta_NF_PA_EDI(Variant& invntConecta_db, Variant& invntBase_dados,
                              Variant& invntUsuario_internet_id, Variant& INvntEmbarcador_ID,
                              Variant& INvntIE_Emb, Variant& IOvntSolicit_Embarque_Container_ID,
                              Variant& INvntAgendamento_Frac_ID, Variant& INvntOrdem_Servico_ID,
                              Variant& INvntBooking_ID, Variant& INvntVIAGEM_NAVIO_ID,
                              Variant& INvntNum_Container, Variant& INvntTab_Tipo_Container_ID,
                              Variant& INvntTara, Variant& INvntLacre1, Variant& INvntLacre2,
                              Variant& INvntLacre3, Variant& OUTvntCONTAINER_ID,
                              Variant& OUTmtzNota_EDI, Variant& outvntMsg_Ret);

  // 10: registers the EDI invoices the user selected as recipient invoices.
  static constexpr MethodTraits gGrava_NF_PA_EDI_traits{
      .summary = "Registers the EDI invoices the user selected as recipient invoices",
      .failureText = kEdiFailure,
      .writes = true};
  static constexpr MethodParameter gGrava_NF_PA_EDI_parameters[] = {
      kConnectionParameter,
      kDialectParameter,
      kUserParameter,
      {"INvntSolicit_Embarque_Container_ID", InOut,
       "the shipment request; receives the new request's id when the call creates one"},
      {"INvntAgendamento_Frac_ID", In},
      {"INvntBooking_ID", In},
      {"INvntFlag_Redespachar", In},
      {"INvntCONSIGNATARIO_ID", In},
      {"INvntEND_CONSIGNATARIO_ID", In},
      {"INvntEmbarcador_ID", In, "accepted, not used"},
      {"INvntIE_Emb", InOut, "comes back without blanks"},
      {"INvntEND_EMBARCADOR_ID", In},
      {"INarrFlag_Selecionado", In, {}, &matrix::kEdiSelectionLayout},
      {"INarrDestinatario_ID", In, {}, &matrix::kEdiSelectionLayout},
      {"INarrEND_DESTINATARIO_ID", In, {}, &matrix::kEdiSelectionLayout},
      {"INarrIE_Destinatario", InOut, "the elements of the rows processed come back without blanks",
       &matrix::kEdiSelectionLayout},
      {"INarrNOTA_FISCAL_ID", In, {}, &matrix::kEdiSelectionLayout},
      {"INarrNota_Fiscal", In, {}, &matrix::kEdiSelectionLayout},
      {"INarrVal_Declarado", In, {}, &matrix::kEdiSelectionLayout},
      {"INarrPeso_Bruto", In, {}, &matrix::kEdiSelectionLayout},
      {"INarrNum_Volumes", In, {}, &matrix::kEdiSelectionLayout},
      {"INarrVolume", In, {}, &matrix::kEdiSelectionLayout},
      {"INvntOrdem_Servico_ID", In},
      {"INvntVIAGEM_NAVIO_ID", In},
      {"INvntContainer_ID", In},
      {"INvntTab_Tipo_Container_ID", In, "accepted, not used"},
      {"INvntTara", In},
      {"INvntLacre1", In},
      {"INvntLacre2", In},
      {"INvntLacre3", In},
      kMessageParameter,
  };
  Variant gGrava_NF_PA_EDI(
      Variant& invntConecta_db, Variant& invntBase_dados, Variant& invntUsuario_internet_id,
      Variant& INvntSolicit_Embarque_Container_ID, Variant& INvntAgendamento_Frac_ID,
      Variant& INvntBooking_ID, Variant& INvntFlag_Redespachar, Variant& INvntCONSIGNATARIO_ID,
      Variant& INvntEND_CONSIGNATARIO_ID, Variant& INvntEmbarcador_ID, Variant& INvntIE_Emb,
      Variant& INvntEND_EMBARCADOR_ID, Variant& INarrFlag_Selecionado,
      Variant& INarrDestinatario_ID, Variant& INarrEND_DESTINATARIO_ID,
      Variant& INarrIE_Destinatario, Variant& INarrNOTA_FISCAL_ID, Variant& INarrNota_Fiscal,
      Variant& INarrVal_Declarado, Variant& INarrPeso_Bruto, Variant& INarrNum_Volumes,
      Variant& INarrVolume, Variant& INvntOrdem_Servico_ID, Variant& INvntVIAGEM_NAVIO_ID,
      Variant& INvntContainer_ID, Variant& INvntTab_Tipo_Container_ID, Variant& INvntTara,
      Variant& INvntLacre1, Variant& INvntLacre2, Variant& INvntLacre3, Variant& outvntMsg_Ret);

  // Automation: the ten methods in interface order, dispatch identifiers 1 to 10.
  const std::vector<MethodInfo>& methods() const override;
  Variant invoke(int dispid, std::span<Variant* const> args) override;
  using Dispatch::invoke;
  std::string typeName() const override { return "NFPA"; }
};

// ---- The method table ------------------------------------------------------------------------

struct MethodDescription {
  int dispid;  // 1 to 10, in interface order
  std::string_view name;
  std::span<const MethodParameter> parameters;
  MethodTraits traits;
  // Calls the method on an object with exactly as many arguments as it has parameters.
  Variant (*call)(NFPA&, std::span<Variant* const>);

  // The position of a parameter by name (exact spelling), or nullopt.
  constexpr std::optional<std::size_t> indexOf(std::string_view parameter) const {
    for (std::size_t i = 0; i < parameters.size(); ++i)
      if (parameters[i].name == parameter) return i;
    return std::nullopt;
  }
  // The position of the context parameter or the message, which every method has.
  constexpr std::size_t indexOf(Role role) const {
    for (std::size_t i = 0; i < parameters.size(); ++i)
      if (parameters[i].role == role) return i;
    return parameters.size();
  }
};

// The ten methods in interface order.
std::span<const MethodDescription> methodTable();
// A method by name, without regard to case; nullptr when there is none.
const MethodDescription* findMethod(std::string_view name);

// Registers the classes this library serves (NFPA and the container check-digit component)
// in the object registry, as an installation does. Safe to call more than once.
void registerClasses();

}  // namespace nfpa
