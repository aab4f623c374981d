/*
 * Holds one example request body per method as JSON text. callExample starts a body with the
 * dialect and the user id, then merges in the example whose method name matches. A method with no
 * example gets only those two fields.
 */
#include "service/call_examples.h"

#include <string_view>

namespace nfpa::service {

namespace {

// The ids are the demo data's (refdb/demo.sql): booking 1 with its service order and voyage,
// request 1 (shipper 1 with recipients 2 and 3), invoices 1 to 3, shipper 1's pending EDI
// invoices 1 and 2. Amounts sent as text are whole numbers, so that the body means the same
// whatever decimal separator the service runs with; the EDI amounts are JSON numbers, as the
// listing of gConsulta_NF_PA_EDI gives them.
struct Example {
  // Compared with MethodDescription::name; body is the text of a JSON object whose top-level keys
  // are merged into the request.
  std::string_view method;
  std::string_view body;
};

// Matrices are written as arrays of columns, each column an array holding one row's value.
// mtzItem_NF has six columns for one item, mtzItem_NF_Veic four, and mtzNotas_Fiscais and
// INmtzNotas_Fiscais fifteen each. The INarr fields of gGrava_NF_PA_EDI are parallel arrays with
// one entry per EDI invoice, two here.
constexpr Example kExamples[] = {
    {"gGrava_Item_NF_PA", R"({
    "INvntBooking_ID": 1,
    "mtzItem_NF": [[null], ["CABECOTE"], ["8409"], ["UN"], ["4"], [3]],
    "INvntNota_Fiscal_ID": 3
    })"},
    {"gGrava_Item_NF_Veic_PA", R"({
    "mtzItem_NF_Veic": [[null], ["FIAT"], ["CM-1"], ["9BWZZZ377VT004251"]],
    "INvntNota_Fiscal_ID": 2
    })"},
    {"gGrava_NF_PA", R"({
    "IOvntSolicit_Embarque_Container_ID": "",
    "INvntOrdem_Servico_ID": 1,
    "INvntBooking_ID": 1,
    "INvntVIAGEM_NAVIO_ID": 1,
    "INvntNum_Container": "MSCU1234566",
    "INvntTab_Tipo_Container_ID": 1,
    "INvntTara": "2200",
    "INvntLacre1": "CM9000001",
    "INvntFlag_Redespachar": "N",
    "INvntEmbarcador_ID": 1,
    "INvntEND_EMBARCADOR_ID": 1,
    "INvntIE_Emb": "110042490114",
    "INvntFlag_Novo_Emb": "N",
    "INvntDestinatario_id": 2,
    "INvntEND_DESTINATARIO_ID": 2,
    "INvntIE_Dest": "053912345",
    "INvntFlag_Novo_Dest": "N",
    "mtzNotas_Fiscais": [[null], ["NF-8001"], ["1"], ["Motores"], ["8407"], ["1200"], ["2"], ["50000"], ["50000"], ["10"], [null], [null], [null], [null], [1]]
    })"},
    {"gConsulta_Endereco_Pessoa_Emb", R"({
    "INvntBooking_ID": 1
    })"},
    {"gConsulta_Lista_Emb_Dest_PA", R"({
    "INvntSolicit_Embarque_Container_ID": 1
    })"},
    {"gExclui_NF_Todas_PA", R"({
    "INvntSolicit_Embarque_Container_ID": 1
    })"},
    {"gConsulta_NF_PA", R"({
    "INvntSolicit_Embarque_Container_ID": 1,
    "IOvntEmbarcador_id": 1,
    "IOvntEND_EMBARCADOR_ID": 1,
    "IOvntDestinatario_id": 2,
    "IOvntEND_DESTINATARIO_ID": 2
    })"},
    {"gExclui_NF_PA", R"({
    "INvntSolicit_Embarque_Container_ID": 1,
    "INmtzNotas_Fiscais": [[3], [null], [null], [null], [null], [null], [null], [null], [null], [null], [3], [null], [null], [null], [null]]
    })"},
    {"gConsulta_NF_PA_EDI", R"({
    "INvntEmbarcador_ID": 1,
    "INvntIE_Emb": "110042490114",
    "INvntOrdem_Servico_ID": 1,
    "INvntBooking_ID": 1,
    "INvntVIAGEM_NAVIO_ID": 1,
    "INvntNum_Container": "TCLU9876543",
    "INvntTab_Tipo_Container_ID": 1,
    "INvntTara": "2200",
    "INvntLacre1": "CM7000001"
    })"},
    {"gGrava_NF_PA_EDI", R"({
    "INvntSolicit_Embarque_Container_ID": 1,
    "INvntBooking_ID": 1,
    "INvntFlag_Redespachar": "N",
    "INvntEmbarcador_ID": 1,
    "INvntIE_Emb": "110042490114",
    "INvntEND_EMBARCADOR_ID": 1,
    "INvntOrdem_Servico_ID": 1,
    "INvntVIAGEM_NAVIO_ID": 1,
    "INvntContainer_ID": 1,
    "INvntTab_Tipo_Container_ID": 1,
    "INvntTara": "2230",
    "INvntLacre1": "CM7000001",
    "INarrFlag_Selecionado": ["S", "S"],
    "INarrNOTA_FISCAL_ID": [1, 2],
    "INarrNota_Fiscal": ["000140", "000141"],
    "INarrDestinatario_ID": [2, 3],
    "INarrEND_DESTINATARIO_ID": [2, 3],
    "INarrIE_Destinatario": ["053912345", null],
    "INarrVal_Declarado": [61000, 1890.4],
    "INarrPeso_Bruto": [1200, 45.2],
    "INarrNum_Volumes": [5, 2],
    "INarrVolume": [4.1, 0.3]
    })"},
};

}  // namespace

nlohmann::ordered_json callExample(const MethodDescription& method) {
  // ordered_json keeps insertion order, so these two keys stay first in the body and the example's
  // keys follow them.
  nlohmann::ordered_json body{{"invntBase_dados", "SQLSERVER"}, {"invntUsuario_internet_id", 7}};
  for (const Example& e : kExamples)
    if (e.method == method.name) body.update(nlohmann::ordered_json::parse(e.body));
  return body;
}

}  // namespace nfpa::service
