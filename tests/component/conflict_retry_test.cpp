// A writing call whose transaction the engine refuses as a conflict with another one that ran at
// the same time (a serialization failure, a deadlock) is sent again from its caller's inputs: it
// ends as one undisturbed call would, with its work stored once and no log row of the attempt
// that did not count. A call refused at every attempt fails as any call fails, with its
// routine's message, and leaves the database as it was.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checkdigit/check_digit.h"
#include "component/nfpa.h"
#include "platform/errors.h"
#include "support/declaration.h"
#include "support/fixture.h"
#include "support/server.h"

namespace nfpa {
namespace {

using test::Database;

constexpr const char* kMethod = "gGrava_NF_PA";
constexpr int kAttempts = 5;  // how often the frame sends a call refused as a conflict

bool isLogInsert(std::string_view command) {
  return command.starts_with("INSERT INTO LOG_MSG");
}

// What a registration ends with: its result and its parameters (the connection aside, which is
// the test database's), and the rows of every table, LOG_MSG included.
struct Outcome {
  Variant result;
  std::vector<Variant> args;
  std::string rows;
  long refused = 0;  // how often the command made to fail was received
};

// A registration on `db`. While `failing` is given, every command that names it (a procedure,
// or the start of a statement), log inserts aside, fails with `error` before it reaches the
// database, at most `times` times.
Outcome registerOn(Database& db, std::string_view failing = {}, const Error* error = nullptr,
                   long times = 0) {
  Outcome out;
  out.args = sample::registrationArguments(db.variant(), 3, sample::containerNumber(700), "NF-C");
  std::optional<drivers::TraceScope> tracing;
  if (!failing.empty())
    tracing.emplace([&](std::string_view command) {
      if (isLogInsert(command) || command.find(failing) == std::string_view::npos) return;
      if (out.refused++ >= times) return;
      if (const auto* conflict = dynamic_cast<const ConflictError*>(error)) throw *conflict;
      throw *error;
    });
  NFPA component;
  out.result = component.invoke(kMethod, out.args);
  tracing.reset();
  out.args[findMethod(kMethod)->indexOf(Role::Connection)] = Variant();
  out.rows = db.rowCounts();
  return out;
}

// Every whole number of a value, arrays searched, replaced by Empty.
Variant withoutWholeNumbers(Variant v) {
  if (v.isArray()) {
    for (Variant& e : v.array().elements()) e = withoutWholeNumbers(std::move(e));
    return v;
  }
  return v.type() == VarType::Int32 ? Variant() : v;
}

// A registration that ends as the undisturbed one: the same result, the same rows in every
// table, the same parameters. A server's sequences do not take back the ids a transaction taken
// back used, so there the ids a call sent again hands back (the request's, the invoices', the
// documents' and the items') are not an undisturbed call's: the request's is the one stored for
// the container, and the others are left out of the comparison.
void expectSameCall(Database& db, Outcome got, Outcome undisturbed) {
  EXPECT_EQ(got.result, undisturbed.result);
  EXPECT_EQ(got.rows, undisturbed.rows);
  const MethodDescription& m = *findMethod(kMethod);
  const std::size_t request = *m.indexOf("IOvntSolicit_Embarque_Container_ID");
  if (db.onServer()) {
    EXPECT_EQ(got.args[request],
              db.query("SELECT s.SOLICIT_EMBARQUE_CONTAINER_ID FROM SOLICIT_EMBARQUE_CONTAINER s "
                       "JOIN CONTAINER c ON c.CONTAINER_ID = s.CONTAINER_ID WHERE "
                       "c.NUM_CONTAINER = '" +
                       sample::containerNumber(700) + "'")
                  .rows.at(0)
                  .at(0));
    for (std::size_t i = 0; i < m.parameters.size(); ++i) {
      got.args[i] = withoutWholeNumbers(std::move(got.args[i]));
      undisturbed.args[i] = withoutWholeNumbers(std::move(undisturbed.args[i]));
    }
  }
  for (std::size_t i = 0; i < m.parameters.size(); ++i)
    EXPECT_EQ(got.args[i], undisturbed.args[i]) << m.parameters[i].name;
}

class ConflictRetry : public testing::Test {
 protected:
  void SetUp() override { checkdigit::registerClass(); }
  test::DecimalSeparator comma_{','};  // the sample's decimals carry a comma
};

// The commands refused: the call's first (a system parameter), one in the middle, its last.
const std::vector<std::string> kRefused = {"TAB_PARAMETRO_SISTEMA_ID = 2112",
                                           "SP_512_GRA_CONTAINER4", "SP_512_ATU_STATUS_NF_PA"};

// Refused once, at the first command, in the middle or at the last: sent again, the call stores
// its declaration once, answers what an undisturbed call answers, and logs nothing.
TEST_F(ConflictRetry, ACallRefusedOnceIsSentAgainAndStoredOnce) {
  Database fresh;
  const Outcome undisturbed = registerOn(fresh);
  ASSERT_EQ(undisturbed.result, Variant(std::int16_t{0}));
  const ConflictError conflict(errc::kDatabase, "could not serialize access");
  for (const std::string& refused : kRefused) {
    SCOPED_TRACE(refused);
    Database db;
    const Outcome got = registerOn(db, refused, &conflict, 1);
    EXPECT_EQ(got.refused, 2);  // refused, then sent again
    expectSameCall(db, got, undisturbed);
    EXPECT_EQ(db.logRows().rows.size(), 0u);
  }
}

// Refused at every attempt: after the last the call fails exactly as a call whose command fails
// for any other reason fails, with the same message, its parameters given back as sent, one
// log row, and the database as it was.
TEST_F(ConflictRetry, ACallRefusedAtEveryAttemptFailsAsAnyFailingCall) {
  const ConflictError conflict(errc::kDatabase, "could not serialize access");
  const Error other(errc::kDatabase, "falha comum");
  for (const std::string& refused : kRefused) {
    SCOPED_TRACE(refused);
    Database failing;
    const Outcome plain = registerOn(failing, refused, &other, 1000);
    EXPECT_EQ(plain.refused, 1);
    ASSERT_EQ(plain.result, Variant(std::int16_t{10}));

    Database db;
    const std::string before = db.contents();
    const Outcome got = registerOn(db, refused, &conflict, 1000);
    EXPECT_EQ(got.refused, kAttempts);
    EXPECT_EQ(got.result, plain.result);
    EXPECT_EQ(got.args, plain.args);
    EXPECT_EQ(got.rows, plain.rows);
    EXPECT_EQ(db.contents(), before);
    const auto log = db.logRows().rows;
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(Database::loggedText(log[0]).find("could not serialize access"), std::string::npos)
        << Database::loggedText(log[0]);
  }
}

// On the server the conflict is the server's own, SQLSTATE 40001, raised by the last procedure
// of the registration once all the others have written: the first time it is called, or every
// time. Another failure of that procedure gives the message a refused call ends with.
TEST_F(ConflictRetry, TheServersSerializationFailureIsSentAgain) {
  if (!test::server::configured()) GTEST_SKIP() << "the embedded engine has no such failure";
  Database fresh;
  const Outcome undisturbed = registerOn(fresh);
  ASSERT_EQ(undisturbed.result, Variant(std::int16_t{0}));

  const auto raising = [](Database& db, const std::string& when) {
    db.exec("CREATE SEQUENCE nfpa_test_calls");
    db.exec("CREATE FUNCTION nfpa_test_conflict() RETURNS integer LANGUAGE plpgsql AS $$BEGIN IF " +
            when +
            " THEN RAISE EXCEPTION 'conflito simulado' USING ERRCODE = "
            "'serialization_failure'; END IF; RETURN 1; END$$");
    const std::string body =
        toText(db.query("SELECT BODY FROM STORED_PROCEDURES WHERE NAME = 'SP_512_ATU_STATUS_NF_PA'")
                   .rows.at(0)
                   .at(0));
    db.replaceBody("SP_512_ATU_STATUS_NF_PA",
                   "UPDATE TAB_PARAMETRO_SISTEMA SET PARAMETRO = PARAMETRO WHERE "
                   "nfpa_test_conflict() = 0;\n" +
                       body);
  };

  Database once;
  raising(once, "nextval('nfpa_test_calls') = 1");
  expectSameCall(once, registerOn(once), undisturbed);
  EXPECT_EQ(once.logRows().rows.size(), 0u);

  Database failing;
  failing.replaceBody("SP_512_ATU_STATUS_NF_PA", "SELECT 1 / 0 AS retorno;");
  const Outcome plain = registerOn(failing);
  ASSERT_EQ(plain.result, Variant(std::int16_t{10}));
  Database always;
  raising(always, "nextval('nfpa_test_calls') > 0");
  const std::string before = always.contents();
  const Outcome got = registerOn(always);
  EXPECT_EQ(got.result, plain.result);
  EXPECT_EQ(got.args, plain.args);
  EXPECT_EQ(always.contents(), before);
  EXPECT_EQ(toNumber(always.query("SELECT last_value FROM nfpa_test_calls").rows.at(0).at(0)),
            kAttempts);
  const auto log = always.logRows().rows;
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(Database::loggedText(log[0]).find("conflito simulado"), std::string::npos)
      << Database::loggedText(log[0]);
}

// Refused at its commit, once every command went through (a deferred check of the server's that
// raises SQLSTATE 40001 the first time): sent again, the call stores its declaration once and
// logs nothing, neither the commit's refusal nor anything else of the first attempt.
TEST_F(ConflictRetry, ACommitRefusedAsAConflictIsSentAgainAndLogsNothing) {
  if (!test::server::configured()) GTEST_SKIP() << "the embedded engine has no such failure";
  Database fresh;
  const Outcome undisturbed = registerOn(fresh);
  ASSERT_EQ(undisturbed.result, Variant(std::int16_t{0}));

  Database db;
  db.exec("CREATE SEQUENCE nfpa_test_commits");
  db.exec(
      "CREATE FUNCTION nfpa_test_refuse_commit() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN IF "
      "nextval('nfpa_test_commits') = 1 THEN RAISE EXCEPTION 'conflito simulado' USING ERRCODE "
      "= 'serialization_failure'; END IF; RETURN NULL; END$$");
  db.exec(
      "CREATE CONSTRAINT TRIGGER nfpa_test_commit AFTER INSERT ON SOLICIT_EMBARQUE_CONTAINER "
      "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION nfpa_test_refuse_commit()");
  expectSameCall(db, registerOn(db), undisturbed);
  EXPECT_EQ(db.logRows().rows.size(), 0u);
  EXPECT_EQ(toNumber(db.query("SELECT last_value FROM nfpa_test_commits").rows.at(0).at(0)), 2);
}

}  // namespace
}  // namespace nfpa
