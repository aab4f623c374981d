// The store of idempotency keys on a reference database: a request answered once is answered
// the same when sent again with its key, another request with that key is refused, a transaction
// taken back frees the key, expired keys are replaced and purged a bounded number at a time,
// hostile keys and bodies travel byte for byte, and a database built before the table existed
// gets it. Every case runs on the embedded engine (instance Embedded) and on the test server
// (instance Server, support/server.h); two requests with one key at once run on the server.
#include "host/idempotency.h"

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ado/ado.h"
#include "platform/text.h"
#include "support/fixture.h"
#include "support/server.h"

namespace nfpa::host {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kStart = 1'700'000'000;

// A request with a key as the routes make it: claimed in a transaction of its own; an answer
// kept is given back with the transaction taken back, else `answer` is stored and committed.
std::optional<StoredAnswer> request(IdempotencyKeys& keys, Connection& connection,
                                    const std::string& key, const std::string& print,
                                    const StoredAnswer& answer) {
  connection.BeginTrans();
  try {
    std::optional<StoredAnswer> kept = keys.claim(connection, key, print);
    if (kept) {
      connection.RollbackTrans();
      return kept;
    }
    keys.store(connection, key, answer);
    connection.CommitTrans();
    return std::nullopt;
  } catch (...) {
    connection.RollbackTrans();
    throw;
  }
}

std::string print(const std::string& body) {
  return fingerprint("POST", "/v2/registros", body);
}

// IDEMPOTENCY_KEY as the database describes it: its columns (name, type, whether null is
// allowed, whether it is the key) and its indexes with their columns.
std::string shape(test::Database& db) {
  const std::string sql =
      db.onServer()
          ? "SELECT column_name || ' ' || data_type || ' ' || is_nullable FROM "
            "information_schema.columns WHERE table_schema = current_schema() AND table_name = "
            "'idempotency_key' UNION ALL SELECT indexdef FROM pg_indexes WHERE schemaname = "
            "current_schema() AND tablename = 'idempotency_key' ORDER BY 1"
          : "SELECT name || ' ' || type || ' ' || \"notnull\" || ' ' || pk FROM "
            "pragma_table_info('IDEMPOTENCY_KEY') UNION ALL SELECT il.name || ' ' || ii.name "
            "FROM pragma_index_list('IDEMPOTENCY_KEY') il, pragma_index_info(il.name) ii "
            "ORDER BY 1";
  const drivers::ResultSet answer = db.query(sql);
  std::string out;
  for (std::size_t r = 0; r < answer.rows.size(); ++r) out += toText(answer.rows[r][0]) + "\n";
  return out;
}

// Whether the database has the table.
bool hasTable(test::Database& db) {
  return test::countOf(db, db.onServer() ? "pg_catalog.pg_tables WHERE schemaname = "
                                           "current_schema() AND tablename = 'idempotency_key'"
                                         : "sqlite_master WHERE name = 'IDEMPOTENCY_KEY'") == 1;
}

// Parameter: whether the case must run on the test server.
class IdempotencyStore : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      ASSERT_TRUE(test::server::configured()) << "NFPA_TEST_SERVER names no server";
    }
    db_ = std::make_unique<test::Database>(test::Database::Schema);
    if (GetParam()) {
      ASSERT_TRUE(db_->onServer());
    }
  }
  Connection& connection() { return db_->connection(); }
  long rows(const std::string& where = "1 = 1") {
    return test::countOf(*db_, "IDEMPOTENCY_KEY WHERE " + where);
  }

  std::unique_ptr<test::Database> db_;
  std::int64_t now_ = kStart;
  IdempotencyKeys::Clock clock_ = [this] { return now_; };
};

INSTANTIATE_TEST_SUITE_P(Embedded, IdempotencyStore, testing::Values(false));
INSTANTIATE_TEST_SUITE_P(Server, IdempotencyStore, testing::Values(true));

// The first request runs and its answer is kept; the same request again gets that answer and
// writes nothing; another request with the key is refused, the kept answer untouched; another
// key is another request's.
TEST_P(IdempotencyStore, ASecondRequestGetsTheFirstOnesAnswer) {
  IdempotencyKeys keys;
  const StoredAnswer first{201, "application/json", "/v2/registros/7", R"({"id":7})"};
  const StoredAnswer other{500, "text/plain", "", "never stored"};
  EXPECT_EQ(request(keys, connection(), "k1", print("{}"), first), std::nullopt);
  EXPECT_EQ(request(keys, connection(), "k1", print("{}"), other), first);
  EXPECT_EQ(rows(), 1);

  EXPECT_THROW(request(keys, connection(), "k1", print("{ }"), other), KeyReused);
  EXPECT_THROW(request(keys, connection(), "k1", fingerprint("PUT", "/v2/registros", "{}"), other),
               KeyReused);
  EXPECT_EQ(request(keys, connection(), "k1", print("{}"), other), first);
  // A kept answer is found by another instance too (another process, another copy).
  IdempotencyKeys elsewhere;
  EXPECT_EQ(request(elsewhere, connection(), "k1", print("{}"), other), first);

  EXPECT_EQ(request(keys, connection(), "k2", print("{ }"), other), std::nullopt);
  EXPECT_EQ(request(keys, connection(), "k2", print("{ }"), first), other);
  EXPECT_EQ(rows(), 2);
}

// A transaction taken back takes its claim with it: the key is free for any request, even one
// with another body. A claim committed without an answer is taken over by the same request.
TEST_P(IdempotencyStore, ATransactionTakenBackLeavesNoKey) {
  IdempotencyKeys keys;
  const StoredAnswer answer{200, "application/json", "", "{}"};
  connection().BeginTrans();
  ASSERT_EQ(keys.claim(connection(), "gone", print("a")), std::nullopt);
  keys.store(connection(), "gone", answer);
  connection().RollbackTrans();
  EXPECT_EQ(rows(), 0);
  EXPECT_EQ(request(keys, connection(), "gone", print("b"), answer), std::nullopt);
  EXPECT_EQ(request(keys, connection(), "gone", print("b"), {}), answer);

  connection().BeginTrans();
  ASSERT_EQ(keys.claim(connection(), "unanswered", print("a")), std::nullopt);
  connection().CommitTrans();
  EXPECT_THROW(request(keys, connection(), "unanswered", print("b"), answer), KeyReused);
  EXPECT_EQ(request(keys, connection(), "unanswered", print("a"), answer), std::nullopt);
  EXPECT_EQ(request(keys, connection(), "unanswered", print("a"), {}), answer);
}

// A key is kept until its lifetime has passed; from then on a request with it, whatever its
// body, replaces the row. Lifetime 0 keeps nothing beyond the transaction.
TEST_P(IdempotencyStore, AnExpiredKeyIsReplaced) {
  IdempotencyKeys keys(60s, clock_);
  const StoredAnswer first{201, "application/json", "/v2/a", "first"};
  const StoredAnswer second{409, "application/problem+json", "", "second"};
  ASSERT_EQ(request(keys, connection(), "k", print("a"), first), std::nullopt);
  EXPECT_EQ(rows("CREATED_AT = " + std::to_string(kStart) +
                 " AND EXPIRES_AT = " + std::to_string(kStart + 60)),
            1);
  now_ = kStart + 59;
  EXPECT_EQ(request(keys, connection(), "k", print("a"), second), first);
  EXPECT_THROW(request(keys, connection(), "k", print("b"), second), KeyReused);

  now_ = kStart + 60;
  EXPECT_EQ(request(keys, connection(), "k", print("b"), second), std::nullopt);
  EXPECT_EQ(request(keys, connection(), "k", print("b"), first), second);
  EXPECT_THROW(request(keys, connection(), "k", print("a"), first), KeyReused);
  EXPECT_EQ(rows("CREATED_AT = " + std::to_string(kStart + 60) +
                 " AND EXPIRES_AT = " + std::to_string(kStart + 120)),
            1);
  EXPECT_EQ(rows(), 1);

  IdempotencyKeys none(0s);
  ASSERT_EQ(request(none, connection(), "brief", print("a"), first), std::nullopt);
  EXPECT_EQ(request(none, connection(), "brief", print("b"), second), std::nullopt);
  EXPECT_EQ(request(none, connection(), "brief", print("b"), first), std::nullopt);
}

// Each purge deletes at most its bound of expired keys, those expired longest first, and never
// a key still kept.
TEST_P(IdempotencyStore, PurgeDeletesABoundedNumberOfExpiredKeys) {
  IdempotencyKeys keys(10s, clock_);
  for (int i = 0; i < 5; ++i) {
    now_ = kStart + i;
    ASSERT_EQ(request(keys, connection(), "old" + std::to_string(i), print("x"), {200, "", "", ""}),
              std::nullopt);
  }
  now_ = kStart + 100;
  for (const char* key : {"live1", "live2"})
    ASSERT_EQ(request(keys, connection(), key, print("x"), {200, "", "", ""}), std::nullopt);

  EXPECT_EQ(keys.purge(connection(), 0), 0u);
  EXPECT_EQ(keys.purge(connection(), 2), 2u);
  EXPECT_EQ(rows("KEY_TEXT IN ('old0', 'old1')"), 0);
  EXPECT_EQ(keys.purge(connection(), 2), 2u);
  EXPECT_EQ(keys.purge(connection(), 2), 1u);
  EXPECT_EQ(keys.purge(connection()), 0u);
  EXPECT_EQ(rows(), 2);
  EXPECT_EQ(rows("KEY_TEXT LIKE 'live%'"), 2);

  // Inside a transaction taken back, nothing goes.
  now_ = kStart + 1000;
  connection().BeginTrans();
  EXPECT_EQ(keys.purge(connection(), 5), 2u);
  connection().RollbackTrans();
  EXPECT_EQ(rows(), 2);
}

// Keys and answers the client or the call chose travel byte for byte: quotes, backslashes, SQL,
// ODBC escapes and markers, non-ASCII text, a 1 MB body, the longest key. Keys that differ only
// in case or in a trailing blank are different keys.
TEST_P(IdempotencyStore, HostileKeysAndAnswersTravelByteForByte) {
  std::string large;
  while (large.size() < (1u << 20))
    large += "{\"nome\": \"Ação d'Água \\\\ \\\" 😀 漢字 $$ ? {fn now()}\"},\n";
  std::string longest;
  for (std::size_t i = 0; i < kMaxKeyLength; ++i) longest += "ç";
  struct Case {
    std::string key;
    StoredAnswer answer;
  } cases[] = {
      {"it's'; DROP TABLE IDEMPOTENCY_KEY; --", {201, "application/json", "/v2/a'b", "'"}},
      {"back\\slash\\'", {200, "application/json", "", "\\' \\\\ \\n \\x00 E'\\''"}},
      {"odbc {fn now()} ? :p $1 $$",
       {200, "text/plain; charset=\"utf-8\"", "/v2/x?a=?&b='{d}'",
        "{call X(?)} {d '2024-01-01'} ? $1 $tag$ $$ -- /* */"}},
      {"ação 漢字 😀",
       {201, "application/json", "/v2/registros/ação", "{\"nome\":\"João d’Ávila\"}"}},
      {"large", {200, "application/json", "", large}},
      {longest, {204, "", "", ""}},
      {"abc", {200, "", "", "lower"}},
      {"ABC", {200, "", "", "upper"}},
      {"pad", {200, "", "", "bare"}},
      {"pad ", {200, "", "", "blank"}},
      {" ", {200, "", "", "blank key"}},
  };
  IdempotencyKeys keys;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.substr(0, 40));
    ASSERT_EQ(request(keys, connection(), c.key, print(c.answer.body), c.answer), std::nullopt);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.substr(0, 40));
    const std::optional<StoredAnswer> kept =
        request(keys, connection(), c.key, print(c.answer.body), {});
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->status, c.answer.status);
    EXPECT_EQ(kept->contentType, c.answer.contentType);
    EXPECT_EQ(kept->location, c.answer.location);
    EXPECT_TRUE(kept->body == c.answer.body)
        << kept->body.size() << " bytes for " << c.answer.body.size();
  }
  EXPECT_EQ(rows(), static_cast<long>(std::size(cases)));
}

// What cannot be a key, or cannot travel, is refused before anything is sent, and leaves the
// transaction usable; an answer for a key never claimed is a mistake of the caller.
TEST_P(IdempotencyStore, WhatCannotTravelIsRefused) {
  IdempotencyKeys keys;
  const std::string tooLong(kMaxKeyLength + 1, 'k');
  connection().BeginTrans();
  for (const std::string& key :
       {std::string(), tooLong, std::string("a\nb"), std::string("a\0b", 3), std::string("\xff")}) {
    EXPECT_THROW(keys.claim(connection(), key, print("x")), std::invalid_argument);
    EXPECT_THROW(keys.store(connection(), key, {200, "", "", ""}), std::invalid_argument);
  }
  EXPECT_THROW(keys.claim(connection(), "k", std::string("a\0b", 3)), std::invalid_argument);
  ASSERT_EQ(keys.claim(connection(), "k", print("x")), std::nullopt);
  const struct {
    const char* what;
    StoredAnswer answer;
  } refused[] = {
      {"status 0", {0, "", "", ""}},
      {"status 99", {99, "", "", ""}},
      {"status 600", {600, "", "", ""}},
      {"NUL in the body", {200, "", "", std::string("{\"a\":\"\0\"}", 9)}},
      {"invalid UTF-8 in the body", {200, "", "", "caf\xe9"}},
      {"truncated UTF-8 in the location", {200, "", "/\xc3", ""}},
      {"a content type of 101 characters", {200, std::string(101, 't'), "", ""}},
      {"a location of 1001 characters", {200, "", std::string(1001, 'l'), ""}},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.what);
    EXPECT_THROW(keys.store(connection(), "k", r.answer), std::invalid_argument);
  }
  EXPECT_THROW(keys.store(connection(), "never claimed", {200, "", "", ""}), std::logic_error);
  keys.store(connection(), "k", {200, std::string(100, 't'), std::string(1000, 'l'), "ok"});
  connection().CommitTrans();
  EXPECT_EQ(request(keys, connection(), "k", print("x"), {}),
            (StoredAnswer{200, std::string(100, 't'), std::string(1000, 'l'), "ok"}));
  EXPECT_EQ(rows(), 1);
}

// A database built before the table existed gets it, as the schema makes it, at its first
// claim, store or purge; a transaction taken back takes the new table with it, and the next
// request makes it again. Once the table is seen, a claim no longer looks for it.
TEST_P(IdempotencyStore, ADatabaseWithoutTheTableGetsIt) {
  const std::string built = shape(*db_);
  ASSERT_NE(text::toUpper(built).find("IX_IDEMPOTENCY_KEY_EXPIRES"), std::string::npos) << built;
  db_->exec("DROP TABLE IDEMPOTENCY_KEY");
  ASSERT_FALSE(hasTable(*db_));

  IdempotencyKeys keys;
  connection().BeginTrans();
  ASSERT_EQ(keys.claim(connection(), "k", print("x")), std::nullopt);
  connection().RollbackTrans();
  EXPECT_FALSE(hasTable(*db_));

  const StoredAnswer answer{201, "application/json", "/v2/1", "{}"};
  EXPECT_EQ(request(keys, connection(), "k", print("x"), answer), std::nullopt);
  EXPECT_EQ(shape(*db_), built);
  db_->clearTrace();
  EXPECT_EQ(request(keys, connection(), "k", print("x"), {}), answer);
  EXPECT_EQ(request(keys, connection(), "k", print("x"), {}), answer);
  for (const std::string& command : db_->trace()) {
    EXPECT_EQ(command.find("pg_tables"), std::string::npos) << command;
    EXPECT_EQ(command.find("sqlite_master"), std::string::npos) << command;
    EXPECT_FALSE(command.starts_with("CREATE")) << command;
  }

  for (const char* step : {"store", "purge"}) {
    SCOPED_TRACE(step);
    db_->exec("DROP TABLE IDEMPOTENCY_KEY");
    IdempotencyKeys fresh;
    connection().BeginTrans();
    if (std::string(step) == "store")
      EXPECT_THROW(fresh.store(connection(), "k", answer), std::logic_error);
    else
      EXPECT_EQ(fresh.purge(connection()), 0u);
    connection().CommitTrans();
    EXPECT_EQ(shape(*db_), built);
  }
}

// Two requests with one key at once, each on a connection of its own: the second waits for the
// first one's transaction to end; it then gets the first one's answer when that was committed,
// and claims the key itself when it was taken back.
TEST(ServerIdempotencyKeys, ASecondRequestWaitsForTheFirstOnesTransaction) {
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "committed" : "taken back");
    test::Database db(test::Database::Schema);
    ASSERT_TRUE(db.onServer());
    IdempotencyKeys keys;
    Connection first(db.connectionString()), second(db.connectionString());
    first.Open();
    second.Open();
    const std::string key = "at once";
    const StoredAnswer firstAnswer{201, "application/json", "/v2/1", "first"};
    const StoredAnswer secondAnswer{201, "application/json", "/v2/2", "second"};

    first.BeginTrans();
    ASSERT_EQ(keys.claim(first, key, print("x")), std::nullopt);
    std::optional<StoredAnswer> secondGot;
    std::exception_ptr failure;
    std::thread other([&] {
      try {
        secondGot = request(keys, second, key, print("x"), secondAnswer);
      } catch (...) {
        failure = std::current_exception();
      }
    });
    // The second request is seen waiting for a lock the first holds before the first ends.
    bool waiting = false;
    for (int i = 0; i < 2000 && !waiting; ++i) {
      waiting = test::countOf(db,
                              "pg_stat_activity WHERE datname = current_database() AND "
                              "wait_event_type = 'Lock'") > 0;
      if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(waiting);
    keys.store(first, key, firstAnswer);
    if (commit)
      first.CommitTrans();
    else
      first.RollbackTrans();
    other.join();
    if (failure) std::rethrow_exception(failure);
    if (commit) {
      EXPECT_EQ(secondGot, firstAnswer);
    } else {
      EXPECT_EQ(secondGot, std::nullopt);
      EXPECT_EQ(request(keys, first, key, print("x"), {}), secondAnswer);
    }
  }
}

// The fingerprint: SHA-256 in lower-case hex of the request's parts, each one's change a
// change of the fingerprint, the framing keeping apart what plain concatenation would join.
TEST(IdempotencyFingerprint, DigestsVerbPathAndBody) {
  EXPECT_EQ(fingerprint("POST", "/v2/registros", R"({"a":1})"),
            "45563996337fa5142f16aa75850f88105537a5ff78d6b4ea52cdf0d4e70c6022");
  EXPECT_EQ(fingerprint("", "", ""),
            "390feabc786e369e55b904251d643b52b52b691c60eb74a498ef7c6df993bf12");
  const std::vector<std::string> prints = {
      fingerprint("POST", "/a", "b"),  fingerprint("POST", "/ab", ""),
      fingerprint("POST/", "a", "b"),  fingerprint("PUT", "/a", "b"),
      fingerprint("POST", "/a", "b "), fingerprint("POST", "/A", "b"),
  };
  for (std::size_t i = 0; i < prints.size(); ++i) {
    EXPECT_EQ(prints[i].size(), 64u);
    EXPECT_EQ(prints[i].find_first_not_of("0123456789abcdef"), std::string::npos) << prints[i];
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(prints[i], prints[j]) << i << " " << j;
  }
}

// Keys: 1 to 255 characters (not bytes) of UTF-8 without control characters.
TEST(IdempotencyKey, ValidKeys) {
  const auto repeat = [](const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
  };
  const struct {
    std::string key;
    bool valid;
  } cases[] = {
      {"a", true},
      {"550e8400-e29b-41d4-a716-446655440000", true},
      {"with blanks and 'quotes' \\ {}", true},
      {repeat("k", 255), true},
      {repeat("ç", 255), true},
      {repeat("😀", 255), true},
      {"", false},
      {repeat("k", 256), false},
      {repeat("ç", 256), false},
      {"a\tb", false},
      {"a\nb", false},
      {"a\rb", false},
      {std::string("a\0b", 3), false},
      {"a\x1f", false},
      {"a\x7f", false},
      {"a\xc2\x85", false},  // U+0085, a C1 control
      {"a\xc2\xa0", true},   // U+00A0, no control
      {"\xff", false},
      {"\xc3", false},              // truncated
      {"\xc0\xaf", false},          // overlong
      {"\xed\xa0\x80", false},      // a surrogate
      {"\xf4\x90\x80\x80", false},  // past U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(validKey(c.key), c.valid) << testing::PrintToString(c.key.substr(0, 20));
  }
}

TEST(IdempotencyKeysLifetime, ANegativeLifetimeIsRefused) {
  EXPECT_THROW(IdempotencyKeys(-1s), std::invalid_argument);
  EXPECT_EQ(IdempotencyKeys().lifetime(), std::chrono::hours(24));
}

}  // namespace
}  // namespace nfpa::host
