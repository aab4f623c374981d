// A writing call taken back gives its parameters back as they were sent, but the values it
// cleaned on the way come back cleaned (as text, without the characters the component filters
// out): the caller goes on with them whatever the result. Each call here cleans, then writes,
// then fails at a later procedure; the database is as it was before the call.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "checkdigit/check_digit.h"
#include "db/literals.h"
#include "support/declaration.h"
#include "support/fixture.h"
#include "support/method_call.h"

namespace nfpa {
namespace {

using test::Database;
using test::MethodCall;

// The registration of three invoices in container MSCU(1234566) on demo booking 1 for a new
// shipper, with characters to filter and values that are not text: step 1 cleans the fourteen
// identifying parameters and columns 0 to 9 of the invoice matrix, the validators clean the
// tare and the new shipper's fields. The recipient is on record, so its fields are checked by
// no validator; the seals and the container type by none either.
void registration(MethodCall& call) {
  for (auto& [name, value] : sample::declaration("MSCU1234566", sample::invoices(3, "NF-900")))
    call[name] = std::move(value);
  call["INvntNum_Container"] = Variant("MSCU(1234566)");
  call["INvntBooking_ID"] = Variant(1);
  call["INvntIE_Dest"] = Variant("053 912345");
  call["INvntTara"] = Variant(2200.5);
  call["INvntLacre1"] = Variant("CM(9000001)");
  call["INvntTab_Tipo_Container_ID"] = Variant(1);
  call["INvntFlag_Novo_Emb"] = Variant("S");
  call["INvntEmbarcador_ID"] = Variant();
  call["INvntEND_EMBARCADOR_ID"] = Variant();
  call["INvntNome_Emb"] = Variant("NAVEGANTES (COMERCIO) LTDA");
  call["INvntFlag_PJ_PF_Emb"] = Variant("PJ");
  call["INvntCPF_CNPJ_Emb"] = Variant("11444777000161");
  call["INvntIE_Emb"] = Variant("0019876543");
  call["INvntEnd_Emb"] = Variant("RUA DO PORTO; 10");
  call["INvntMunic_Emb_ID"] = Variant(1);
  call["INvntNome_Dest"] = Variant("COMERCIAL (AMAZONAS)");
  SafeArray& m = call["mtzNotas_Fiscais"].array();
  m(1, 2) = Variant("NF<9003>");
  m(9, 2) = Variant(10);
}

// The invoice matrix as sent, with columns 0 to 9 as the filter leaves them, and column 11 (the
// confirmation marks, which stay as the call wrote them) as `after` holds it.
Variant cleanedInvoices(const Variant& sent, const Variant& after) {
  Variant expected = sent;
  SafeArray& m = expected.array();
  for (std::int32_t r = m.lbound(2); r <= m.ubound(2); ++r) {
    for (std::int32_t c = 0; c <= 9; ++c) m(c, r) = Variant(gFiltra_Caracteres(m(c, r)));
    m(11, r) = after.array()(11, r);
  }
  return expected;
}

// Items of demo invoice 1: row 0 new (inserted), row 1 naming an item that does not exist (its
// alteration fails). The validator cleans the text, NCM, unit and quantity of both rows.
void items(MethodCall& call) {
  SafeArray m({{0, 5}, {0, 1}});
  m(1, 0) = Variant("PECA (A)");
  m(2, 0) = Variant("8407");
  m(4, 0) = Variant(2);
  m(5, 0) = Variant(1);
  m(0, 1) = Variant(999);
  m(1, 1) = Variant("PECA B");
  m(2, 1) = Variant(8407);
  m(5, 1) = Variant(1);
  call["INvntBooking_ID"] = Variant(1);
  call["mtzItem_NF"] = Variant(std::move(m));
  call["INvntNota_Fiscal_ID"] = Variant(1);
}

// The EDI query for shipper 1 with a new container: the container is stored, then the listing
// fails. The validators clean the voyage, the container number and the tare.
void ediQuery(MethodCall& call) {
  call["INvntEmbarcador_ID"] = Variant("1");
  call["INvntIE_Emb"] = Variant("110042490114");
  call["IOvntSolicit_Embarque_Container_ID"] = Variant("");
  call["INvntOrdem_Servico_ID"] = Variant("1");
  call["INvntBooking_ID"] = Variant("1");
  call["INvntVIAGEM_NAVIO_ID"] = Variant(1);
  call["INvntNum_Container"] = Variant("TCLU'9876543");
  call["INvntTab_Tipo_Container_ID"] = Variant(1);
  call["INvntTara"] = Variant(2200.0);
  call["INvntLacre1"] = Variant("CM(7000001)");
}

using Values = std::map<std::string, Variant>;

class CleanedValues : public testing::Test {
 protected:
  void SetUp() override { checkdigit::registerClass(); }
  test::DecimalSeparator comma_{','};
};

TEST_F(CleanedValues, AWritingCallTakenBackGivesBackWhatItCleaned) {
  const std::string failing = "SELECT * FROM NO_SUCH_TABLE;";
  struct Case {
    const char* method;
    const char* failingProcedure;
    std::function<void(MethodCall&)> fill;
    // The parameters that come back cleaned, given those sent and those after the call: the
    // rest come back as sent.
    std::function<Values(const Values& sent, const Values& after)> expected;
  } cases[] = {
      {"gGrava_NF_PA", "SP_512_ATU_STATUS_NF_PA", registration,
       [](const Values& sent, const Values& after) {
         return Values{
             {"INvntNum_Container", Variant("MSCU1234566")},
             {"INvntBooking_ID", Variant("1")},
             {"INvntIE_Dest", Variant("053912345")},
             {"INvntCONSIGNATARIO_ID", Variant("")},  // sent Empty
             {"INvntEND_CONSIGNATARIO_ID", Variant("")},
             {"INvntTara", Variant("2200,5")},
             // The shipper's registration is taken back, and its flag with it; its ids come
             // back as step 1 cleaned them (the validators cleaned the registered ones again).
             {"INvntEmbarcador_ID", Variant("")},
             {"INvntEND_EMBARCADOR_ID", Variant("")},
             {"INvntNome_Emb", Variant("NAVEGANTES COMERCIO LTDA")},
             {"INvntEnd_Emb", Variant("RUA DO PORTO 10")},
             {"INvntMunic_Emb_ID", Variant("1")},
             {"mtzNotas_Fiscais",
              cleanedInvoices(sent.at("mtzNotas_Fiscais"), after.at("mtzNotas_Fiscais"))},
         };
       }},
      {"gGrava_Item_NF_PA", "SP_512_ALT_ITEM_NF_PA1", items,
       [](const Values& sent, const Values&) {
         // The id of the row inserted goes back to what was sent.
         SafeArray m = sent.at("mtzItem_NF").array();
         m(1, 0) = Variant("PECA A");
         m(4, 0) = Variant("2");
         m(2, 1) = Variant("8407");
         return Values{{"mtzItem_NF", Variant(std::move(m))}};
       }},
      {"gConsulta_NF_PA_EDI", "SP_512_CON_NF_PA_EDI", ediQuery,
       [](const Values&, const Values&) {
         // The container stored is taken back, and its id with it.
         return Values{
             {"INvntVIAGEM_NAVIO_ID", Variant("1")},
             {"INvntNum_Container", Variant("TCLU9876543")},
             {"INvntTara", Variant("2200")},
         };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    Database db;
    db.replaceBody(c.failingProcedure, failing);
    MethodCall call(c.method, db);
    c.fill(call);
    const std::span<const MethodParameter> parameters = findMethod(c.method)->parameters;
    const auto values = [&] {
      Values v;
      for (const MethodParameter& p : parameters)
        if (p.role != Role::Message) v[std::string(p.name)] = call[std::string(p.name)];
      return v;
    };
    const Values sent = values();
    const std::string before = db.contents();
    EXPECT_EQ(call.run(), Variant(std::int16_t{10}));
    EXPECT_EQ(db.contents(), before);
    // The call went as far as the failing procedure.
    const auto& trace = db.trace();
    EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [&](const std::string& command) {
      return command.find(c.failingProcedure) != std::string::npos;
    }));

    const Values after = values();
    Values expected = sent;
    for (auto& [name, value] : c.expected(sent, after)) expected[name] = std::move(value);
    for (const auto& [name, value] : after) EXPECT_EQ(value, expected.at(name)) << name;
  }
}

}  // namespace
}  // namespace nfpa
