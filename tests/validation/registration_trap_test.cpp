// The check of a whole registration: the check-digit component it creates for each check, and
// the trap that ends a run-time error anywhere.
#include "validation/registration.h"

#include <gtest/gtest.h>

#include <functional>

#include "checkdigit/check_digit.h"
#include "platform/automation.h"
#include "support/case_names.h"
#include "support/fixture.h"
#include "validation/registration_submission.h"

namespace nfpa {
namespace {

using namespace registration_check;
using test::Database;
using test::RoutineCall;

// Stands in for the check-digit component to see how it is used: every instance is counted,
// and the numbers it is given are kept; the verdict is the real component's.
class CheckDigitSpy final : public Dispatch {
 public:
  static inline int created = 0, alive = 0;
  static inline std::vector<std::string> numbers;

  CheckDigitSpy() { ++created, ++alive; }
  ~CheckDigitSpy() override { --alive; }
  const std::vector<MethodInfo>& methods() const override { return real_.methods(); }
  Variant invoke(int dispid, std::span<Variant* const> args) override {
    numbers.push_back(toText(*args[3]));
    return real_.invoke(dispid, args);
  }
  using Dispatch::invoke;
  std::string typeName() const override { return "Container"; }

 private:
  checkdigit::ContainerCheckDigit real_;
};

TEST(RegistrationCheck, ACheckDigitComponentForEachCheckGivenTheNumberAsTyped) {
  registerClass(std::string(checkdigit::kClassId), std::string(checkdigit::kProgId),
                [] { return std::make_shared<CheckDigitSpy>(); });
  CheckDigitSpy::created = 0;
  CheckDigitSpy::numbers.clear();
  Database db;
  for (int call = 0; call < 2; ++call) {
    Submission s = onRequest();
    s.containerNumber = Variant("  CSQU3054383 ");  // 11 characters once trimmed
    RoutineCall routine(db);
    EXPECT_TRUE(check(routine, s)) << toText(routine.msg);
  }
  EXPECT_EQ(CheckDigitSpy::created, 2);
  EXPECT_EQ(CheckDigitSpy::alive, 0);
  EXPECT_EQ(CheckDigitSpy::numbers, (std::vector<std::string>{"  CSQU3054383 ", "  CSQU3054383 "}));

  // An own container is never judged.
  Submission own = onRequest();
  own.bookingId = Variant("13");
  own.requestId = Variant("");
  own.containerNumber = Variant("X");
  RoutineCall routine(db);
  EXPECT_TRUE(check(routine, own)) << toText(routine.msg);
  EXPECT_EQ(CheckDigitSpy::created, 2);
  checkdigit::registerClass();
}

// An invoice matrix of one valid row with the columns 0 to `lastColumn` only.
Variant narrow(std::int32_t lastColumn) {
  SafeArray m({{0, lastColumn}, {0, 0}});
  for (std::int32_t c = 0; c <= lastColumn; ++c) m(c, 0) = invoice("NF-7001").c[c];
  return Variant(std::move(m));
}

struct TrapCase {
  const char* name;
  std::function<void(Submission&, Database&)> change;
  int step;
};

std::vector<TrapCase> trapCases() {
  return {
      {"OneDimension",
       [](Submission& s, Database&) {
         s.invoices = Variant(SafeArray({{0, 14}}));
       },
       24},
      {"NoColumn10", [](Submission& s, Database&) { s.invoices = narrow(9); }, 25},
      {"NoColumn13UnderVehicleFlagS",
       [](Submission& s, Database& db) {
         db.exec("UPDATE PROPOSTA_COMERCIAL SET FLAG_VEIC = 'S' WHERE PROPOSTA_COMERCIAL_ID = 1;");
         s.invoices = narrow(12);
       },
       28},
      {"NoColumn14ForAnNcm", [](Submission& s, Database&) { s.invoices = narrow(13); }, 28},
      {"VehiclesOfOneDimension",
       [](Submission& s, Database& db) {
         db.exec("UPDATE PROPOSTA_COMERCIAL SET FLAG_VEIC = 'S' WHERE PROPOSTA_COMERCIAL_ID = 1;");
         s.cell(13, 0) = Variant(SafeArray({{0, 3}}));
       },
       28},
      {"VehiclesWithoutChassisColumn",
       [](Submission& s, Database& db) {
         db.exec("UPDATE PROPOSTA_COMERCIAL SET FLAG_VEIC = 'S' WHERE PROPOSTA_COMERCIAL_ID = 1;");
         SafeArray v({{0, 2}, {0, 0}});
         v(1, 0) = Variant("FIAT");
         s.cell(13, 0) = Variant(std::move(v));
       },
       28},
      {"NoCheckDigitComponent",
       [](Submission&, Database&) { unregisterClass(checkdigit::kClassId, checkdigit::kProgId); },
       10},
  };
}

struct TrapParam {
  TrapCase c;
  int user;
};

std::vector<TrapParam> trapParams() {
  std::vector<TrapParam> out;
  for (const TrapCase& c : trapCases())
    for (int user : {7, 1}) out.push_back({c, user});
  return out;
}

// A run-time error anywhere ends in the trap: its failure text, the detail logged, and shown
// to user 1 only, with the rule's number as the step.
class RunTimeErrorsEndInTheTrap : public testing::TestWithParam<TrapParam> {
 protected:
  void TearDown() override { checkdigit::registerClass(); }
};

TEST_P(RunTimeErrorsEndInTheTrap, MessageAndLog) {
  const std::string text =
      "Problema na Consistência do Cadastro de NFs do Posto Avançado. Contacte o "
      "Administrador do Sistema.";
  const TrapCase& c = GetParam().c;
  const Variant user(GetParam().user);
  checkdigit::registerClass();
  Database db;
  Submission s = onRequest();
  c.change(s, db);
  RoutineCall call(db, user);
  EXPECT_FALSE(check(call, s));
  const std::string msg = toText(call.msg);
  const std::string detailEnd = " No Nº " + std::to_string(c.step) + ")";
  if (toText(user) == "1") {
    EXPECT_TRUE(msg.starts_with(text + " - k512NFPA.mConsiste_NF_PA -(")) << msg;
    EXPECT_TRUE(msg.ends_with(detailEnd)) << msg;
  } else {
    EXPECT_EQ(msg, text);
  }
  const auto log = db.logRows();
  ASSERT_EQ(log.rows.size(), 1u);
  EXPECT_TRUE(toText(log.rows[0][3]).starts_with(text)) << debugString(log.rows[0][3]);
}

INSTANTIATE_TEST_SUITE_P(RegistrationCheck, RunTimeErrorsEndInTheTrap,
                         testing::ValuesIn(trapParams()), test::namedBy([](const TrapParam& p) {
                           return std::string(p.c.name) + " user " + std::to_string(p.user);
                         }));

}  // namespace
}  // namespace nfpa
