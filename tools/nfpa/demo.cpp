#include "demo.h"

#include <exception>
#include <memory>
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

// A matrix row by row (second index), cells in column order; rows with nothing in them are
// counted, not shown. An array held in a cell is shown below its row.
void showMatrix(std::ostream& out, const SafeArray& a, const std::string& indent) {
  const SafeArray::Bound columns = a.bounds()[0], rows = a.bounds()[1];
  int emptyRows = 0;
  for (std::int32_t r = rows.lower; r <= rows.upper; ++r) {
    bool filled = false;
    for (std::int32_t c = columns.lower; c <= columns.upper; ++c) filled |= !blank(a(c, r));
    if (!filled) {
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

void showOutput(std::ostream& out, const std::string& name, const Variant& v) {
  out << "  " << name << " = " << show(v) << '\n';
  if (!v.isArray()) return;
  if (v.array().dims() == 2)
    showMatrix(out, v.array(), "    ");
  else
    out << "    " << json::encode(v).dump() << '\n';
}

void runStep(std::ostream& out, Dispatch& component, const Variant& connection, std::size_t n,
             const Step& step) {
  const MethodInfo& method = component.method(step.method);
  std::vector<Variant> args(method.parameters.size());
  auto at = [&](std::string_view name) -> Variant& {
    for (std::size_t i = 0; i < args.size(); ++i)
      if (method.parameters[i] == name) return args[i];
    throw std::logic_error("demo step: " + method.name + " has no parameter " + std::string(name));
  };
  at("invntConecta_db") = connection;
  at("invntBase_dados") = kDialect;
  at("invntUsuario_internet_id") = kUserId;

  out << n << ". " << step.title << '\n' << method.name << '(';
  for (std::size_t i = 0; i < step.inputs.size(); ++i) {
    at(step.inputs[i].first) = step.inputs[i].second;
    out << (i ? ", " : "") << step.inputs[i].first << " = " << show(step.inputs[i].second);
  }
  out << ")\n";

  const Variant result = component.invoke(method.name, args);
  const Variant& message = at("outvntMsg_Ret");
  out << "  result " << show(result)
      << ", outvntMsg_Ret = " << (blank(message) ? std::string("(none)") : show(message)) << '\n';
  for (const std::string& name : step.outputs) showOutput(out, name, at(name));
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

  std::shared_ptr<Dispatch> component = createObject(NFPA::kProgId);
  std::size_t n = 0;
  try {
    for (const Step& step : steps()) runStep(out, *component, connectionValue, ++n, step);
  } catch (const std::exception& e) {
    err << "nfpa demo: step " << n << " failed: " << e.what() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace nfpa::demo
