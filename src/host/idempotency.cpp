#include "host/idempotency.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <array>
#include <iterator>
#include <memory>
#include <optional>

#include "ado/ado.h"
#include "db/literals.h"
#include "platform/text.h"
#include "platform/variant.h"

namespace nfpa::host {

namespace {

// The table as refdb/schema.sql makes it, for a database built before it was there. The server's
// form is the schema's as refdb rewrites it for PostgreSQL (VARCHAR(n) becomes TEXT).
constexpr std::string_view kEmbeddedTable =
    "CREATE TABLE IF NOT EXISTS IDEMPOTENCY_KEY (KEY_TEXT VARCHAR(255) PRIMARY KEY, "
    "FINGERPRINT VARCHAR(64) NOT NULL, STATUS INTEGER NOT NULL, CONTENT_TYPE VARCHAR(100), "
    "LOCATION VARCHAR(1000), BODY TEXT, CREATED_AT BIGINT NOT NULL, EXPIRES_AT BIGINT NOT NULL)";
constexpr std::string_view kServerTable =
    "CREATE TABLE IF NOT EXISTS IDEMPOTENCY_KEY (KEY_TEXT TEXT PRIMARY KEY, "
    "FINGERPRINT TEXT NOT NULL, STATUS INTEGER NOT NULL, CONTENT_TYPE TEXT, "
    "LOCATION TEXT, BODY TEXT, CREATED_AT BIGINT NOT NULL, EXPIRES_AT BIGINT NOT NULL)";
constexpr std::string_view kIndex =
    "CREATE INDEX IF NOT EXISTS IX_IDEMPOTENCY_KEY_EXPIRES ON IDEMPOTENCY_KEY (EXPIRES_AT)";

constexpr std::size_t kMaxContentType = 100;
constexpr std::size_t kMaxLocation = 1000;

// The code points of a UTF-8 text, one by one; false at the end, or at a byte sequence that is
// not UTF-8 (then `invalid` is set): a truncated or overlong sequence, a surrogate, or a value
// past U+10FFFF.
class CodePoints {
 public:
  explicit CodePoints(std::string_view s) : s_(s) {}
  bool next(char32_t& c) {
    if (at_ >= s_.size()) return false;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s_[i]); };
    const unsigned char lead = byte(at_);
    std::size_t count;
    char32_t least;
    if (lead < 0x80) {
      c = lead;
      ++at_;
      return true;
    } else if ((lead & 0xE0) == 0xC0) {
      count = 1, least = 0x80, c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      count = 2, least = 0x800, c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      count = 3, least = 0x10000, c = lead & 0x07;
    } else {
      return fail();
    }
    if (s_.size() - at_ <= count) return fail();
    for (std::size_t i = 1; i <= count; ++i) {
      if ((byte(at_ + i) & 0xC0) != 0x80) return fail();
      c = (c << 6) | (byte(at_ + i) & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return fail();
    at_ += count + 1;
    return true;
  }
  bool invalid() const { return invalid_; }

 private:
  bool fail() {
    invalid_ = true;
    return false;
  }
  std::string_view s_;
  std::size_t at_ = 0;
  bool invalid_ = false;
};

// The number of characters of a text that may travel as a literal (valid UTF-8, no NUL), or
// nullopt.
std::optional<std::size_t> travellingLength(std::string_view s) {
  CodePoints points(s);
  std::size_t n = 0;
  for (char32_t c; points.next(c); ++n)
    if (c == 0) return std::nullopt;
  if (points.invalid()) return std::nullopt;
  return n;
}

std::size_t requireTravelling(std::string_view s, std::string_view what) {
  const std::optional<std::size_t> n = travellingLength(s);
  if (!n)
    throw std::invalid_argument(
        fmt::format("An idempotency key's {} is not UTF-8 text without NUL characters", what));
  return *n;
}

void requireKey(std::string_view key) {
  if (!validKey(key))
    throw std::invalid_argument(fmt::format(
        "An idempotency key is 1 to {} characters of UTF-8 text without control characters",
        kMaxKeyLength));
}

// `value` as a text literal: 'value' with apostrophes doubled, null when empty.
std::string literal(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  appendTextLiteral(out, Variant(std::string(value)));
  return out;
}

// A text column's value: the empty text for null.
std::string textOf(const Variant& v) {
  return v.isNull() || v.isEmpty() ? std::string() : toText(v);
}

// Rows of an answer (none when the command answered no result set).
std::size_t rowCount(const drivers::Answer& answer) {
  return answer ? answer->rows.size() : 0;
}

std::int64_t systemNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

bool validKey(std::string_view key) {
  if (key.empty()) return false;
  CodePoints points(key);
  std::size_t n = 0;
  for (char32_t c; points.next(c);) {
    if (++n > kMaxKeyLength || c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
  }
  return !points.invalid();
}

std::string fingerprint(std::string_view verb, std::string_view path, std::string_view body) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  &EVP_MD_CTX_free);
  const auto add = [&](std::string_view part) {
    return EVP_DigestUpdate(context.get(), part.data(), part.size()) == 1;
  };
  const std::string framing = fmt::format("{}:{}:", verb.size(), path.size());
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 || !add(framing) ||
      !add(verb) || !add(path) || !add(body) ||
      EVP_DigestFinal_ex(context.get(), digest.data(), &size) != 1 || size != 32)
    throw std::runtime_error("SHA-256 is not available from OpenSSL");
  std::string hex;
  hex.reserve(2 * size);
  for (unsigned int i = 0; i < size; ++i)
    fmt::format_to(std::back_inserter(hex), "{:02x}", digest[i]);
  return hex;
}

IdempotencyKeys::IdempotencyKeys(std::chrono::seconds lifetime, Clock clock)
    : lifetime_(lifetime), clock_(clock ? std::move(clock) : Clock(systemNow)) {
  if (lifetime.count() < 0)
    throw std::invalid_argument("An idempotency key's lifetime cannot be negative");
}

IdempotencyKeys::Engine IdempotencyKeys::ensureTable(Connection& connection) {
  const std::string dbms = text::toUpper(connection.session().dbmsName());
  Engine engine;
  if (dbms == "SQLITE")
    engine = Engine::Embedded;
  else if (dbms == "POSTGRESQL")
    engine = Engine::Postgres;
  else
    throw std::runtime_error(
        fmt::format("Idempotency keys are kept on SQLite and PostgreSQL, not on {}", dbms));
  {
    const std::lock_guard lock(mutex_);
    if (present_.contains(connection.ConnectionString)) return engine;
  }
  // Seen here, the table is committed (or this transaction made it, which the check does not
  // take for present: a transaction taken back takes the table with it).
  const drivers::Answer seen = connection.execute(
      engine == Engine::Embedded
          ? "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'IDEMPOTENCY_KEY' "
            "COLLATE NOCASE"
          : "SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname = current_schema() AND "
            "tablename = 'idempotency_key'");
  if (rowCount(seen) > 0) {
    const std::lock_guard lock(mutex_);
    present_.insert(connection.ConnectionString);
    return engine;
  }
  connection.execute(engine == Engine::Embedded ? kEmbeddedTable : kServerTable);
  connection.execute(kIndex);
  return engine;
}

std::optional<StoredAnswer> IdempotencyKeys::claim(Connection& connection, std::string_view key,
                                                   std::string_view fingerprint) {
  requireKey(key);
  requireTravelling(fingerprint, "fingerprint");
  ensureTable(connection);
  const std::int64_t now = clock_();
  const std::string keyText = literal(key);
  // One statement claims a free key and replaces an expired row; a kept row answers nothing and
  // is left as it stands (on PostgreSQL locked to the end of this transaction, which a purge
  // elsewhere then passes over).
  const drivers::Answer claimed = connection.execute(fmt::format(
      "INSERT INTO IDEMPOTENCY_KEY (KEY_TEXT, FINGERPRINT, STATUS, CREATED_AT, EXPIRES_AT) "
      "VALUES ({0}, {1}, 0, {2}, {3}) ON CONFLICT (KEY_TEXT) DO UPDATE SET "
      "FINGERPRINT = excluded.FINGERPRINT, STATUS = 0, CONTENT_TYPE = NULL, LOCATION = NULL, "
      "BODY = NULL, CREATED_AT = excluded.CREATED_AT, EXPIRES_AT = excluded.EXPIRES_AT "
      "WHERE IDEMPOTENCY_KEY.EXPIRES_AT <= {2} RETURNING KEY_TEXT",
      keyText, literal(fingerprint), now, now + lifetime_.count()));
  if (rowCount(claimed) > 0) return std::nullopt;

  const drivers::Answer kept = connection.execute(
      "SELECT FINGERPRINT, STATUS, CONTENT_TYPE, LOCATION, BODY FROM IDEMPOTENCY_KEY "
      "WHERE KEY_TEXT = " +
      keyText);
  if (rowCount(kept) != 1) throw std::runtime_error("An idempotency key neither claimed nor kept");
  const auto row = kept->rows[0];
  if (textOf(row[0]) != fingerprint)
    throw KeyReused("This idempotency key was used with another request");
  const int status = toInt32(row[1]);
  if (status == 0) return std::nullopt;  // committed without an answer: this request's now
  return StoredAnswer{status, textOf(row[2]), textOf(row[3]), textOf(row[4])};
}

void IdempotencyKeys::store(Connection& connection, std::string_view key,
                            const StoredAnswer& answer) {
  requireKey(key);
  if (answer.status < 100 || answer.status > 599)
    throw std::invalid_argument(
        fmt::format("An answer's status is from 100 to 599, not {}", answer.status));
  if (requireTravelling(answer.contentType, "content type") > kMaxContentType)
    throw std::invalid_argument(
        fmt::format("An answer's content type is at most {} characters", kMaxContentType));
  if (requireTravelling(answer.location, "location") > kMaxLocation)
    throw std::invalid_argument(
        fmt::format("An answer's location is at most {} characters", kMaxLocation));
  requireTravelling(answer.body, "body");
  ensureTable(connection);
  const drivers::Answer stored = connection.execute(fmt::format(
      "UPDATE IDEMPOTENCY_KEY SET STATUS = {}, CONTENT_TYPE = {}, LOCATION = {}, BODY = {} "
      "WHERE KEY_TEXT = {} RETURNING KEY_TEXT",
      answer.status, literal(answer.contentType), literal(answer.location), literal(answer.body),
      literal(key)));
  if (rowCount(stored) != 1)
    throw std::logic_error("An answer stored for an idempotency key that was not claimed");
}

void IdempotencyKeys::release(Connection& connection, std::string_view key) {
  requireKey(key);
  ensureTable(connection);
  connection.execute(fmt::format("DELETE FROM IDEMPOTENCY_KEY WHERE KEY_TEXT = {}", literal(key)));
}

std::size_t IdempotencyKeys::purge(Connection& connection, std::size_t atMost) {
  if (atMost == 0) return 0;
  const Engine engine = ensureTable(connection);
  const drivers::Answer gone = connection.execute(fmt::format(
      "DELETE FROM IDEMPOTENCY_KEY WHERE KEY_TEXT IN (SELECT KEY_TEXT FROM IDEMPOTENCY_KEY "
      "WHERE EXPIRES_AT <= {} ORDER BY EXPIRES_AT LIMIT {}{}) RETURNING KEY_TEXT",
      clock_(), atMost, engine == Engine::Postgres ? " FOR UPDATE SKIP LOCKED" : ""));
  return rowCount(gone);
}

}  // namespace nfpa::host
