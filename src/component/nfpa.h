// The class NFPA: the ten methods a front end calls to register, read back, delete and take
// over by EDI the invoices declared for a container shipment request or a fractional-cargo
// scheduling.
//
// Every parameter is a Variant passed by reference; every method returns its result code, a
// 16-bit integer: 0 for success, 10 for failure, with the user's message in outvntMsg_Ret.
// Nothing is ever thrown to the caller. An instance keeps no state between calls.
#pragma once

#include <string_view>

#include "platform/automation.h"
#include "platform/variant.h"

namespace nfpa {

class NFPA final : public Dispatch {
 public:
  static constexpr std::string_view kClassId = "{5A1C3E52-7B0D-4C8E-9E51-2B7F0A512035}";
  static constexpr std::string_view kProgId = "k512NFPA35.NFPA";

  // 1
  Variant gGrava_Item_NF_PA(Variant& invntConecta_db, Variant& invntBase_dados,
                            Variant& invntUsuario_internet_id, Variant& INvntBooking_ID,
                            Variant& mtzItem_NF, Variant& INvntNota_Fiscal_ID,
                            Variant& outvntMsg_Ret);
  // 2
  Variant gGrava_Item_NF_Veic_PA(Variant& invntConecta_db, Variant& invntBase_dados,
                                 Variant& invntUsuario_internet_id, Variant& mtzItem_NF_Veic,
                                 Variant& INvntNota_Fiscal_ID, Variant& outvntMsg_Ret);
  // 3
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
  // 4
  Variant gConsulta_Endereco_Pessoa_Emb(Variant& invntConecta_db, Variant& invntBase_dados,
                                        Variant& invntUsuario_internet_id, Variant& INvntBooking_ID,
                                        Variant& iovntPESSOA_ID, Variant& outvntnome,
                                        Variant& outvntendereco, Variant& outvntmunicipio,
                                        Variant& outvntuf, Variant& outvntTipo_Pessoa,
                                        Variant& outvntCgc_Cpf, Variant& outvntIe_Rg,
                                        Variant& iovntEND_PESSOA_ID, Variant& outvntQUANT_NF_EDI,
                                        Variant& outvntMsg_Ret);
  // 5: the user id comes first and the connection third; this order is part of the interface.
  Variant gConsulta_Lista_Emb_Dest_PA(Variant& invntUsuario_internet_id, Variant& invntBase_dados,
                                      Variant& invntConecta_db,
                                      Variant& INvntSolicit_Embarque_Container_ID,
                                      Variant& INvntAgendamento_Frac_ID,
                                      Variant& OUTarrEmbarcador_Destinatario,
                                      Variant& outvntMsg_Ret);
  // 6: the message stands fifth, before the last input.
  Variant gExclui_NF_Todas_PA(Variant& invntConecta_db, Variant& invntBase_dados,
                              Variant& invntUsuario_internet_id,
                              Variant& INvntSolicit_Embarque_Container_ID, Variant& outvntMsg_Ret,
                              Variant& INvntAgendamento_Frac_ID);
  // 7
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
  // 8
  Variant gExclui_NF_PA(Variant& invntConecta_db, Variant& invntBase_dados,
                        Variant& invntUsuario_internet_id,
                        Variant& INvntSolicit_Embarque_Container_ID,
                        Variant& INvntAgendamento_Frac_ID, Variant& INmtzNotas_Fiscais,
                        Variant& outvntMsg_Ret);
  // 9
  Variant gConsulta_NF_PA_EDI(Variant& invntConecta_db, Variant& invntBase_dados,
                              Variant& invntUsuario_internet_id, Variant& INvntEmbarcador_ID,
                              Variant& INvntIE_Emb, Variant& IOvntSolicit_Embarque_Container_ID,
                              Variant& INvntAgendamento_Frac_ID, Variant& INvntOrdem_Servico_ID,
                              Variant& INvntBooking_ID, Variant& INvntVIAGEM_NAVIO_ID,
                              Variant& INvntNum_Container, Variant& INvntTab_Tipo_Container_ID,
                              Variant& INvntTara, Variant& INvntLacre1, Variant& INvntLacre2,
                              Variant& INvntLacre3, Variant& OUTvntCONTAINER_ID,
                              Variant& OUTmtzNota_EDI, Variant& outvntMsg_Ret);
  // 10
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

// Registers the classes this library serves (NFPA and the container check-digit component)
// in the object registry, as an installation does. Safe to call more than once.
void registerClasses();

}  // namespace nfpa
