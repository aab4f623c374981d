// The class NFPA as a front end sees it: the ten methods in interface order, the result code,
// and the methods that this version does not carry yet.
#include <gtest/gtest.h>

#include "component/frame.h"
#include "component/nfpa.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "support/fixture.h"
#include "support/method_call.h"

namespace nfpa {
namespace {

// Creates the component by its ProgId and by its ClassId, then reads back its method list. Each
// row of `expected` is matched by position, so the rows must stay in interface order. `first` and
// `third` are parameters 0 and 2. gConsulta_Lista_Emb_Dest_PA is the one row whose user and
// connection trade places.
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
  // The count is asserted before the loop because the loop indexes `expected`, which has exactly
  // ten rows; a longer list would read past it.
  const auto& methods = object->methods();
  ASSERT_EQ(methods.size(), 10u);
  for (std::size_t i = 0; i < methods.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    // Dispids start at 1, so the method at position 0 carries dispid 1. dispidOf must give the
    // same number when asked by name.
    EXPECT_EQ(methods[i].dispid, static_cast<int>(i + 1));
    EXPECT_EQ(methods[i].name, expected[i].name);
    ASSERT_EQ(methods[i].parameters.size(), expected[i].parameters);
    EXPECT_EQ(methods[i].parameters[0], expected[i].first);
    EXPECT_EQ(methods[i].parameters[2], expected[i].third);
    EXPECT_EQ(object->dispidOf(expected[i].name), static_cast<int>(i + 1));
  }
  // The message stands fifth in gExclui_NF_Todas_PA; last everywhere else.
  EXPECT_EQ(methods[5].parameters[4], "outvntMsg_Ret");
  // Position 5 is gExclui_NF_Todas_PA, whose message was checked at index 4 above. Every other
  // method must end with the message.
  for (std::size_t i = 0; i < methods.size(); ++i) {
    if (i != 5) {
      EXPECT_EQ(methods[i].parameters.back(), "outvntMsg_Ret");
    }
  }
}

// gConsulta_NF_PA takes 48 parameters, so three arguments must raise error 450. An unknown name
// must raise kMethodNotSupported instead. FAIL() is reached only if invoke returns without
// throwing.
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

// Each method is called six times, once per odd value. Each time, every one of its parameters,
// connection and message included, holds that same value, so no call ever gets a usable
// connection. Each call must still return a 16-bit 0 or 10 rather than throw.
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

// Three users, one run each. toNumber turns both Variant(1) and Variant("1") into 1, so two of the
// three runs expect the routine's detail appended after the failure text; user 7 gets the failure
// text alone.
TEST(Component, UnexpectedErrorInAMethodBody) {
  // A connection that is not open: the routine's trap reports; the method adds nothing.
  for (Variant user : {Variant(7), Variant(1), Variant("1")}) {
    test::Database db;
    // The connection is built from the test database's string but never opened, so the routine
    // fails when it first uses it.
    auto closed = std::make_shared<Connection>(db.connectionString());
    test::MethodCall call("gConsulta_Lista_Emb_Dest_PA", db, user);
    // The closed connection replaces the one MethodCall would pass, so the failure comes from the
    // routine and not from the frame.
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

// ---- The method table ------------------------------------------------------------------------

TEST(MethodTable, IsWhatAutomationAndTheDispatchUse) {
  // Compares the static method table with what automation reports: the same dispids, names and
  // parameter names, position by position.
  NFPA component;
  const std::vector<MethodInfo>& infos = component.methods();
  const std::span<const MethodDescription> table = methodTable();
  ASSERT_EQ(table.size(), infos.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(infos[i].name);
    EXPECT_EQ(table[i].dispid, infos[i].dispid);
    EXPECT_EQ(table[i].name, infos[i].name);
    ASSERT_EQ(table[i].parameters.size(), infos[i].parameters.size());
    for (std::size_t k = 0; k < table[i].parameters.size(); ++k)
      EXPECT_EQ(table[i].parameters[k].name, infos[i].parameters[k]);
    // Found by name without regard to case; the context parameters found by their role.
    EXPECT_EQ(findMethod(text::toUpper(infos[i].name)), &table[i]);
    // indexOf by role yields an index used directly. indexOf by name, below, yields an optional.
    EXPECT_EQ(table[i].parameters[table[i].indexOf(Role::Connection)].name, "invntConecta_db");
    EXPECT_EQ(table[i].parameters[table[i].indexOf(Role::Dialect)].name, "invntBase_dados");
    EXPECT_EQ(table[i].parameters[table[i].indexOf(Role::User)].name, "invntUsuario_internet_id");
    EXPECT_EQ(table[i].parameters[table[i].indexOf(Role::Message)].name, "outvntMsg_Ret");
  }
  // An unknown name gives a null pointer, not an exception.
  EXPECT_EQ(findMethod("gNao_Existe"), nullptr);
  // Table row 4 is gConsulta_Lista_Emb_Dest_PA, whose connection is its third parameter (index 2),
  // matching the swapped row in the first test.
  EXPECT_EQ(table[4].indexOf("invntConecta_db"), std::optional<std::size_t>(2));
  EXPECT_EQ(table[4].indexOf("INVNTCONECTA_DB"), std::nullopt);  // parameter names are exact
}

// What the frame takes from each method's description: a failure text, a label or a kept column
// given to the wrong method would still compile, so they are read back here one by one.
TEST(MethodTable, EachMethodCarriesItsTraits) {
  // The two item methods share this failure text, and the two EDI methods share kEdi.
  constexpr std::string_view kItems =
      "Problema na Gravação do Item de Nota Fiscal. Contacte o Administrador do Sistema.";
  constexpr std::string_view kEdi =
      "Problema na Consulta das Notas Fiscais EDI. Contacte o Administrador do Sistema.";
  // `label` is empty except for gConsulta_Endereco_Pessoa_Emb. Only gGrava_NF_PA keeps a column,
  // column 11 of mtzNotas_Fiscais; every other row has an empty matrix name and column 0.
  // gConsulta_NF_PA_EDI counts as writing although its name says query.
  const struct {
    const char* name;
    bool writes;
    std::string_view failure;
    std::string_view label;
    std::string_view keptMatrix;
    int keptColumn;
  } expected[] = {
      {"gGrava_Item_NF_PA", true, kItems, {}, {}, 0},
      {"gGrava_Item_NF_Veic_PA", true, kItems, {}, {}, 0},
      {"gGrava_NF_PA",
       true,
       "Problema na Gravação da Nf de Destinatário. Contacte o Administrador do Sistema.",
       {},
       "mtzNotas_Fiscais",
       11},
      {"gConsulta_Endereco_Pessoa_Emb",
       false,
       "Problema na Consulta do Endereço do Embarcador. Contacte o Administrador do Sistema.",
       " - K512NFCTR.gConsulta_Endereco_Pessoa_Emb -(",
       {},
       0},
      {"gConsulta_Lista_Emb_Dest_PA",
       false,
       "Problema na Consulta da lista de Remetente/Destinatario da Nota Fiscal PA. Contacte o "
       "Administrador do Sistema.",
       {},
       {},
       0},
      {"gExclui_NF_Todas_PA",
       true,
       "Problema na Exclusão de todas as notas fiscais de destinatário. Contacte o Administrador "
       "do Sistema.",
       {},
       {},
       0},
      {"gConsulta_NF_PA",
       false,
       "Problema na Consulta da Nota Fiscal do Destinatário. Contacte o Administrador do Sistema.",
       {},
       {},
       0},
      {"gExclui_NF_PA",
       true,
       "Problema na Exclusão da Nf de destinatário. Contacte o Administrador do Sistema.",
       {},
       {},
       0},
      {"gConsulta_NF_PA_EDI", true, kEdi, {}, {}, 0},
      {"gGrava_NF_PA_EDI", true, kEdi, {}, {}, 0},
  };
  const std::span<const MethodDescription> table = methodTable();
  // Asserted first, so that the loop's index cannot run past `expected`.
  ASSERT_EQ(table.size(), std::size(expected));
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    const MethodTraits& traits = table[i].traits;
    EXPECT_EQ(table[i].name, expected[i].name);
    EXPECT_EQ(traits.writes, expected[i].writes);
    EXPECT_EQ(traits.failureText, expected[i].failure);
    EXPECT_EQ(traits.label, expected[i].label);
    EXPECT_EQ(traits.kept.parameter, expected[i].keptMatrix);
    EXPECT_EQ(traits.kept.column, expected[i].keptColumn);
  }
}

// The frame finds the context and the message by their roles, so a list of pointers in another
// order, or with one parameter twice, would silently give back or keep the wrong one.
TEST(MethodTableDeathTest, TheFrameRefusesAParameterTwice) {
#ifdef NDEBUG
  // Skipped in release builds, since the check that the frame asserts exists only with assertions
  // on.
  GTEST_SKIP() << "a check of debug builds";
#else
  // gExclui_NF_Todas_PA holds its message at index 4, so the slot at index 3 and the message end
  // up pointing at the same Variant.
  const MethodDescription& method = *findMethod("gExclui_NF_Todas_PA");
  std::vector<Variant> values(method.parameters.size());
  std::vector<Variant*> parameters;
  for (Variant& v : values) parameters.push_back(&v);
  // Two slots now alias one value. methodFrame must abort with a message containing "distinct"
  // before the body lambda's result matters.
  parameters[3] = parameters[4];
  EXPECT_DEATH(methodFrame(method, parameters, [](const Context&, Trap&) { return true; }),
               "distinct");
#endif
}

// Only the leading prefix decides the direction, whatever its case: in/IN gives In, out/OUT gives
// Out, IO/io gives InOut. Names starting with mtz and no prefix give no direction at all.
TEST(MethodTable, NamePrefixesTellTheDirection) {
  const struct {
    const char* name;
    std::optional<Direction> direction;
  } cases[] = {
      {"invntConecta_db", Direction::In},
      {"INvntBooking_ID", Direction::In},
      {"INmtzNotas_Fiscais", Direction::In},
      {"INarrFlag_Selecionado", Direction::In},
      {"outvntMsg_Ret", Direction::Out},
      {"OUTtvntOrdem_Servico_ID", Direction::Out},
      {"OUTmtzNota_Fiscal", Direction::Out},
      {"OUTarrEmbarcador_Destinatario", Direction::Out},
      {"IOvntEmbarcador_id", Direction::InOut},
      {"iovntPESSOA_ID", Direction::InOut},
      {"mtzItem_NF", std::nullopt},
      {"mtzNotas_Fiscais", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(prefixDirection(c.name), c.direction) << c.name;
  // These are the exact texts directionName returns for each direction.
  EXPECT_EQ(directionName(Direction::In), "in");
  EXPECT_EQ(directionName(Direction::Out), "out");
  EXPECT_EQ(directionName(Direction::InOut), "in/out");
}

// Looks a parameter up by method and name, throwing out_of_range with "method.name" when either is
// missing. The name lookup runs twice, once to test and once to index.
const MethodParameter& parameterOf(std::string_view method, std::string_view name) {
  const MethodDescription* m = findMethod(method);
  if (!m || !m->indexOf(name))
    throw std::out_of_range(std::string(method) + "." + std::string(name));
  return m->parameters[*m->indexOf(name)];
}

// Covers every parameter whose declared direction differs from its prefix's. INvntIE_Dest, for
// example, has the prefix IN but is InOut, and the mtz names have no prefix direction. Each of
// these must carry a non-empty note.
TEST(MethodTable, DirectionsAndLayouts) {
  // The matrices and arrays, and every parameter whose direction is not its prefix's.
  const struct {
    const char* method;
    const char* parameter;
    Direction direction;
    const matrix::Layout* layout;
  } cases[] = {
      {"gGrava_Item_NF_PA", "mtzItem_NF", Direction::InOut, &matrix::kItemLayout},
      {"gGrava_Item_NF_Veic_PA", "mtzItem_NF_Veic", Direction::InOut, &matrix::kVehicleLayout},
      {"gGrava_NF_PA", "mtzNotas_Fiscais", Direction::InOut, &matrix::kInvoiceLayout},
      {"gGrava_NF_PA", "IOvntSolicit_Embarque_Container_ID", Direction::InOut, nullptr},
      {"gGrava_NF_PA", "INvntFlag_Novo_Emb", Direction::InOut, nullptr},
      {"gGrava_NF_PA", "INvntEmbarcador_ID", Direction::InOut, nullptr},
      {"gGrava_NF_PA", "INvntIE_Dest", Direction::InOut, nullptr},
      {"gGrava_NF_PA", "INvntNome_Dest", Direction::In, nullptr},
      {"gConsulta_Lista_Emb_Dest_PA", "OUTarrEmbarcador_Destinatario", Direction::Out, nullptr},
      {"gConsulta_NF_PA", "OUTmtzNota_Fiscal", Direction::Out, &matrix::kInvoiceLayout},
      {"gConsulta_NF_PA", "IOvntEmbarcador_id", Direction::InOut, nullptr},
      {"gExclui_NF_PA", "INmtzNotas_Fiscais", Direction::In, &matrix::kInvoiceLayout},
      {"gConsulta_NF_PA_EDI", "IOvntSolicit_Embarque_Container_ID", Direction::In, nullptr},
      {"gConsulta_NF_PA_EDI", "OUTmtzNota_EDI", Direction::Out, &matrix::kEdiListingLayout},
      {"gGrava_NF_PA_EDI", "INvntSolicit_Embarque_Container_ID", Direction::InOut, nullptr},
      {"gGrava_NF_PA_EDI", "INvntIE_Emb", Direction::InOut, nullptr},
      {"gGrava_NF_PA_EDI", "INarrFlag_Selecionado", Direction::In, &matrix::kEdiSelectionLayout},
      {"gGrava_NF_PA_EDI", "INarrIE_Destinatario", Direction::InOut, &matrix::kEdiSelectionLayout},
      {"gGrava_NF_PA_EDI", "INarrVolume", Direction::In, &matrix::kEdiSelectionLayout},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + "." + c.parameter);
    const MethodParameter& p = parameterOf(c.method, c.parameter);
    EXPECT_EQ(p.direction, c.direction);
    EXPECT_EQ(p.layout, c.layout);
    // A prefix with no direction (nullopt) never equals a declared one, so an unprefixed matrix
    // always needs a note.
    if (prefixDirection(p.name) != p.direction) {
      EXPECT_FALSE(p.note.empty());
    }
  }
  // Every EDI selection array of gGrava_NF_PA_EDI is one column of the layout, in its order.
  const MethodDescription& edi = *findMethod("gGrava_NF_PA_EDI");
  // The selection arrays, collected in parameter order, must equal the layout's column parameters
  // in column order. The set and the order must both agree.
  std::vector<std::string_view> arrays;
  for (const MethodParameter& p : edi.parameters)
    if (p.layout == &matrix::kEdiSelectionLayout) arrays.push_back(p.name);
  std::vector<std::string_view> columns;
  for (const matrix::Column& c : matrix::kEdiSelectionLayout.columns)
    columns.push_back(c.parameter);
  EXPECT_EQ(arrays, columns);
}

// The invoice layout has fifteen columns. Only the items column and the vehicles column nest a
// layout; every other column's nested pointer must be null.
TEST(MethodTable, InvoiceMatrixNestsItemsAndVehicles) {
  const std::span<const matrix::Column> invoice = matrix::kInvoiceLayout.columns;
  ASSERT_EQ(invoice.size(), 15u);
  EXPECT_EQ(invoice[matrix::invoice::kItems].nested, &matrix::kItemLayout);
  EXPECT_EQ(invoice[matrix::invoice::kVehicles].nested, &matrix::kVehicleLayout);
  for (const matrix::Column& c : invoice) {
    if (c.index != matrix::invoice::kItems && c.index != matrix::invoice::kVehicles) {
      EXPECT_EQ(c.nested, nullptr) << c.name;
    }
  }
  EXPECT_EQ(matrix::kItemLayout.columns.size(), 6u);
  EXPECT_EQ(matrix::kVehicleLayout.columns.size(), 4u);
  // The labels the validation messages use, exactly.
  EXPECT_EQ(invoice[matrix::invoice::kNumber].label, "Nota Fiscal - Linha ");
  EXPECT_EQ(invoice[matrix::invoice::kInsuredValue].label, "Valor Averb. Seguro - Linha ");
  EXPECT_EQ(matrix::kItemLayout.columns[matrix::item::kQuantity].label, "Qtde - Item - Linha");
  EXPECT_EQ(matrix::kVehicleLayout.columns[matrix::vehicle::kChassis].label, "Chassis - Linha");
}

// Queries demo request 1 and checks the matrix shape against the layout constants. The matrix is
// indexed column first, m(column, row), so ubound(1) is the last column.
TEST(MethodTable, InvoiceQueryFillsTheColumnsTheLayoutNames) {
  test::Database db;
  test::MethodCall call("gConsulta_NF_PA", db);
  call["INvntSolicit_Embarque_Container_ID"] = 1;
  ASSERT_EQ(call.run(), Variant(std::int16_t{0})) << toText(call["outvntMsg_Ret"]);
  const SafeArray& m = call["OUTmtzNota_Fiscal"].array();
  ASSERT_EQ(m.ubound(1), matrix::invoice::kColumns - 1);
  // The demo request's second invoice carries goods items and vehicles.
  EXPECT_EQ(m(matrix::invoice::kId, 1), Variant(2));
  EXPECT_EQ(m(matrix::invoice::kNumber, 1), Variant("000124"));
  const Variant& items = m(matrix::invoice::kItems, 1);
  const Variant& vehicles = m(matrix::invoice::kVehicles, 1);
  ASSERT_TRUE(items.isArray());
  ASSERT_TRUE(vehicles.isArray());
  // The nested item and vehicle arrays are column first too, and sized by their own layouts.
  EXPECT_EQ(items.array().ubound(1), matrix::item::kColumns - 1);
  EXPECT_EQ(vehicles.array().ubound(1), matrix::vehicle::kColumns - 1);
  EXPECT_EQ(vehicles.array()(matrix::vehicle::kCounterMark, 0), Variant("VEIC 1/2"));
  // The invoice's NCM column must hold the NCM of its first item.
  EXPECT_EQ(m(matrix::invoice::kNcmId, 1), items.array()(matrix::item::kNcmId, 0));
}

}  // namespace
}  // namespace nfpa
