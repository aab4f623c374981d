// Every parameter of every method given values no front end should send, one parameter at a
// time, the others as a valid call has them: wrong kinds and shapes, huge and hostile texts,
// numbers at the edge. Each call must end with result code 0 or 10 and nothing thrown, and
// nothing may reach the database but procedure calls made of literals, the system parameter
// lookups and the log rows.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "drivers/procedure_call.h"
#include "support/declaration.h"
#include "support/fixture.h"
#include "support/method_call.h"

namespace nfpa::test {
namespace {

// An object that is not what any parameter expects.
struct Stranger : Object {
  std::string typeName() const override { return "Stranger"; }
};

std::vector<Variant> badValues() {
  SafeArray oneDimension({{0, 2}});
  SafeArray farBounds({{5, 20}, {7, 8}});
  SafeArray tiny({{0, 0}, {0, 0}});
  SafeArray nested({{0, 14}, {0, 0}});
  nested(12, 0) = Variant(SafeArray({{0, 0}}));
  nested(13, 0) = Variant("not a matrix");
  return {
      Variant(),
      Variant::null(),
      Variant(std::int16_t{-1}),
      Variant(std::numeric_limits<std::int32_t>::min()),
      Variant(1e308),
      Variant(-0.0),
      Variant(std::numeric_limits<double>::quiet_NaN()),
      Variant(std::numeric_limits<double>::infinity()),
      Variant(true),
      Variant(DateTime{2026, 2, 29, 25, 61, 61}),
      Variant(""),
      Variant(" \t\r\n"),
      Variant("12abc"),
      Variant("1e308"),
      Variant("1e309"),
      Variant("-"),
      Variant("O'Brien'); DROP TABLE LOG_MSG; --"),
      Variant("1; DELETE FROM NOTA_FISCAL"),
      Variant("/* 1 */ 2"),
      Variant(std::string("\xff\xfe\x00 bytes", 9)),
      Variant(std::string(100000, 'A')),
      Variant(std::string(100000, '\'')),
      Variant(oneDimension),
      Variant(farBounds),
      Variant(tiny),
      Variant(nested),
      Variant(std::make_shared<Stranger>()),
  };
}

struct Baseline {
  std::string method;
  std::vector<std::pair<std::string, Variant>> inputs;
};

// A valid call of each method on the demo data.
std::vector<Baseline> baselines() {
  std::vector<Baseline> list = {
      {"gConsulta_Endereco_Pessoa_Emb", {{"INvntBooking_ID", Variant(1)}}},
      {"gConsulta_Lista_Emb_Dest_PA", {{"INvntSolicit_Embarque_Container_ID", Variant(1)}}},
      {"gConsulta_NF_PA", {{"INvntSolicit_Embarque_Container_ID", Variant(1)}}},
      {"gGrava_Item_NF_PA",
       {{"INvntBooking_ID", Variant(1)},
        {"INvntNota_Fiscal_ID", Variant(3)},
        {"mtzItem_NF", Variant(matrixOf(6, {{Variant::null(), "VALVULA", "8409", "UN", 10, 3}}))}}},
      {"gGrava_Item_NF_Veic_PA",
       {{"INvntNota_Fiscal_ID", Variant(3)},
        {"mtzItem_NF_Veic",
         Variant(matrixOf(4, {{Variant::null(), "SCANIA", "CM-78", "9BSR4X20003891234"}}))}}},
      {"gGrava_NF_PA",
       sample::declaration(sample::containerNumber(4242), sample::invoices(3, "B-"))},
      {"gConsulta_NF_PA_EDI",
       {{"INvntEmbarcador_ID", Variant("1")},
        {"INvntIE_Emb", Variant("110042490114")},
        {"INvntOrdem_Servico_ID", Variant("1")},
        {"INvntBooking_ID", Variant(1)},
        {"INvntVIAGEM_NAVIO_ID", Variant("1")},
        {"INvntNum_Container", Variant("TCLU9876543")},
        {"INvntTab_Tipo_Container_ID", Variant("1")},
        {"INvntTara", Variant("2200")},
        {"INvntLacre1", Variant("CM7000001")}}},
      {"gExclui_NF_PA",
       {{"INvntSolicit_Embarque_Container_ID", Variant(1)},
        {"INmtzNotas_Fiscais",
         Variant(matrixOf(15, {{1, "1", "1", "", "", "", "", "", "", "", Variant(1)}}))}}},
      {"gExclui_NF_Todas_PA", {{"INvntSolicit_Embarque_Container_ID", Variant(1)}}},
  };
  // The EDI takeover of both pending invoices of shipper 1, as the listing gives them.
  auto column = [](std::vector<Variant> values) {
    SafeArray a({{0, static_cast<std::int32_t>(values.size()) - 1}});
    for (std::size_t i = 0; i < values.size(); ++i) a(static_cast<std::int32_t>(i)) = values[i];
    return Variant(std::move(a));
  };
  list.push_back({"gGrava_NF_PA_EDI",
                  {{"INvntSolicit_Embarque_Container_ID", Variant("")},
                   {"INvntBooking_ID", Variant(1)},
                   {"INvntFlag_Redespachar", Variant("N")},
                   {"INvntEmbarcador_ID", Variant("1")},
                   {"INvntIE_Emb", Variant("110042490114")},
                   {"INvntEND_EMBARCADOR_ID", Variant("1")},
                   {"INvntOrdem_Servico_ID", Variant("1")},
                   {"INvntVIAGEM_NAVIO_ID", Variant("1")},
                   {"INvntTab_Tipo_Container_ID", Variant("1")},
                   {"INvntTara", Variant("2200")},
                   {"INvntLacre1", Variant("CM7000001")},
                   {"INarrFlag_Selecionado", column({"S", "S"})},
                   {"INarrNOTA_FISCAL_ID", column({1, 2})},
                   {"INarrNota_Fiscal", column({"EDI-1", "EDI-2"})},
                   {"INarrDestinatario_ID", column({2, 3})},
                   {"INarrEND_DESTINATARIO_ID", column({2, 3})},
                   {"INarrIE_Destinatario", column({"1", "2"})},
                   {"INarrVal_Declarado", column({"100", "200"})},
                   {"INarrPeso_Bruto", column({"10", "20"})},
                   {"INarrNum_Volumes", column({"1", "2"})},
                   {"INarrVolume", column({"1", "2"})}}});
  return list;
}

// Whether a command text is one the component may send: a procedure call made of literals
// only, a system parameter lookup by a constant id, or a log row.
bool expectedStatement(const std::string& text) {
  static const std::regex lookup(
      " *Select +(TAB_PARAMETRO_SISTEMA\\.)?parametro +From +TAB_PARAMETRO_SISTEMA +Where +"
      "TAB_PARAMETRO_SISTEMA(\\.TAB_PARAMETRO_SISTEMA)?_ID *= *[0-9]+ *",
      std::regex::icase);
  if (text.rfind("INSERT INTO LOG_MSG ", 0) == 0) return true;
  if (std::regex_match(text, lookup)) return true;
  try {
    auto call = drivers::parseProcedureCall(text);
    return call && call->name.rfind("SP_512_", 0) == 0;
  } catch (const std::exception&) {
    return false;
  }
}

TEST(BadValues, EveryParameterOfEveryMethod) {
  const std::vector<Variant> values = badValues();
  DecimalSeparator comma(',');
  int calls = 0;
  for (const Baseline& base : baselines()) {
    Database db;
    const MethodDescription& method = *findMethod(base.method);
    for (const MethodParameter& parameter : method.parameters) {
      for (std::size_t v = 0; v < values.size(); ++v) {
        MethodCall call(base.method, db);
        for (const auto& [name, value] : base.inputs) call[name] = value;
        call[std::string(parameter.name)] = values[v];
        db.clearTrace();
        Variant result;
        ASSERT_NO_THROW(result = call.run()) << base.method << " " << parameter.name << " " << v;
        ++calls;
        ASSERT_EQ(result.type(), VarType::Int16) << base.method << " " << parameter.name;
        EXPECT_TRUE(toInt32(result) == 0 || toInt32(result) == 10)
            << base.method << " " << parameter.name << " " << v;
        for (const std::string& text : db.trace())
          EXPECT_TRUE(expectedStatement(text)) << base.method << " " << parameter.name << " value "
                                               << v << ": " << text.substr(0, 300);
      }
    }
    // The database is whole afterwards: the log table is still there and holds rows.
    EXPECT_NO_THROW(db.logRows()) << base.method;
  }
  EXPECT_GT(calls, 2000);
  std::cout << "[          ] " << calls << " calls\n";
}

}  // namespace
}  // namespace nfpa::test
