// The checks of a new shipper or recipient, in order, each stopping the routine with its own
// message; the fields are cleaned in place.
#include "validation/party.h"

#include <gtest/gtest.h>

#include "support/case_names.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

using test::Database;
using test::RoutineCall;

// A party that passes every check, a legal person with a valid CNPJ. Each case changes one or two
// of these fields.
struct PartyFields {
  Variant ie{"110042490114"}, name{"COMERCIAL LTDA"}, type{"PJ"}, cpfCnpj{"11222333000181"},
      address{"RUA A, 1"}, municipality{"3550308"};
  // The returned NewParty refers to these fields, so cleaning done by the check shows up in them.
  mNFPA::NewParty party() {
    return {.stateRegistration = ie,
            .name = name,
            .type = type,
            .cpfCnpj = cpfCnpj,
            .address = address,
            .municipalityId = municipality};
  }
};

struct Case {
  const char* name;
  void (*change)(PartyFields&);
  const char* message;  // nullptr: accepted
};

const Case kCases[] = {
    {"LegalPerson", [](PartyFields&) {}, nullptr},
    {"NaturalPerson",
     [](PartyFields& p) {
       p.type = Variant("PF");
       p.cpfCnpj = Variant("11144477735");
     },
     nullptr},
    {"LowerCaseTypeIsALegalPerson",
     [](PartyFields& p) {
       // The type compare is case sensitive: "pf" is taken as a legal person, so the 11-digit CPF
       // is checked as a CNPJ and refused.
       p.type = Variant("pf");
       p.cpfCnpj = Variant("11144477735");
     },
     "O CNPJ informado não é válido"},
    {"WrongCpf",
     [](PartyFields& p) {
       p.type = Variant("PF");
       // Only the last check digit differs from the valid CPF of the case above.
       p.cpfCnpj = Variant("11144477736");
     },
     "O CPF informado não é válido"},
    {"NameOf41", [](PartyFields& p) { p.name = Variant(std::string(41, 'A')); },
     "Preencha Nome com, no máximo, 40 caracteres."},
    {"NoName", [](PartyFields& p) { p.name = Variant(""); }, "Preencha Nome"},
    {"TypeOf3", [](PartyFields& p) { p.type = Variant("PJX"); },
     "Preencha PF/PJ com, no máximo, 2 caracteres."},
    {"FormattedCpf",
     [](PartyFields& p) {
       p.type = Variant("PF");
       // The dots are reported with the separator message, not as an invalid CPF.
       p.cpfCnpj = Variant("111.444.777-35");
     },
     "O campo CPF/CNPJ não permite a digitação de números com uso de separador de milhar(.)"},
    {"TaxNumberOf15", [](PartyFields& p) { p.cpfCnpj = Variant("112223330001811"); },
     "Preencha CPF/CNPJ com, no máximo, 14 caracteres."},
    {"NoStateRegistration", [](PartyFields& p) { p.ie = Variant(""); }, "Preencha Inscr. Est."},
    {"AddressOf46", [](PartyFields& p) { p.address = Variant(std::string(46, 'R')); },
     "Preencha Endereço com, no máximo, 45 caracteres."},
    {"NoMunicipality", [](PartyFields& p) { p.municipality = Variant(""); }, "Preencha Municipio"},
    {"MunicipalityNotANumber", [](PartyFields& p) { p.municipality = Variant("SP"); },
     "Preencha Municipio com valor numérico"},
};

class FirstFailingCheckGivesItsMessage : public testing::TestWithParam<Case> {};

TEST_P(FirstFailingCheckGivesItsMessage, Message) {
  const Case& c = GetParam();
  Database db(Database::Empty);
  RoutineCall call(db);
  PartyFields p;
  c.change(p);
  // msg is preset so that an accepted party is seen to leave it untouched.
  call.msg = Variant("anterior");
  mNFPA::NewParty party = p.party();
  EXPECT_EQ(mNFPA::mConsiste_Pessoa_Endereco_Pessoa(call.ctx, party, call.msg),
            c.message == nullptr);
  EXPECT_EQ(call.msg, Variant(c.message ? c.message : "anterior"));
  // The checks run no database command.
  EXPECT_TRUE(db.trace().empty());
}

INSTANTIATE_TEST_SUITE_P(PartyChecks, FirstFailingCheckGivesItsMessage, testing::ValuesIn(kCases),
                         test::namedBy([](const Case& c) { return c.name; }));

TEST(PartyChecks, FieldsAreCleanedInPlace) {
  Database db(Database::Empty);
  RoutineCall call(db);
  PartyFields p;
  // The apostrophe and parentheses of the name, and the angle brackets and semicolon of the
  // address, are removed; the rest of the text is kept.
  p.name = Variant("D'AVILA (FILIAL)");
  p.address = Variant("RUA <A>; 1");
  mNFPA::NewParty party = p.party();
  ASSERT_TRUE(mNFPA::mConsiste_Pessoa_Endereco_Pessoa(call.ctx, party, call.msg));
  EXPECT_EQ(p.name, Variant("DAVILA FILIAL"));
  EXPECT_EQ(p.address, Variant("RUA A 1"));
}

}  // namespace
}  // namespace nfpa
