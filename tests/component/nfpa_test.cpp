// The class NFPA as a front end sees it: the ten methods in interface order, the result code,
// and the methods that this version does not carry yet.
#include <gtest/gtest.h>

#include "component/nfpa.h"
#include "platform/errors.h"
#include "support/fixture.h"
#include "support/method_call.h"

namespace nfpa {
namespace {

TEST(Component, TenMethodsInInterfaceOrder) {
  registerClasses();
  auto object = createObject(NFPA::kProgId);
  ASSERT_TRUE(object);
  EXPECT_TRUE(createObject(NFPA::kClassId));

  struct Expected {
    const char* name;
    std::size_t parameters;
    const char* first;
    const char* third;
  } expected[] = {
      {"gGrava_Item_NF_PA", 7, "invntConecta_db", "invntUsuario_internet_id"},
      {"gGrava_Item_NF_Veic_PA", 6, "invntConecta_db", "invntUsuario_internet_id"},
      {"gGrava_NF_PA", 37, "invntConecta_db", "invntUsuario_internet_id"},
      {"gConsulta_Endereco_Pessoa_Emb", 15, "invntConecta_db", "invntUsuario_internet_id"},
      {"gConsulta_Lista_Emb_Dest_PA", 7, "invntUsuario_internet_id", "invntConecta_db"},
      {"gExclui_NF_Todas_PA", 6, "invntConecta_db", "invntUsuario_internet_id"},
      {"gConsulta_NF_PA", 48, "invntConecta_db", "invntUsuario_internet_id"},
      {"gExclui_NF_PA", 7, "invntConecta_db", "invntUsuario_internet_id"},
      {"gConsulta_NF_PA_EDI", 19, "invntConecta_db", "invntUsuario_internet_id"},
      {"gGrava_NF_PA_EDI", 31, "invntConecta_db", "invntUsuario_internet_id"},
  };
  const auto& methods = object->methods();
  ASSERT_EQ(methods.size(), 10u);
  for (std::size_t i = 0; i < methods.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(methods[i].dispid, static_cast<int>(i + 1));
    EXPECT_EQ(methods[i].name, expected[i].name);
    ASSERT_EQ(methods[i].parameters.size(), expected[i].parameters);
    EXPECT_EQ(methods[i].parameters[0], expected[i].first);
    EXPECT_EQ(methods[i].parameters[2], expected[i].third);
    EXPECT_EQ(object->dispidOf(expected[i].name), static_cast<int>(i + 1));
  }
  // The message stands fifth in gExclui_NF_Todas_PA; last everywhere else.
  EXPECT_EQ(methods[5].parameters[4], "outvntMsg_Ret");
  for (std::size_t i = 0; i < methods.size(); ++i) {
    if (i != 5) {
      EXPECT_EQ(methods[i].parameters.back(), "outvntMsg_Ret");
    }
  }
}

TEST(Component, CallsByNameCheckTheArgumentCount) {
  NFPA component;
  std::vector<Variant> three(3);
  try {
    component.invoke("gConsulta_NF_PA", three);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), 450);
  }
  try {
    component.invoke("gNao_Existe", three);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), errc::kMethodNotSupported);
  }
}

TEST(Component, MethodsNotCarriedYetAnswer10WithAMessage) {
  for (const char* method :
       {"gGrava_Item_NF_PA", "gGrava_Item_NF_Veic_PA", "gGrava_NF_PA", "gExclui_NF_Todas_PA",
        "gExclui_NF_PA", "gConsulta_NF_PA_EDI", "gGrava_NF_PA_EDI"}) {
    SCOPED_TRACE(method);
    testing::Database db;
    testing::MethodCall call(method, db);
    EXPECT_EQ(call.run(), Variant(std::int16_t{10}));
    EXPECT_EQ(call["outvntMsg_Ret"],
              Variant("O método " + std::string(method) +
                      " ainda não está disponível nesta versão do componente."));
    EXPECT_TRUE(db.trace().empty());
  }
}

TEST(Component, ResultCodeIsAlways16BitZeroOrTenAndNothingIsThrown) {
  // Whatever the caller passes, the answer is a result code, never an exception.
  const Variant odd[] = {Variant(),      Variant::null(),
                         Variant("abc"), Variant(SafeArray({{0, 2}})),
                         Variant(1.5),   Variant(true)};
  NFPA component;
  for (const MethodInfo& m : component.methods()) {
    for (const Variant& value : odd) {
      SCOPED_TRACE(m.name + " with " + std::string(typeName(value.type())));
      std::vector<Variant> args(m.parameters.size(), value);
      Variant result;
      ASSERT_NO_THROW(result = component.invoke(m.name, args));
      ASSERT_EQ(result.type(), VarType::Int16);
      EXPECT_TRUE(result.int16() == 0 || result.int16() == 10);
    }
  }
}

TEST(Component, UnexpectedErrorInAMethodBody) {
  // A connection that is not open: the routine's trap reports; the method adds nothing.
  for (Variant user : {Variant(7), Variant(1), Variant("1")}) {
    testing::Database db;
    auto closed = std::make_shared<Connection>(db.connectionString());
    testing::MethodCall call("gConsulta_Lista_Emb_Dest_PA", db, user);
    call["invntConecta_db"] = Variant(std::static_pointer_cast<Object>(closed));
    EXPECT_EQ(call.run(), Variant(std::int16_t{10}));
    const std::string failure =
        "Problema na Consulta da lista de Remetente/Destinatario da Nota Fiscal PA. Contacte o "
        "Administrador do Sistema.";
    const std::string text = toText(call["outvntMsg_Ret"]);
    if (toNumber(user) == 1)
      EXPECT_TRUE(text.starts_with(failure + " - k512NFPA.mConsulta_Lista_Emb_Dest_PA -("));
    else
      EXPECT_EQ(text, failure);
  }
}

}  // namespace
}  // namespace nfpa
