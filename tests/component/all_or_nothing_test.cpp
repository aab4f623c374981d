// Every method call is all or nothing. The calls are those of the demo's walk through all ten
// methods; each command of each call is made to fail in turn (before it reaches the database),
// and then:
//   - the call returns 10 and the database holds exactly what it held before the call;
//   - after a writing call, every parameter is as the caller sent it, the message aside (and,
//     in a registration, the confirmation marks of column 11, which the next call must find),
//     or, where the call cleaned it, as the character filter left it; after a reading call,
//     which has nothing to take back, every parameter it only reads is as sent;
//   - LOG_MSG holds one row more, with the cause;
//   - the same call sent again as it was sent does what it would have done: the same result,
//     the same number of rows in every table.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "component/nfpa.h"
#include "db/literals.h"
#include "db/matrices.h"
#include "demo.h"
#include "platform/errors.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

using test::Database;

constexpr std::string_view kInjected = "falha injetada";

bool isLogInsert(std::string_view command) {
  return command.starts_with("INSERT INTO LOG_MSG");
}

// Calls methods; during a call counts the commands any session receives (log inserts aside)
// and can make the one numbered `failAt` (from 0) fail before it reaches the database.
class Injector {
 public:
  Injector() = default;
  Injector(const Injector&) = delete;
  Injector& operator=(const Injector&) = delete;

  Variant call(const MethodDescription& method, std::vector<Variant>& args, long failAt = -1) {
    std::vector<Variant*> pointers;
    for (Variant& a : args) pointers.push_back(&a);
    NFPA component;
    seen_ = 0;
    failAt_ = failAt;
    armed_ = true;
    Variant result = component.invoke(method.dispid, pointers);
    armed_ = false;
    return result;
  }
  // The commands the last call sent.
  long seen() const { return seen_; }

 private:
  long failAt_ = -1;
  long seen_ = 0;
  bool armed_ = false;
  drivers::TraceScope tracing_{[this](std::string_view command) {
    if (!armed_ || isLogInsert(command)) return;
    if (seen_++ == failAt_) throw Error(errc::kDatabase, std::string(kInjected));
  }};
};

// The rows of every table but LOG_MSG.
std::string rowsBesideTheLog(Database& db) {
  std::string counts = db.rowCounts();
  const auto at = counts.find("LOG_MSG=");
  if (at != std::string::npos) counts.erase(at, counts.find('\n', at) + 1 - at);
  return counts;
}

// What each call of an undisturbed walk does: its method, how many commands it sends, its
// result, and the rows of every table after it.
struct Call {
  std::string method;
  long commands = 0;
  Variant result;
  std::string rows;
};

const std::vector<Call>& undisturbedWalk() {
  static const std::vector<Call> calls = [] {
    std::vector<Call> out;
    Database db;
    Injector count;
    demo::walk(db.variant(),
               [&](std::size_t, const MethodDescription& method, std::vector<Variant>& args) {
                 Call c{std::string(method.name), 0, count.call(method, args), {}};
                 c.commands = count.seen();
                 c.rows = rowsBesideTheLog(db);
                 out.push_back(std::move(c));
                 return true;
               });
    return out;
  }();
  return calls;
}

// A value as sent, or as a call that cleaned it gives it back: the character filter's text of
// it (null as the empty text). Arrays are cleaned element by element, nested ones never.
bool sentOrCleaned(const Variant& after, const Variant& sent, bool element = false) {
  if (!element && after.isArray() && sent.isArray()) {
    const SafeArray &a = after.array(), &s = sent.array();
    if (a.bounds() != s.bounds()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!sentOrCleaned(a.elements()[i], s.elements()[i], true)) return false;
    return true;
  }
  if (after == sent) return true;
  if (sent.isArray() || sent.isObject()) return false;
  return after == Variant(gFiltra_Caracteres(sent.isNull() ? Variant("") : sent));
}

// The methods that only read: a failure leaves what they read, with nothing to take back.
bool reads(const MethodDescription& method) {
  return method.name == "gConsulta_NF_PA" || method.name == "gConsulta_Lista_Emb_Dest_PA" ||
         method.name == "gConsulta_Endereco_Pessoa_Emb";
}

// The parameters after a call taken back, against those sent: equal, or cleaned, but for the
// message and, in a registration, the confirmation marks; of a reading call, those it reads.
void expectAsSent(const MethodDescription& method, std::vector<Variant> after,
                  const std::vector<Variant>& sent) {
  if (reads(method)) {
    for (std::size_t i = 0; i < sent.size(); ++i) {
      if (method.parameters[i].direction == Direction::In) {
        EXPECT_EQ(after[i], sent[i]) << method.parameters[i].name;
      }
    }
    return;
  }
  const std::size_t message = method.indexOf(Role::Message);
  after[message] = sent[message];
  if (method.name == "gGrava_NF_PA") {
    Variant& m = after[*method.indexOf("mtzNotas_Fiscais")];
    const Variant& s = sent[*method.indexOf("mtzNotas_Fiscais")];
    if (m.isArray() && s.isArray())
      for (std::int32_t r = m.array().lbound(2); r <= m.array().ubound(2); ++r)
        m.array()(matrix::invoice::kValuesConfirmed, r) =
            s.array()(matrix::invoice::kValuesConfirmed, r);
  }
  for (std::size_t i = 0; i < sent.size(); ++i)
    EXPECT_TRUE(sentOrCleaned(after[i], sent[i])) << method.parameters[i].name;
}

class AllOrNothing : public testing::TestWithParam<std::size_t> {
 protected:
  void SetUp() override { registerClasses(); }
  test::DecimalSeparator comma_{','};  // the walk types its decimals with a comma
};

// The call of step `step` with its command `k` failing, on a database the walk brought to
// just before it.
void failOneCommand(Database& db, Injector& fail, const MethodDescription& method,
                    std::vector<Variant>& args, long k, const Call& undisturbed) {
  const std::string before = db.contents();
  const std::size_t logged = db.logRows().rows.size();
  const std::vector<Variant> sent = args;

  // The one failure a call survives: the CTAC check that ends the registration's read back,
  // whose failure only raises the flag that a CTAC was issued.
  const bool ctacCheck = method.name == "gConsulta_NF_PA" && k == undisturbed.commands - 1;
  const Variant result = fail.call(method, args, k);
  EXPECT_GT(fail.seen(), k);  // the failing command was reached
  EXPECT_EQ(db.contents(), before);
  if (ctacCheck) {
    EXPECT_EQ(result, Variant(std::int16_t{0}));
    EXPECT_EQ(args[*method.indexOf("OUTvntFlag_CTAC_EMITIDO")], Variant("S"));
  } else {
    EXPECT_EQ(result, Variant(std::int16_t{10}));
    expectAsSent(method, args, sent);
  }
  const auto log = db.logRows().rows;
  EXPECT_EQ(log.size(), logged + 1);
  if (!log.empty()) {
    const std::string text = Database::loggedText(log.back());
    EXPECT_NE(text.find(kInjected), std::string::npos) << text;
  }

  std::vector<Variant> again = sent;
  EXPECT_EQ(fail.call(method, again), undisturbed.result);
  EXPECT_EQ(rowsBesideTheLog(db), undisturbed.rows);
}

TEST_P(AllOrNothing, EveryCommandOfTheCallFailsAndLeavesNothing) {
  const std::size_t step = GetParam();
  const Call& undisturbed = undisturbedWalk().at(step - 1);
  SCOPED_TRACE("step " + std::to_string(step) + ", " + undisturbed.method);
  // A call that sends no command (a check of its own refused it) has nothing to fail: the loop
  // below is empty for it.
  for (long k = 0; k < undisturbed.commands; ++k) {
    SCOPED_TRACE("command " + std::to_string(k) + " fails");
    Database db;
    Injector fail;
    const auto call = [&](std::size_t n, const MethodDescription& method,
                          std::vector<Variant>& args) {
      if (n < step) {
        fail.call(method, args);
        return true;
      }
      failOneCommand(db, fail, method, args, k, undisturbed);
      return false;
    };
    demo::walk(db.variant(), call);
    if (testing::Test::HasFailure()) break;  // one command's report is enough to read
  }
}

INSTANTIATE_TEST_SUITE_P(DemoWalk, AllOrNothing,
                         testing::Range<std::size_t>(1, demo::steps().size() + 1));

}  // namespace
}  // namespace nfpa
