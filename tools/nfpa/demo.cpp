#include "demo.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "component/nfpa.h"
#include "json_variant.h"
#include "platform/ado.h"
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
                                   {Variant::null(), "FILTRO DE OLEO", "8421", "CX", 2, 5}})}},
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
      {"Invoice 3 read back again",
       "gConsulta_NF_PA",
       readBackInvoiceThree(),
       {"OUTmtzNota_Fiscal"}},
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

bool blank(const Variant& v) {
  return v.isEmpty() || v.isNull();
}

bool filledRow(const SafeArray& a, std::int32_t r) {
  const SafeArray::Bound columns = a.bounds()[0];
  for (std::int32_t c = columns.lower; c <= columns.upper; ++c)
    if (!blank(a(c, r))) return true;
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
  std::int32_t lastFilled = rows.lower - 1;
  for (std::int32_t r = rows.lower; r <= rows.upper; ++r)
    if (filledRow(a, r)) lastFilled = r;

  for (std::int32_t r = rows.lower; r <= lastFilled; ++r) {
    if (!filledRow(a, r)) {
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

void runStep(std::ostream& out, Dispatch& component, const Variant& connection, std::size_t n,
             const Step& step, const Facts& facts) {
  const MethodDescription* method = findMethod(step.method);
  if (!method) throw std::logic_error("demo step: no method " + step.method);
  std::vector<Variant> args(method->parameters.size());
  auto at = [&](std::string_view name) -> std::size_t {
    if (std::optional<std::size_t> i = method->indexOf(name)) return *i;
    throw std::logic_error("demo step: " + std::string(method->name) + " has no parameter " +
                           std::string(name));
  };
  args[method->indexOf(Role::Connection)] = connection;
  args[method->indexOf(Role::Dialect)] = kDialect;
  args[method->indexOf(Role::User)] = kUserId;

  out << n << ". " << step.title << '\n' << method->name << '(';
  for (std::size_t i = 0; i < step.inputs.size(); ++i) {
    args[at(step.inputs[i].first)] = step.inputs[i].second;
    out << (i ? ", " : "") << step.inputs[i].first << " = " << show(step.inputs[i].second);
  }
  out << ")\n";

  const Variant result = component.invoke(method->name, args);
  const Variant& message = args[method->indexOf(Role::Message)];
  out << "  result " << show(result)
      << ", outvntMsg_Ret = " << (blank(message) ? std::string("(none)") : show(message)) << '\n';
  for (const std::string& name : step.outputs) {
    const std::size_t i = at(name);
    showOutput(out, method->parameters[i], args[i], facts);
  }
  out << '\n';
}

}  // namespace

int run(std::ostream& out, std::ostream& err) {
  registerClasses();
  auto connection = std::make_shared<Connection>(kConnectionString);
  try {
    connection->Open();
    refdb::build(*connection, true);
  } catch (const std::exception& e) {
    err << "nfpa demo: cannot build the demo database: " << e.what() << '\n';
    return 1;
  }
  const Variant connectionValue{std::shared_ptr<Object>(connection)};
  out << "NFPA demo on a fresh embedded database (" << kConnectionString << "), dialect "
      << kDialect << ", user " << kUserId << "\n\n";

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
  try {
    for (const Step& step : steps()) runStep(out, *component, connectionValue, ++n, step, facts);
  } catch (const std::exception& e) {
    err << "nfpa demo: step " << n << " failed: " << e.what() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace nfpa::demo
