// The shipper of a booking (gConsulta_Endereco_Pessoa_Emb).
#include <gtest/gtest.h>

#include "component/nfpa.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

constexpr const char* kFailure =
    "Problema na Consulta do Endereço do Embarcador. Contacte o Administrador do Sistema.";

// The fifteen parameters of one call, with sentinels in the outputs so that "untouched" shows.
struct Call {
  // The parameter order differs from the pair list: connection first, dialect second, user third,
  // then the booking.
  explicit Call(test::Database& db, Variant booking, Variant user = Variant(7))
      : connection(db.variant()), user(std::move(user)), booking(std::move(booking)) {}

  Variant run() {
    NFPA component;
    return component.gConsulta_Endereco_Pessoa_Emb(connection, dialect, user, booking, personId,
                                                   name, address, municipality, state, type, cgcCpf,
                                                   ieRg, addressId, ediCount, msg);
  }

  Variant connection;
  Variant dialect{"SQLSERVER"};
  Variant user;
  Variant booking;
  // Each output starts with its own sentinel text, so a swapped column or an output left untouched
  // shows up in the comparisons.
  Variant personId{"p?"}, name{"n?"}, address{"a?"}, municipality{"m?"}, state{"u?"}, type{"t?"},
      cgcCpf{"c?"}, ieRg{"i?"}, addressId{"e?"}, ediCount{"q?"}, msg{"caller's message"};
};

// A procedure answering one row with the given person type (an SQL expression).
std::string oneShipper(const std::string& type) {
  // The natural-person and legal-person tax numbers differ, so the test can tell which pair was
  // copied. endereco, ENDERECO_PESSOA_ID and QUANT_NF_EDI are NULL in order to exercise the null
  // conversions.
  return "SELECT 'Fulano' AS nome, " + type +
         " AS indicativo_pf_pj, '11144477735' AS pf_cpf, 'RG-1' AS pf_rg, "
         "'11222333000181' AS pj_cgc, 'IE-1' AS pj_inscr_estadual, NULL AS endereco, "
         "'Santos' AS municipio, 'SP' AS uf, NULL AS ENDERECO_PESSOA_ID, 9 AS PESSOA_ID, "
         "NULL AS QUANT_NF_EDI;";
}

TEST(ShipperAddress, DemoBookingGivesItsShipper) {
  test::Database db;
  Call call(db, Variant(1));
  Variant result = call.run();

  EXPECT_EQ(result, Variant(std::int16_t{0}));
  // This wrapper uses EXEC rather than EXECUTE, sends only the booking, and ends the command with
  // a blank.
  EXPECT_EQ(db.trace(), std::vector<std::string>{"EXEC SP_512_CON_END_EMB_PA 1 "});
  EXPECT_EQ(call.name, Variant("INDUSTRIA PAULISTA DE MOTORES LTDA"));
  EXPECT_EQ(call.type, Variant("PJ"));
  EXPECT_EQ(call.cgcCpf, Variant("11222333000181"));
  EXPECT_EQ(call.ieRg, Variant("110042490114"));
  // toNumber compares by value, so the Variant type of these numeric outputs is not pinned down.
  EXPECT_EQ(toNumber(call.personId), 1);
  EXPECT_EQ(toNumber(call.addressId), 1);
  EXPECT_EQ(toNumber(call.ediCount), 2);
  EXPECT_EQ(call.msg, Variant("caller's message"));
}

TEST(ShipperAddress, PersonTypeChoosesTheTaxNumbers) {
  struct Case {
    std::string type;
    bool natural;
  } cases[] = {{"'PF'", true},  {"' PF '", true}, {"'PJ'", false},
               {"'pf'", false}, {"''", false},    {"NULL", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    test::Database db;
    db.replaceBody("SP_512_CON_END_EMB_PA", oneShipper(c.type));
    Call call(db, Variant(1));
    ASSERT_EQ(call.run(), Variant(std::int16_t{0}));
    EXPECT_EQ(call.cgcCpf, Variant(c.natural ? "11144477735" : "11222333000181"));
    EXPECT_EQ(call.ieRg, Variant(c.natural ? "RG-1" : "IE-1"));
  }
}

TEST(ShipperAddress, NullsBecomeEmptyTextAndZero) {
  test::Database db;
  db.replaceBody("SP_512_CON_END_EMB_PA", oneShipper("'PJ'"));
  Call call(db, Variant(1));
  ASSERT_EQ(call.run(), Variant(std::int16_t{0}));
  // A null address becomes empty text, and the null ids become a 16-bit zero. PESSOA_ID, which is
  // not null, comes back as the 9 the body gave.
  EXPECT_EQ(call.address, Variant(""));
  EXPECT_EQ(call.addressId, Variant(std::int16_t{0}));
  EXPECT_EQ(call.ediCount, Variant(std::int16_t{0}));
  EXPECT_EQ(call.personId, Variant(9));
}

TEST(ShipperAddress, NoBookingIsSentAsNull) {
  // 0, empty text and an empty Variant are each sent as the word null.
  for (Variant booking : {Variant(0), Variant(""), Variant()}) {
    test::Database db;
    Call call(db, booking);
    EXPECT_EQ(call.run(), Variant(std::int16_t{0}));
    EXPECT_EQ(db.trace(), std::vector<std::string>{"EXEC SP_512_CON_END_EMB_PA null "});
  }
}

TEST(ShipperAddress, NoRowLeavesEveryOutputAsTheCallerPassedIt) {
  test::Database db;
  Call call(db, Variant(999));
  // This second Call is never run; it only supplies the original sentinels to compare against.
  Call untouched(db, Variant(999));
  EXPECT_EQ(call.run(), Variant(std::int16_t{0}));
  EXPECT_EQ(call.name, untouched.name);
  EXPECT_EQ(call.personId, untouched.personId);
  EXPECT_EQ(call.ediCount, untouched.ediCount);
  EXPECT_EQ(call.msg, untouched.msg);
  // Finding no row is not a failure, so nothing is logged.
  EXPECT_TRUE(db.logRows().rows.empty());
}

TEST(ShipperAddress, MissingColumnIsTrappedAndTheOutValuesReadBeforeItStay) {
  for (Variant user : {Variant(7), Variant(1)}) {
    test::Database db;
    // The body answers only two of the twelve columns, so reading fails after the name and the
    // person type.
    db.replaceBody("SP_512_CON_END_EMB_PA", "SELECT 'Fulano' AS nome, 'PJ' AS indicativo_pf_pj;");
    Call call(db, Variant(1), user);
    EXPECT_EQ(call.run(), Variant(std::int16_t{10}));
    // The routine read the name and the type before it failed: a reading call has nothing to
    // take back, and those outputs keep their new values; the others are as the caller sent them.
    EXPECT_EQ(call.name, Variant("Fulano"));
    EXPECT_EQ(call.type, Variant("PJ"));
    EXPECT_EQ(call.cgcCpf, Variant("c?"));
    EXPECT_EQ(call.address, Variant("a?"));
    EXPECT_EQ(call.personId, Variant("p?"));

    const std::string msg = toText(call.msg);
    // User one's message names the routine K512NFCTR.mConsulta_End_Pessoa_CTNR_Emb and ends with
    // ")" followed by the command. Any other user gets only kFailure.
    if (toNumber(user) == 1) {
      EXPECT_TRUE(
          msg.starts_with(std::string(kFailure) + " - K512NFCTR.mConsulta_End_Pessoa_CTNR_Emb -("));
      EXPECT_TRUE(msg.ends_with(")EXEC SP_512_CON_END_EMB_PA 1 ")) << msg;
    } else {
      EXPECT_EQ(msg, kFailure);
    }
    auto log = db.logRows();
    ASSERT_EQ(log.rows.size(), 1u);
    // The logged row's fourth column holds the failure text.
    EXPECT_TRUE(toText(log.rows[0][3]).starts_with("Problema na Consulta do Endereço"));
  }
}

}  // namespace
}  // namespace nfpa
