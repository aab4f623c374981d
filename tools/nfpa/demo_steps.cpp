// The steps of nfpa demo (demo.h): what each call sends and what it shows. The walk goes
// through the demo request of refdb/demo.sql, a registration of its own, the EDI road and a
// call that fails.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "demo.h"

namespace nfpa::demo {

namespace {

// The demo data (refdb/demo.sql): booking 1 with its shipper, request 1 on it with two
// shipper/recipient pairs and three invoices.
constexpr int kDemoBooking = 1;
// Sent as INvntSolicit_Embarque_Container_ID to the pair list, the first read-back and
// readBackInvoiceThree; the steps on the new declaration and on the EDI road take their request id
// from earlier steps instead.
constexpr int kDemoRequest = 1;

// Invoice 3 of the demo request (recipient 3) has no goods items yet; the items saved on it
// get ids from 7 on, the first free ones of the demo data.
constexpr int kItemsInvoice = 3;
// Used both as the recipient id and as the recipient address id when invoice 3 is read back in
// readBackInvoiceThree.
constexpr int kItemsRecipient = 3;

// A goods item matrix (columns 0 to 5) with one row per entry; null for an item not stored.
Variant itemMatrix(const std::vector<std::vector<Variant>>& rows) {
  // Bounds are columns first, rows second, so cell (c, r) is column c of row r; two rows give
  // bounds {0, 5} and {0, 1}, twelve cells. The function builds the same matrix as matrixOf(6,
  // rows).
  SafeArray m({{0, 5}, {0, static_cast<std::int32_t>(rows.size()) - 1}});
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      m(static_cast<std::int32_t>(c), static_cast<std::int32_t>(r)) = rows[r][c];
  return Variant(std::move(m));
}

// A (column, row) matrix of `columns` columns with one row per entry.
Variant matrixOf(std::int32_t columns, const std::vector<std::vector<Variant>>& rows) {
  // One vehicle row with 4 columns, as for NF-8002, gives bounds {0, 3} and {0, 0}; a row shorter
  // than `columns` fills only its first cells.
  SafeArray m({{0, columns - 1}, {0, static_cast<std::int32_t>(rows.size()) - 1}});
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      m(static_cast<std::int32_t>(c), static_cast<std::int32_t>(r)) = rows[r][c];
  return Variant(std::move(m));
}

// One invoice of the registration road: number, series, kind of goods, NCM (and its id),
// weight, volume, value of the goods, insured value and packages, then its items and vehicles.
std::vector<Variant> invoiceRow(const char* number, const char* weight, const char* value,
                                const char* insured, Variant items, Variant vehicles) {
  // Fifteen entries, columns 0 to 14 of the invoice matrix: column 0 (invoice id) and column 10
  // (document id) start empty and get ids when the declaration is stored, column 11 stays empty
  // for the mark, 12 and 13 hold the nested matrices and 14 the 1. Decimal numbers are texts with
  // a comma, as in "2,5" and "35000,75".
  return {Variant(), number,  "1",  "Motores", "8407",    weight,           "2,5",
          value,     insured, "10", Variant(), Variant(), std::move(items), std::move(vehicles),
          1};
}

// The registration road: a new shipment request on the demo booking for container
// MSCU1234566, a shipper not yet registered, recipient 2, three invoices. The second one's
// insured value differs from its value of the goods, which the first call asks about.
std::vector<std::pair<std::string, Variant>> newDeclaration() {
  // Pairs of parameter name and value. The request id is the empty text, the shipper flag "S" and
  // the recipient flag "N", so only the shipper is new. NF-8001 carries two items (six columns),
  // NF-8002 one vehicle (four columns) and NF-8003 neither. NF-8002 is sent with a value of
  // "35000,75" and an insured value of "35000", the difference the first call stops on.
  return {
      {"IOvntSolicit_Embarque_Container_ID", ""},
      {"INvntOrdem_Servico_ID", "1"},
      {"INvntBooking_ID", kDemoBooking},
      {"INvntVIAGEM_NAVIO_ID", "1"},
      {"INvntNum_Container", "MSCU1234566"},
      {"INvntTab_Tipo_Container_ID", "1"},
      {"INvntTara", "2200,5"},
      {"INvntLacre1", "CM9000001"},
      {"INvntLacre2", "RF9000002"},
      {"INvntFlag_Redespachar", "N"},
      {"INvntFlag_Novo_Emb", "S"},
      {"INvntNome_Emb", "NAVEGANTES COMERCIO LTDA"},
      {"INvntFlag_PJ_PF_Emb", "PJ"},
      {"INvntCPF_CNPJ_Emb", "11444777000161"},
      {"INvntIE_Emb", "0019876543"},
      {"INvntEnd_Emb", "RUA DO PORTO, 10"},
      {"INvntMunic_Emb_ID", "1"},
      {"INvntDestinatario_id", "2"},
      {"INvntEND_DESTINATARIO_ID", "2"},
      {"INvntIE_Dest", "053912345"},
      {"INvntFlag_Novo_Dest", "N"},
      {"mtzNotas_Fiscais",
       matrixOf(15, {invoiceRow("NF-8001", "1200,5", "50000", "50000",
                                matrixOf(6, {{Variant(), "BLOCO DO MOTOR", "8407", "UN", "2", 1},
                                             {Variant(), "CABECOTE", "8409", "UN", "4", 3}}),
                                Variant()),
                     invoiceRow("NF-8002", "900", "35000,75", "35000", Variant(),
                                matrixOf(4, {{Variant(), "FIAT", "CM-1", "9BWZZZ377VT004251"}})),
                     invoiceRow("NF-8003", "300", "1000", "1000", Variant(), Variant())})},
  };
}

// A function rather than a constant, so each of the two read-back steps gets its own vector of
// arguments. It sends the demo request as an input, with recipient 3 and its address given as
// in/out values.
std::vector<std::pair<std::string, Variant>> readBackInvoiceThree() {
  return {{"INvntSolicit_Embarque_Container_ID", kDemoRequest},
          {"IOvntDestinatario_id", kItemsRecipient},
          {"IOvntEND_DESTINATARIO_ID", kItemsRecipient}};
}

}  // namespace

// The list is built once, on the first call, and every later call returns the same vector. Order
// matters: a step names earlier ones by the keys in its fifth field ("items", "declaration",
// "stored", "edi-list" and so on), and its lambda reads their results through `earlier`. A step
// must therefore come after every step it names.
const std::vector<Step>& steps() {
  static const std::vector<Step> list = {
      {"The shipper registered for the demo booking",
       "gConsulta_Endereco_Pessoa_Emb",
       {{"INvntBooking_ID", kDemoBooking}},
       {"iovntPESSOA_ID", "outvntnome", "outvntTipo_Pessoa", "outvntCgc_Cpf", "outvntIe_Rg",
        "iovntEND_PESSOA_ID", "outvntendereco", "outvntmunicipio", "outvntuf",
        "outvntQUANT_NF_EDI"}},
      {"The shipper/recipient pairs of the demo request",
       "gConsulta_Lista_Emb_Dest_PA",
       {{"INvntSolicit_Embarque_Container_ID", kDemoRequest}},
       {"OUTarrEmbarcador_Destinatario"}},
      {"The registration of the demo request read back",
       "gConsulta_NF_PA",
       {{"INvntSolicit_Embarque_Container_ID", kDemoRequest}},
       {"OUTtvntOrdem_Servico_ID", "OUTvntNum_OS", "OUTvntBooking_ID", "OUTvntNum_Booking",
        "OUTvntDesc_Viagem_Navio", "OUTvntNum_container", "OUTvntTara", "OUTvntLacre1",
        "OUTvntLacre2", "OUTvntLacre3", "OUTvntFlag_Redespachar", "OUTvntConsig_Nome",
        "IOvntEmbarcador_id", "OUTvntEmb_Nome", "IOvntDestinatario_id", "OUTvntDest_Nome",
        "OUTvntFlag_NF_EDI", "OUTvntFlag_CTAC_EMITIDO", "OUTmtzNota_Fiscal"}},
      {"Goods items saved on invoice 3, which had none: both rows are new, and column 0 "
       "receives their ids",
       "gGrava_Item_NF_PA",
       {{"INvntBooking_ID", kDemoBooking},
        {"INvntNota_Fiscal_ID", kItemsInvoice},
        {"mtzItem_NF", itemMatrix({{Variant::null(), "VALVULA DE ESCAPE", "8409", "UN", 10, 3},
                                   {Variant::null(), "PARA-CHOQUE", "8708", "PC", 2, 5}})}},
       {"mtzItem_NF"},
       "items"},
      {"Invoice 3 read back: its items in column 12",
       "gConsulta_NF_PA",
       readBackInvoiceThree(),
       {"OUTmtzNota_Fiscal"}},
      {"The items changed: row 0 altered (quantity 12), row 1 emptied and so deleted, row 2 "
       "added",
       "gGrava_Item_NF_PA",
       {{"INvntBooking_ID", kDemoBooking},
        {"INvntNota_Fiscal_ID", kItemsInvoice},
        {"mtzItem_NF", itemMatrix({{7, "VALVULA DE ESCAPE", "8409", "UN", 12, 3},
                                   {8, "", "", "", "", ""},
                                   {Variant::null(), "JUNTA DO CABECOTE", "8409", "JOGO", 1, 3}})}},
       {"mtzItem_NF"},
       "",
       "",
       {},
       // The ids the items got (7 and 8 on the demo database; others on one with history).
       [](const Arguments& args, const Earlier& earlier) {
         // The result of the "items" step, after that call wrote the new items' ids into column 0.
         const SafeArray& saved = earlier("items", "mtzItem_NF").array();
         // The matrix this step will send, whose ids in column 0 are replaced below.
         SafeArray& m = args("mtzItem_NF").array();
         // Row 0 gets the id of the first item saved, so the call alters that item and does not
         // add a third one.
         m(0, 0) = saved(0, 0);
         // Row 1 gets the id of the second item; its other cells are empty texts, so the call
         // deletes that item. Row 2 keeps a null id and is added.
         m(0, 1) = saved(0, 1);
       }},
      {"Vehicles saved on invoice 3: two rows, both new; column 0 receives their ids",
       "gGrava_Item_NF_Veic_PA",
       {{"INvntNota_Fiscal_ID", kItemsInvoice},
        {"mtzItem_NF_Veic",
         matrixOf(4, {{Variant::null(), "VOLKSWAGEN", "CM-77", "9BWZZZ377VT004299"},
                      {Variant::null(), "SCANIA", "CM-78", "9BSR4X20003891234"}})}},
       {"mtzItem_NF_Veic"}},
      {"Invoice 3 read back again",
       "gConsulta_NF_PA",
       readBackInvoiceThree(),
       {"OUTmtzNota_Fiscal"}},
      {"A new declaration for a shipper not yet registered: a new shipment request (request "
       "id empty) for container MSCU1234566 on the demo booking, three invoices. The insured "
       "value of NF-8002 differs from its value of the goods: the call stops with a question "
       "and marks the row (column 11). Each call is all or nothing: the shipper and the "
       "container it had saved on the way are taken back, and every parameter but the message, "
       "the marks and the values cleaned on the way (as text) is as sent",
       "gGrava_NF_PA",
       newDeclaration(),
       {"INvntFlag_Novo_Emb", "INvntEmbarcador_ID", "INvntEND_EMBARCADOR_ID", "INvntIE_Emb",
        "mtzNotas_Fiscais"},
       "declaration"},
      {"The same call again, as the front end makes it once the user confirms: the whole "
       "declaration is stored, the new request's id and the rows' invoice and document ids "
       "(columns 0 and 10) come back, and so do the new items' and vehicles' ids (column 0 of "
       "the nested matrices in columns 12 and 13)",
       "gGrava_NF_PA",
       {},
       {"IOvntSolicit_Embarque_Container_ID", "mtzNotas_Fiscais"},
       "stored",
       "declaration",
       {},
       {},
       true},
      {"The declaration read back: the items and vehicles with their ids",
       "gConsulta_NF_PA",
       {{"IOvntDestinatario_id", 2}, {"IOvntEND_DESTINATARIO_ID", 2}},
       {"OUTmtzNota_Fiscal"},
       "read",
       {},
       {{"INvntSolicit_Embarque_Container_ID", "stored", "IOvntSolicit_Embarque_Container_ID"},
        {"IOvntEmbarcador_id", "stored", "INvntEmbarcador_ID"},
        {"IOvntEND_EMBARCADOR_ID", "stored", "INvntEND_EMBARCADOR_ID"}}},
      {"The matrix read back sent again: an update of what is stored, no new row in any table",
       "gGrava_NF_PA",
       {},
       {"mtzNotas_Fiscais"},
       "update",
       "stored",
       {{"mtzNotas_Fiscais", "read", "OUTmtzNota_Fiscal"}},
       {},
       true},
      {"NF-8002 emptied (its invoice and document are deleted) and the weight of NF-8001 "
       "changed to 1500 (its document's totals are recomputed)",
       "gGrava_NF_PA",
       {},
       {"mtzNotas_Fiscais"},
       "changed",
       "update",
       {},
       [](const Arguments& args, const Earlier&) {
         // The matrix sent by the "update" step, taken up again here.
         SafeArray& m = args("mtzNotas_Fiscais").array();
         // Only columns 1 to 9 of row 1 (NF-8002) are set to empty texts. Columns 0 and 10 keep
         // the invoice and document ids, which name what the call deletes.
         for (std::int32_t c = 1; c <= 9; ++c) m(c, 1) = Variant("");
         // Column 5 of row 0 is the weight of NF-8001 (see invoiceRow), sent as text like the
         // other values.
         m(5, 0) = Variant("1500");
       },
       true},
      {"The EDI invoices of shipper 1, once the container of a new shipment is checked: "
       "container TCLU9876543 is stored on the way (OUTvntCONTAINER_ID), and the two pending "
       "EDI invoices are listed",
       "gConsulta_NF_PA_EDI",
       {{"INvntEmbarcador_ID", "1"},
        {"INvntIE_Emb", "110042490114"},
        {"INvntOrdem_Servico_ID", "1"},
        {"INvntBooking_ID", kDemoBooking},
        {"INvntVIAGEM_NAVIO_ID", "1"},
        {"INvntNum_Container", "TCLU9876543"},
        {"INvntTab_Tipo_Container_ID", "1"},
        {"INvntTara", "2200"},
        {"INvntLacre1", "CM7000001"}},
       {"OUTvntCONTAINER_ID", "OUTmtzNota_EDI"},
       "edi-list"},
      {"Both taken over into a new shipment request (request id empty): the selection arrays "
       "are filled from the listing's columns, every row selected",
       "gGrava_NF_PA_EDI",
       {{"INvntSolicit_Embarque_Container_ID", ""},
        {"INvntBooking_ID", kDemoBooking},
        {"INvntFlag_Redespachar", "N"},
        {"INvntEmbarcador_ID", "1"},
        {"INvntIE_Emb", "110042490114"},
        {"INvntEND_EMBARCADOR_ID", "1"},
        {"INvntOrdem_Servico_ID", "1"},
        {"INvntVIAGEM_NAVIO_ID", "1"},
        {"INvntTab_Tipo_Container_ID", "1"},
        {"INvntTara", "2200"},
        {"INvntLacre1", "CM7000001"}},
       {"INvntSolicit_Embarque_Container_ID"},
       "edi-taken",
       {},
       {{"INvntContainer_ID", "edi-list", "OUTvntCONTAINER_ID"}},
       [](const Arguments& args, const Earlier& earlier) {
         // The listing is a (column, row) matrix, so its second dimension counts the rows: two
         // pending invoices give ubound(2) = 1, so rows = 2.
         const SafeArray& listing = earlier("edi-list", "OUTmtzNota_EDI").array();
         const std::int32_t rows = listing.ubound(2) + 1;
         // Builds a one-dimensional array with bounds 0 to rows - 1 from column c of every row of
         // the listing.
         const auto column = [&](std::int32_t c) {
           SafeArray a({{0, rows - 1}});
           for (std::int32_t r = 0; r < rows; ++r) a(r) = listing(c, r);
           return Variant(std::move(a));
         };
         SafeArray flags({{0, rows - 1}});
         // Every listed invoice is marked "S", so all of them are taken over.
         for (std::int32_t r = 0; r < rows; ++r) flags(r) = Variant("S");
         args("INarrFlag_Selecionado") = Variant(std::move(flags));
         // Pairs of array parameter and the listing column it is filled from; columns 2, 3, 7 and
         // 8 of the listing are not passed.
         const std::pair<const char*, std::int32_t> arrays[] = {
             {"INarrNOTA_FISCAL_ID", 0},  {"INarrNota_Fiscal", 1},
             {"INarrDestinatario_ID", 4}, {"INarrEND_DESTINATARIO_ID", 5},
             {"INarrIE_Destinatario", 6}, {"INarrVal_Declarado", 9},
             {"INarrPeso_Bruto", 10},     {"INarrNum_Volumes", 11},
             {"INarrVolume", 12}};
         for (const auto& [name, c] : arrays) args(name) = column(c);
       },
       true},
      {"The pairs of the new request: shipper 1 with each EDI invoice's recipient",
       "gConsulta_Lista_Emb_Dest_PA",
       {},
       {"OUTarrEmbarcador_Destinatario"},
       "",
       {},
       {{"INvntSolicit_Embarque_Container_ID", "edi-taken", "INvntSolicit_Embarque_Container_ID"}}},
      {"Recipient 2's invoice of the new request read back",
       "gConsulta_NF_PA",
       {{"IOvntEmbarcador_id", 1},
        {"IOvntEND_EMBARCADOR_ID", 1},
        {"IOvntDestinatario_id", 2},
        {"IOvntEND_DESTINATARIO_ID", 2}},
       {"OUTmtzNota_Fiscal"},
       "edi-read",
       {},
       {{"INvntSolicit_Embarque_Container_ID", "edi-taken", "INvntSolicit_Embarque_Container_ID"}}},
      {"The EDI invoices of shipper 1 again: none is pending any more, the listing stays as "
       "passed (empty)",
       "gConsulta_NF_PA_EDI",
       {{"OUTmtzNota_EDI", Variant()}},
       {"OUTmtzNota_EDI"},
       "",
       "edi-list",
       // The container is on the new request now: the query names that request.
       {{"IOvntSolicit_Embarque_Container_ID", "edi-taken", "INvntSolicit_Embarque_Container_ID"}}},
      {"Recipient 2's invoice deleted through the matrix read back (its transport document, "
       "column 10); the request's invoice status is refreshed",
       "gExclui_NF_PA",
       {},
       {},
       "",
       {},
       {{"INvntSolicit_Embarque_Container_ID", "edi-taken", "INvntSolicit_Embarque_Container_ID"},
        {"INmtzNotas_Fiscais", "edi-read", "OUTmtzNota_Fiscal"}},
       {},
       true},
      {"The rest of the new request's invoices deleted: the EDI invoices are pending again",
       "gExclui_NF_Todas_PA",
       {},
       {},
       "",
       {},
       {{"INvntSolicit_Embarque_Container_ID", "edi-taken", "INvntSolicit_Embarque_Container_ID"}},
       {},
       true},
      {"A call that fails: the registration of request 0",
       "gConsulta_NF_PA",
       {{"INvntSolicit_Embarque_Container_ID", 0}},
       {}},
  };
  // A reference to the static list, valid for as long as the program runs.
  return list;
}

}  // namespace nfpa::demo
