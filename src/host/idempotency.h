// Idempotency keys: a writing request that carries a key is answered once. Its answer is kept in
// the service's own database (table IDEMPOTENCY_KEY, refdb/schema.sql) under the key, beside a
// fingerprint of the request, and the same request sent again with the same key gets the kept
// answer instead of running again; the same key with another request is refused.
//
// The routes use it inside a transaction of their own, on the worker's connection:
//
//   connection.BeginTrans();
//   if (auto answer = keys.claim(connection, key, fingerprint(verb, path, body))) {
//     connection.RollbackTrans();  // answered before: send *answer as it stands
//   } else {
//     ... run the call on `connection` ...
//     keys.store(connection, key, {status, contentType, location, body});
//     connection.CommitTrans();    // the call's writes and its answer, or neither
//   }
//
// A transaction taken back (a failed call, a failed commit) takes the claim back with it: the
// key is free again, and a request sent again with it runs.
//
// Times are Unix seconds computed here (the clock given to the constructor), not the engine's
// own clock: CREATED_AT and EXPIRES_AT are whole numbers, the same on both engines. A row whose
// EXPIRES_AT is at or before now is expired: claiming its key replaces it, and purge() deletes it.
//
// Every value goes into the SQL as a text literal (db/literals.h): keys, bodies, content types
// and locations are the client's or the call's, and travel byte for byte. What cannot travel so
// is refused with std::invalid_argument before anything is sent: a key that validKey() refuses,
// and a text that is not valid UTF-8 or holds a NUL character (neither engine keeps one in a
// text, and the server engine's driver would replace invalid bytes). On the embedded engine each
// command text is kept prepared by its session (up to 256 texts per connection, then all are
// dropped), the literals with it: an answer's body is held so until its session's cache is next
// emptied.
//
// Threads: one IdempotencyKeys serves every worker of a host at once; each call uses only the
// connection it is given, on the caller's thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

namespace nfpa {
class Connection;
}

namespace nfpa::host {

// The answer kept for a key: what the first request with it was answered. An empty content
// type, location or body is one the answer did not have.
struct StoredAnswer {
  int status = 0;  // an HTTP status, 100 to 599
  std::string contentType;
  std::string location;
  std::string body;
  bool operator==(const StoredAnswer&) const = default;
};

// A key used again with another request (another fingerprint) while its first use is kept.
class KeyReused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The longest key, in characters.
inline constexpr std::size_t kMaxKeyLength = 255;

// Whether `key` may serve as an idempotency key: valid UTF-8, from 1 to kMaxKeyLength
// characters, none of them a control character (U+0000 to U+001F, U+007F to U+009F). The
// routes answer 400 for any other; claim() and store() refuse it with std::invalid_argument.
bool validKey(std::string_view key);

// The fingerprint of a request: SHA-256 of its verb, path and body, as 64 lower-case hex digits.
// Each part is framed with its length, so that no two different requests give the same input
// to the digest ("POST", "/a", "b" and "POST", "/ab", "" differ).
std::string fingerprint(std::string_view verb, std::string_view path, std::string_view body);

class IdempotencyKeys {
 public:
  // Unix seconds, now.
  using Clock = std::function<std::int64_t()>;

  // Keys are kept for `lifetime` after their claim (0: expired at once, as soon as the
  // transaction that claimed them ends); `clock` tells now (the system clock when empty). A
  // negative lifetime is std::invalid_argument.
  explicit IdempotencyKeys(std::chrono::seconds lifetime = std::chrono::hours(24),
                           Clock clock = {});

  // Claims `key` for this request inside the caller's transaction on `connection`
  // (Connection::BeginTrans called already). Answers:
  //   - the stored answer, when the key was claimed before with the same fingerprint, its
  //     answer stored and committed, and it has not expired: the caller takes its transaction
  //     back and sends that answer;
  //   - nullopt when the key is now this request's: a row claimed in the caller's transaction,
  //     whose answer store() keeps. So it is too for a key whose row expired (the row is
  //     replaced), and for one claimed before with the same fingerprint whose claim was committed
  //     without an answer (the request takes it over).
  // Throws KeyReused when the key is kept with another fingerprint.
  //
  // Concurrent requests with one key: on PostgreSQL the second one's INSERT ... ON CONFLICT
  // waits for the first one's transaction to end (and BeginTrans already waits for the write
  // lock every writing transaction takes), then sees its committed answer, or claims the key
  // when the first was taken back. On SQLite the caller's transaction holds the write lock.
  //
  // On a database built before IDEMPOTENCY_KEY existed, the table and its index are created in
  // the caller's transaction (CREATE TABLE IF NOT EXISTS); once a connection string's database
  // is seen to have the table, this object no longer looks for it there.
  std::optional<StoredAnswer> claim(Connection& connection, std::string_view key,
                                    std::string_view fingerprint);

  // Stores the answer of `key`, claimed in the same transaction. A key that holds no row is
  // std::logic_error; a status outside 100 to 599, a content type longer than 100 characters
  // or a location longer than 1000, std::invalid_argument.
  void store(Connection& connection, std::string_view key, const StoredAnswer& answer);
  // Gives up the claim of `key` in the same transaction, which then commits the call's other
  // work (the log rows of a technical failure) without an answer kept: a request sent again
  // with the key runs again.
  void release(Connection& connection, std::string_view key);

  // Deletes expired keys, at most `atMost` of them, the longest expired first, so that no
  // request pays for a backlog; answers how many went. Runs in the connection's transaction
  // when it has one (on PostgreSQL it passes over rows another transaction holds).
  std::size_t purge(Connection& connection, std::size_t atMost = 100);

  std::chrono::seconds lifetime() const { return lifetime_; }

 private:
  enum class Engine { Embedded, Postgres };
  Engine ensureTable(Connection& connection);

  const std::chrono::seconds lifetime_;
  const Clock clock_;
  std::mutex mutex_;
  std::set<std::string, std::less<>> present_;  // connection strings seen with the table
};

}  // namespace nfpa::host
