#include "demo.h"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "ado/ado.h"
#include "component/nfpa.h"
#include "drivers/driver.h"
#include "json_variant.h"
#include "platform/automation.h"
#include "platform/text.h"
#include "refdb/refdb.h"

namespace nfpa::demo {

namespace {

// Every step runs as this user, on this dialect. User 1 sees the technical detail of a
// failure, which is what the walk-through wants to show.
constexpr int kUserId = 1;
constexpr const char* kDialect = "SQLSERVER";

// The demo data (refdb/demo.sql): booking 1 with its shipper, request 1 on it with two
// shipper/recipient pairs and three invoices.
constexpr int kDemoBooking = 1;
constexpr int kDemoRequest = 1;

// Invoice 3 of the demo request (recipient 3) has no goods items yet; the items saved on it
// get ids from 7 on, the first free ones of the demo data.
constexpr int kItemsInvoice = 3;
constexpr int kItemsRecipient = 3;

// A goods item matrix (columns 0 to 5) with one row per entry; null for an item not stored.
Variant itemMatrix(const std::vector<std::vector<Variant>>& rows) {
  SafeArray m({{0, 5}, {0, static_cast<std::int32_t>(rows.size()) - 1}});
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      m(static_cast<std::int32_t>(c), static_cast<std::int32_t>(r)) = rows[r][c];
  return Variant(std::move(m));
}

// A (column, row) matrix of `columns` columns with one row per entry.
Variant matrixOf(std::int32_t columns, const std::vector<std::vector<Variant>>& rows) {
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
  return {Variant(), number,  "1",  "Motores", "8407",    weight,           "2,5",
          value,     insured, "10", Variant(), Variant(), std::move(items), std::move(vehicles),
          1};
}

// The registration road: a new shipment request on the demo booking for container
// MSCU1234566, a shipper not yet registered, recipient 2, three invoices. The second one's
// insured value differs from its value of the goods, which the first call asks about.
std::vector<std::pair<std::string, Variant>> newDeclaration() {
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

std::vector<std::pair<std::string, Variant>> readBackInvoiceThree() {
  return {{"INvntSolicit_Embarque_Container_ID", kDemoRequest},
          {"IOvntDestinatario_id", kItemsRecipient},
          {"IOvntEND_DESTINATARIO_ID", kItemsRecipient}};
}

}  // namespace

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
       {"mtzItem_NF"}},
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
       {"mtzItem_NF"}},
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
       "container it had saved on the way are taken back, and every parameter but the message "
       "and the marks is as sent",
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
         SafeArray& m = args("mtzNotas_Fiscais").array();
         for (std::int32_t c = 1; c <= 9; ++c) m(c, 1) = Variant("");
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
         const SafeArray& listing = earlier("edi-list", "OUTmtzNota_EDI").array();
         const std::int32_t rows = listing.ubound(2) + 1;
         const auto column = [&](std::int32_t c) {
           SafeArray a({{0, rows - 1}});
           for (std::int32_t r = 0; r < rows; ++r) a(r) = listing(c, r);
           return Variant(std::move(a));
         };
         SafeArray flags({{0, rows - 1}});
         for (std::int32_t r = 0; r < rows; ++r) flags(r) = Variant("S");
         args("INarrFlag_Selecionado") = Variant(std::move(flags));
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
  return list;
}

namespace {

// One value as a reader expects it: texts quoted, numbers with a point.
std::string show(const Variant& v) {
  switch (v.type()) {
    case VarType::Empty:
      return "(empty)";
    case VarType::Null:
      return "null";
    case VarType::Int16:
      return std::to_string(v.int16());
    case VarType::Int32:
      return std::to_string(v.int32());
    case VarType::Double:
      return text::formatNumber(v.dbl(), '.');
    case VarType::Text:
      return '"' + v.str() + '"';
    case VarType::Bool:
      return v.boolean() ? "True" : "False";
    case VarType::Date: {
      std::string d = json::formatDate(v.date());
      d[10] = ' ';
      return d;
    }
    case VarType::Object:
      return v.object() ? v.object()->typeName() : "Nothing";
    case VarType::Array: {
      std::string s = "array";
      for (const SafeArray::Bound& b : v.array().bounds())
        s +=
            (s == "array" ? " " : " x ") + std::to_string(b.lower) + ".." + std::to_string(b.upper);
      return s;
    }
  }
  return {};
}

// Nothing to show: empty, null or the empty text (which the registration writes into the
// cells of a row it cleans).
bool blank(const Variant& v) {
  return v.isEmpty() || v.isNull() || (v.isText() && v.str().empty());
}

// A row with something in it. `ignored` is a column that does not count: the registration
// marks every row of the invoice matrix, empty ones included, as confirmed (column 11).
bool filledRow(const SafeArray& a, std::int32_t r, std::int32_t ignored = -1) {
  const SafeArray::Bound columns = a.bounds()[0];
  for (std::int32_t c = columns.lower; c <= columns.upper; ++c)
    if (c != ignored && !blank(a(c, r))) return true;
  return false;
}

// What the demo database says about the invoice matrix a reading gives.
struct Facts {
  std::string minimumRows;  // system parameter 3076, as the database holds it
};

// A matrix row by row (second index), cells in column order; rows with nothing in them are
// counted, not shown. An array held in a cell is shown below its row.
void showMatrix(std::ostream& out, const SafeArray& a, const std::string& indent) {
  const SafeArray::Bound columns = a.bounds()[0], rows = a.bounds()[1];
  int emptyRows = 0;
  for (std::int32_t r = rows.lower; r <= rows.upper; ++r) {
    if (!filledRow(a, r)) {
      ++emptyRows;
      continue;
    }
    out << indent << "row " << r << ":";
    for (std::int32_t c = columns.lower; c <= columns.upper; ++c)
      out << (c == columns.lower ? " " : " | ") << show(a(c, r));
    out << '\n';
    for (std::int32_t c = columns.lower; c <= columns.upper; ++c) {
      const Variant& cell = a(c, r);
      if (!cell.isArray()) continue;
      out << indent << "  column " << c << ": " << show(cell) << '\n';
      if (cell.array().dims() == 2) showMatrix(out, cell.array(), indent + "    ");
    }
  }
  if (emptyRows > 0) out << indent << "(" << emptyRows << " empty rows)\n";
}

// A matrix with a known column layout: each filled row with one line per column, labelled
// with the column's number and name; a matrix held in a cell is shown below it.
void showLaidOut(std::ostream& out, const SafeArray& a, const matrix::Layout& layout,
                 const std::string& indent, const Facts& facts) {
  const SafeArray::Bound columns = a.bounds()[0], rows = a.bounds()[1];
  std::size_t width = 0;
  for (const matrix::Column& c : layout.columns) width = std::max(width, c.name.size());
  const std::int32_t ignored =
      &layout == &matrix::kInvoiceLayout ? matrix::invoice::kValuesConfirmed : -1;
  std::int32_t lastFilled = rows.lower - 1;
  for (std::int32_t r = rows.lower; r <= rows.upper; ++r)
    if (filledRow(a, r, ignored)) lastFilled = r;

  for (std::int32_t r = rows.lower; r <= lastFilled; ++r) {
    if (!filledRow(a, r, ignored)) {
      out << indent << "row " << r << ": empty\n";
      continue;
    }
    out << indent << "row " << r << ":\n";
    for (std::int32_t c = columns.lower; c <= columns.upper; ++c) {
      const matrix::Column* column = c >= 0 && c < static_cast<std::int32_t>(layout.columns.size())
                                         ? &layout.columns[c]
                                         : nullptr;
      const std::string name = column ? std::string(column->name) : "(not read)";
      const Variant& cell = a(c, r);
      out << indent << "  " << (c < 10 ? " " : "") << c << ' ' << name
          << std::string(width > name.size() ? width - name.size() : 0, ' ') << " = " << show(cell);
      if (cell.isArray() && cell.array().dims() == 2 && column && column->nested)
        out << ", " << column->nested->name;
      out << '\n';
      if (!cell.isArray() || cell.array().dims() != 2) continue;
      if (column && column->nested)
        showLaidOut(out, cell.array(), *column->nested, indent + "       ", facts);
      else
        showMatrix(out, cell.array(), indent + "       ");
    }
  }
  if (lastFilled == rows.upper) return;
  out << indent << "rows " << lastFilled + 1 << " to " << rows.upper << ": empty";
  if (&layout == &matrix::kInvoiceLayout)
    out << ". A reading gives at least as many rows as system parameter 3076 says ("
        << facts.minimumRows << " in this database); the rows past the invoices stay empty.";
  out << '\n';
}

void showOutput(std::ostream& out, const MethodParameter& parameter, const Variant& v,
                const Facts& facts) {
  out << "  " << parameter.name << " = " << show(v);
  const bool matrix = v.isArray() && v.array().dims() == 2;
  if (matrix && parameter.layout) out << ", " << parameter.layout->name;
  out << '\n';
  if (!v.isArray()) return;
  if (matrix && parameter.layout)
    showLaidOut(out, v.array(), *parameter.layout, "    ", facts);
  else if (matrix)
    showMatrix(out, v.array(), "    ");
  else
    out << "    " << json::encode(v).dump() << '\n';
}

// The parameters of the steps with a key, as their calls left them.
struct Kept {
  const MethodDescription* method;
  std::vector<Variant> args;
  std::size_t number;  // the step's number, as the walk-through shows it
};
using Memory = std::map<std::string, Kept, std::less<>>;

// The rows of the registration tables, and the documents of `request` with their totals.
void showTables(std::ostream& out, Connection& connection, const Variant& request) {
  out << "  rows:";
  for (const char* table : {"SOLICIT_EMBARQUE_CONTAINER", "DOCTO_TRANSPORTE", "NOTA_FISCAL",
                            "ITEM_NOTA_FISCAL", "DOCTO_TRANSP_SOLICIT_CONTAINER"}) {
    const drivers::Answer n = connection.execute(std::string("SELECT COUNT(*) FROM ") + table);
    out << ' ' << table << ' ' << show(n->rows.at(0).at(0));
  }
  out << '\n';
  if (!isNumeric(request) || toNumber(request) <= 0) return;
  const drivers::Answer documents = connection.execute(
      "SELECT d.DOCTO_TRANSPORTE_ID, d.PESO_TOTAL, d.VAL_MERCADORIA_TOTAL, "
      "d.VAL_AVERB_SEGURO_TOTAL FROM DOCTO_TRANSPORTE d JOIN DOCTO_TRANSP_SOLICIT_CONTAINER l ON "
      "l.DOCTO_TRANSPORTE_ID = d.DOCTO_TRANSPORTE_ID WHERE l.SOLICIT_EMBARQUE_CONTAINER_ID = " +
      text::formatNumber(toNumber(request), '.') + " ORDER BY d.DOCTO_TRANSPORTE_ID");
  for (const auto& row : documents->rows)
    out << "  document " << show(row[0]) << " of request " << show(request) << ": weight total "
        << show(row[1]) << ", value total " << show(row[2]) << ", insured total " << show(row[3])
        << '\n';
}

// The index of a method's parameter.
std::size_t at(const MethodDescription& m, std::string_view name) {
  if (std::optional<std::size_t> i = m.indexOf(name)) return *i;
  throw std::logic_error("demo step: " + std::string(m.name) + " has no parameter " +
                         std::string(name));
}

// The arguments of a step's call, from the earlier calls it goes on from and its inputs; what
// the walk-through shows of them goes into `shown`.
std::vector<Variant> argumentsOf(const Step& step, const MethodDescription* method,
                                 const Variant& connectionValue, const Memory& memory,
                                 std::vector<std::string>& shown) {
  auto kept = [&](const std::string& key) -> const Kept& {
    const auto it = memory.find(key);
    if (it == memory.end()) throw std::logic_error("demo step: no earlier step " + key);
    return it->second;
  };
  std::vector<Variant> args(method->parameters.size());
  if (!step.again.empty()) {
    args = kept(step.again).args;
    args[method->indexOf(Role::Message)] = Variant();  // as a front end clears it
    shown.push_back("the parameters as step " + std::to_string(kept(step.again).number) +
                    " left them");
  }
  for (const Step::Recall& r : step.recall) {
    const Kept& from = kept(r.step);
    args[at(*method, r.parameter)] = from.args[at(*from.method, r.from)];
    shown.push_back(r.parameter + " = " + r.from + " of step " + std::to_string(from.number));
  }
  args[method->indexOf(Role::Connection)] = connectionValue;
  args[method->indexOf(Role::Dialect)] = kDialect;
  args[method->indexOf(Role::User)] = kUserId;
  for (const auto& [name, value] : step.inputs) {
    args[at(*method, name)] = value;
    shown.push_back(name + " = " + show(value));
  }
  if (step.change)
    step.change([&](std::string_view name) -> Variant& { return args[at(*method, name)]; },
                [&](std::string_view key, std::string_view name) -> const Variant& {
                  const Kept& from = kept(std::string(key));
                  return from.args[at(*from.method, name)];
                });
  return args;
}

const MethodDescription& methodOf(const Step& step) {
  const MethodDescription* method = findMethod(step.method);
  if (!method) throw std::logic_error("demo step: no method " + step.method);
  return *method;
}

void runStep(std::ostream& out, Dispatch& component, Connection& connection,
             const Variant& connectionValue, std::size_t n, const Step& step, const Facts& facts,
             Memory& memory) {
  const MethodDescription* method = &methodOf(step);
  std::vector<std::string> shown;
  std::vector<Variant> args = argumentsOf(step, method, connectionValue, memory, shown);

  out << n << ". " << step.title << '\n' << method->name << '(';
  for (std::size_t i = 0; i < shown.size(); ++i) out << (i ? ", " : "") << shown[i];
  out << ")\n";

  const Variant result = component.invoke(method->name, args);
  const Variant& message = args[method->indexOf(Role::Message)];
  out << "  result " << show(result)
      << ", outvntMsg_Ret = " << (blank(message) ? std::string("(none)") : show(message)) << '\n';
  for (const std::string& name : step.outputs) {
    const std::size_t i = at(*method, name);
    showOutput(out, method->parameters[i], args[i], facts);
  }
  if (step.showTables) {
    std::optional<std::size_t> request = method->indexOf("IOvntSolicit_Embarque_Container_ID");
    if (!request) request = method->indexOf("INvntSolicit_Embarque_Container_ID");
    showTables(out, connection, request ? args[*request] : Variant());
  }
  out << '\n';
  if (!step.key.empty()) memory[step.key] = Kept{method, std::move(args), n};
}

}  // namespace

void walk(const Variant& connection, const Invoker& invoke) {
  Memory memory;
  std::size_t n = 0;
  for (const Step& step : steps()) {
    const MethodDescription& method = methodOf(step);
    std::vector<std::string> shown;
    std::vector<Variant> args = argumentsOf(step, &method, connection, memory, shown);
    if (!invoke(++n, method, args)) return;
    if (!step.key.empty()) memory[step.key] = Kept{&method, std::move(args), n};
  }
}

int run(std::ostream& out, std::ostream& err, const std::string& connectionString) {
  registerClasses();
  auto connection = std::make_shared<Connection>(connectionString);
  try {
    connection->Open();
    refdb::build(*connection, true);
  } catch (const std::exception& e) {
    err << "nfpa demo: cannot build the demo database: " << e.what() << '\n';
    return 1;
  }
  const Variant connectionValue{std::shared_ptr<Object>(connection)};
  out << "NFPA demo on a fresh " << (connectionString == kConnectionString ? "embedded" : "server")
      << " database (" << drivers::redactedConnectionString(connectionString) << "), dialect "
      << kDialect << ", user " << kUserId << ", decimal separator \"" << text::decimalSeparator()
      << "\" (the registrations type their decimals with a comma, as the number check asks "
         "under a Brazilian locale)\n\n";

  Facts facts;
  try {
    const drivers::Answer parameter = connection->execute(
        "SELECT PARAMETRO FROM TAB_PARAMETRO_SISTEMA WHERE TAB_PARAMETRO_SISTEMA_ID = 3076");
    facts.minimumRows =
        parameter && !parameter->rows.empty() ? toText(parameter->rows[0][0]) : std::string("none");
  } catch (const std::exception& e) {
    err << "nfpa demo: cannot read system parameter 3076: " << e.what() << '\n';
    return 1;
  }

  std::shared_ptr<Dispatch> component = createObject(NFPA::kProgId);
  std::size_t n = 0;
  Memory memory;
  try {
    for (const Step& step : steps())
      runStep(out, *component, *connection, connectionValue, ++n, step, facts, memory);
  } catch (const std::exception& e) {
    err << "nfpa demo: step " << n << " failed: " << e.what() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace nfpa::demo
