#include "drivers/sqlite/sqlite_driver.h"

#include <fmt/format.h>
#include <sqlite3.h>
#include <utf8.h>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include <unistd.h>

#include "drivers/procedure_call.h"
#include "drivers/sqlite/writer_queue.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace nfpa::drivers::sqlite {

namespace {

std::string isoText(const DateTime& d) {
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", d.year, d.month, d.day, d.hour,
                     d.minute, d.second);
}

// ---- SQL functions of the server dialects ---------------------------------------------------

void getDate(sqlite3_context* ctx, int, sqlite3_value**) {
  std::string now = isoText(clock::now());
  sqlite3_result_text(ctx, now.c_str(), static_cast<int>(now.size()), SQLITE_TRANSIENT);
}

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// TO_DATE(text, format) with the Oracle format elements the system uses: YYYY, MM, DD, HH24,
// HH, MI, SS (any case); other characters of the format must match the text as they stand.
// The date must exist (no 30 February); a null text or format gives null.
void toDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  std::string_view value(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                         sqlite3_value_bytes(argv[0]));
  std::string format = text::toUpper(std::string_view(
      reinterpret_cast<const char*>(sqlite3_value_text(argv[1])), sqlite3_value_bytes(argv[1])));
  DateTime d{0, 1, 1, 0, 0, 0};
  std::size_t vi = 0, fi = 0;
  auto digits = [&](std::size_t n, int& out) {
    if (vi + n > value.size()) return false;
    out = 0;
    for (std::size_t k = 0; k < n; ++k) {
      char c = value[vi + k];
      if (c < '0' || c > '9') return false;
      out = out * 10 + (c - '0');
    }
    vi += n;
    return true;
  };
  bool ok = true;
  while (ok && fi < format.size()) {
    std::string_view rest = std::string_view(format).substr(fi);
    if (rest.starts_with("YYYY"))
      ok = digits(4, d.year), fi += 4;
    else if (rest.starts_with("HH24"))
      ok = digits(2, d.hour), fi += 4;
    else if (rest.starts_with("HH"))
      ok = digits(2, d.hour), fi += 2;
    else if (rest.starts_with("MM"))
      ok = digits(2, d.month), fi += 2;
    else if (rest.starts_with("MI"))
      ok = digits(2, d.minute), fi += 2;
    else if (rest.starts_with("DD"))
      ok = digits(2, d.day), fi += 2;
    else if (rest.starts_with("SS"))
      ok = digits(2, d.second), fi += 2;
    else
      ok = vi < value.size() && value[vi] == format[fi], ++vi, ++fi;
  }
  ok = ok && vi == value.size() && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
       d.day <= daysInMonth(d.year, d.month) && d.hour < 24 && d.minute < 60 && d.second < 60;
  if (!ok) {
    sqlite3_result_error(ctx, "TO_DATE: the text does not match the format", -1);
    return;
  }
  std::string out = isoText(d);
  sqlite3_result_text(ctx, out.c_str(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

// ---- Values --------------------------------------------------------------------------------

// Whether a text is plain ASCII, eight bytes at a time: every text of every row passes here.
bool isAscii(std::string_view s) {
  std::uint64_t bits = 0;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    bits |= word;
  }
  for (; i < s.size(); ++i) bits |= static_cast<unsigned char>(s[i]);
  return (bits & 0x8080808080808080ull) == 0;
}

// Appends the value of column i of the current row, made in its place in the row. The column is
// read through its sqlite3_value: one call into SQLite per value instead of three, each of which
// would look the column up again. SQLite's rule that such an "unprotected" value be only passed
// on concerns the handle's mutex, which a session's handle does not have (see open()).
void appendColumn(std::vector<Variant>& row, sqlite3_stmt* st, int i) {
  sqlite3_value* value = sqlite3_column_value(st, i);
  switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER: {
      sqlite3_int64 v = sqlite3_value_int64(value);
      if (v >= INT32_MIN && v <= INT32_MAX)
        row.emplace_back(static_cast<int>(v));
      else
        row.emplace_back(static_cast<double>(v));
      return;
    }
    case SQLITE_FLOAT:
      row.emplace_back(sqlite3_value_double(value));
      return;
    case SQLITE_NULL:
      row.push_back(Variant::null());
      return;
    default: {
      const char* p = reinterpret_cast<const char*>(sqlite3_value_text(value));
      std::string_view s(p ? p : "", sqlite3_value_bytes(value));
      // Texts leave the driver as valid UTF-8; plain ASCII, the common case, needs no check.
      // Checked where SQLite holds the text, so that the Variant's copy is the only one.
      if (!isAscii(s) && !utf8::is_valid(s.begin(), s.end()))
        row.emplace_back(utf8::replace_invalid(std::string(s)));
      else
        row.emplace_back(s);
      return;
    }
  }
}

void bindValue(sqlite3_stmt* st, int i, const Variant& v) {
  switch (v.type()) {
    case VarType::Empty:
    case VarType::Null:
      sqlite3_bind_null(st, i);
      return;
    case VarType::Int16:
      sqlite3_bind_int64(st, i, v.int16());
      return;
    case VarType::Int32:
      sqlite3_bind_int64(st, i, v.int32());
      return;
    case VarType::Double:
      sqlite3_bind_double(st, i, v.dbl());
      return;
    case VarType::Bool:
      sqlite3_bind_int64(st, i, v.boolean() ? 1 : 0);
      return;
    case VarType::Date: {
      std::string s = isoText(v.date());
      sqlite3_bind_text(st, i, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      return;
    }
    default: {
      std::string s = toText(v);  // text, or an object's default value; arrays are an error
      sqlite3_bind_text(st, i, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      return;
    }
  }
}

// ---- Session -------------------------------------------------------------------------------

// Prepared statements of one command or procedure body, kept for reuse. Statements are
// prepared one at a time as the run reaches them: a script may create a table that its next
// statement uses, and that statement cannot be prepared before the table exists.
struct Prepared {
  const std::string* sql = nullptr;  // the cache key
  std::size_t tail = 0;              // where the next statement to prepare starts
  bool complete = false;
  std::vector<sqlite3_stmt*> statements;
  // The column names of each statement, which every answer carries, as SQLite gave them when
  // the statement was last prepared (its count of automatic re-preparations then).
  struct Columns {
    int prepared = -1;
    std::vector<std::string> names;
  };
  std::vector<Columns> columns;
};

// Procedure names are looked up as SQLite's NOCASE collation compares them: ASCII letters
// without regard to case, every other byte as it stands.
char foldCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
struct NoCaseHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const {
    std::size_t h = 14695981039346656037ull;  // FNV-1a
    for (char c : s) h = (h ^ static_cast<unsigned char>(foldCase(c))) * 1099511628211ull;
    return h;
  }
};
struct NoCaseEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (foldCase(a[i]) != foldCase(b[i])) return false;
    return true;
  }
};

// A placeholder of a body that names no parameter of the procedure.
constexpr int kUnnamed = -1;  // "?"
constexpr int kUnknown = -2;  // a name that PARAMETERS does not list

// A stored procedure as its row in STORED_PROCEDURES defines it.
struct Definition {
  std::vector<std::string> parameters;  // upper-cased, in call order
  Prepared* body = nullptr;             // in the session's statement cache
  // For each statement of the body reached so far, the parameter bound to each placeholder
  // (an index into `parameters`, or kUnnamed or kUnknown); worked out once, not at every call.
  std::vector<std::vector<int>> slots;
};

// The value of each parameter of a definition, in its order.
using Values = std::vector<const Variant*>;

// ---- Named in-memory databases ---------------------------------------------------------------
//
// A named in-memory database is a database file on a memory file system (/dev/shm, or the
// temporary folder where there is none), private to this process and removed when its last
// connection closes. As a file it works as every database file does: write-ahead log, readers
// beside the one writer. (SQLite's own shared memory database, the memdb file system, lets no
// connection read while another holds the write lock, which a call holds from start to end
// while one of its checks reads on a connection of its own.)

std::mutex memoryMutex;
std::unordered_map<std::string, int> memoryUsers;  // connections open per name

std::filesystem::path memoryPath(const std::string& name) {
  static const std::filesystem::path folder = [] {
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0)
      return std::filesystem::path("/dev/shm");
    return std::filesystem::temp_directory_path();
  }();
  return folder / fmt::format("nfpa-memory-{}-{}.db", ::getpid(), name);
}

void removeMemoryFiles(const std::filesystem::path& path) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    std::filesystem::remove(path.string() + suffix, ec);
}

// The file of a named database for one more connection: a new, empty one for the first.
std::string acquireMemoryDatabase(const std::string& name) {
  std::lock_guard lock(memoryMutex);
  const std::filesystem::path path = memoryPath(name);
  if (memoryUsers[name]++ == 0) removeMemoryFiles(path);
  return path.string();
}

void releaseMemoryDatabase(const std::string& name) {
  std::lock_guard lock(memoryMutex);
  auto it = memoryUsers.find(name);
  if (it == memoryUsers.end()) return;
  if (--it->second == 0) {
    removeMemoryFiles(memoryPath(name));
    memoryUsers.erase(it);
  }
}

class SqliteSession final : public Session {
 public:
  SqliteSession(sqlite3* db, std::string memoryName, std::shared_ptr<WriterQueue> writers,
                std::chrono::milliseconds busyTimeout)
      : db_(db),
        memoryName_(std::move(memoryName)),
        writers_(std::move(writers)),
        busyTimeout_(busyTimeout) {
    sqlite3_update_hook(
        db_,
        [](void* self, int, const char*, const char* table, sqlite3_int64) {
          if (sqlite3_stricmp(table, "STORED_PROCEDURES") == 0)
            static_cast<SqliteSession*>(self)->proceduresWritten_ = true;
        },
        this);
  }
  ~SqliteSession() override {
    clearCache();
    for (sqlite3_stmt* s : {dataVersion_, lookup_, savepoint_, release_, begin_, commit_,
                            beginWrite_, beginRead_, unitSavepoint_, unitRelease_})
      sqlite3_finalize(s);
    sqlite3_close_v2(db_);
    if (!memoryName_.empty()) releaseMemoryDatabase(memoryName_);
  }

  Answer doExecute(std::string_view commandText) override {
    refuseNul(commandText);
    requireUnitTransaction();
    trimCache();
    // The call and its values go into members whose room every call reuses: two allocations
    // fewer per call on the read path.
    if (parseProcedureCall(commandText, call_)) {
      Definition& def = definition(call_.name);
      if (def.parameters.size() != call_.arguments.size())
        throwDatabaseError(fmt::format("Procedure {} expects {} argument(s), {} given", call_.name,
                                       def.parameters.size(), call_.arguments.size()));
      values_.clear();
      for (const Variant& a : call_.arguments) values_.push_back(&a);
      return runProcedure(call_.name, def, values_);
    }
    return run(prepared(std::string(commandText)), nullptr, nullptr, {});
  }

  std::string dbmsName() const override { return "SQLite"; }

  // ---- Transactions of a unit of work --------------------------------------------------------

  bool inTransaction() override { return !sqlite3_get_autocommit(db_); }

  // BEGIN IMMEDIATE takes the write lock at once, waiting for it up to the busy timeout; a
  // deferred BEGIN reads one snapshot from its first read on.
  // A writer of this process first waits for its turn among the others (writer_queue.h).
  void begin(Access access) override {
    if (access == Access::Write) {
      WriterQueue::Turn turn = writers_ ? writers_->take(busyTimeout_) : WriterQueue::Turn();
      control(beginWrite_, "BEGIN IMMEDIATE", {});
      turn_ = std::move(turn);
    } else {
      control(beginRead_, "BEGIN", {});
    }
    transactions_ = 1;
  }

  void commit() override {
    requireUnitTransaction();
    control(commit_, "COMMIT", {});
    transactions_ = 0;
    turn_.end();
  }

  void rollback() override {
    transactions_ = 0;
    ++ownChanges_;  // a procedure written in the unit is taken back with it
    const bool open = !sqlite3_get_autocommit(db_);  // or the engine took it back already
    const int rc = open ? sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr) : SQLITE_OK;
    turn_.end();
    if (rc != SQLITE_OK) fail(nullptr, {});
  }

  void savepoint() override {
    control(unitSavepoint_, "SAVEPOINT nfpa_unit", {});
    ++transactions_;
  }

  void releaseSavepoint() override {
    requireUnitTransaction();
    control(unitRelease_, "RELEASE nfpa_unit", {});
    --transactions_;
  }

  void rollbackToSavepoint() override {
    if (transactions_ > 0) --transactions_;
    ++ownChanges_;
    if (sqlite3_get_autocommit(db_)) return;
    if (sqlite3_exec(db_, "ROLLBACK TO nfpa_unit; RELEASE nfpa_unit", nullptr, nullptr, nullptr) !=
        SQLITE_OK)
      fail(nullptr, {});
  }

  Answer doCallProcedure(std::string_view name,
                         const std::vector<TypedParameter>& parameters) override {
    for (const TypedParameter& p : parameters)
      if (p.value.isText()) refuseNul(p.value.str());
    requireUnitTransaction();
    trimCache();
    Definition& def = definition(name);
    const std::vector<std::string>& names = def.parameters;
    Values& values = values_;
    values.assign(names.size(), nullptr);
    for (const TypedParameter& p : parameters) {
      std::string key = text::toUpper(text::trim(p.name));
      if (!key.empty() && (key[0] == '@' || key[0] == ':')) key.erase(0, 1);
      bool known = false;
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] != key) continue;
        values[i] = &p.value;  // a parameter given twice: the last one counts
        known = true;
      }
      if (!known)
        throwDatabaseError(fmt::format("{} is not a parameter of procedure {}", p.name, name));
    }
    for (std::size_t i = 0; i < names.size(); ++i)
      if (!values[i])
        throwDatabaseError(fmt::format("Procedure {} expects parameter {}, which was not supplied",
                                       name, names[i]));
    return runProcedure(name, def, values);
  }

 private:
  // Some failures (a full disk, an I/O error, memory) make SQLite roll the whole transaction
  // back by itself. A unit's later commands would then each commit on their own, and its
  // commit would find nothing to commit: they fail instead, and so does the unit.
  void requireUnitTransaction() const {
    if (transactions_ > 0 && sqlite3_get_autocommit(db_))
      throwDatabaseError("The transaction of this call was rolled back by the database");
  }

  // SQLite would store a text with a NUL character whole, and then measure and compare it only
  // up to the NUL: such a text never reaches the database.
  static void refuseNul(std::string_view text) {
    if (text.find('\0') != std::string_view::npos)
      throwDatabaseError("A text sent to the database holds a NUL character");
  }

  // ---- Procedure definitions -----------------------------------------------------------------
  //
  // Definitions are read from STORED_PROCEDURES once and kept, which spares every call a query
  // of that table and a copy of the body. They hold while the database is as it was when they
  // were read, which the session learns two ways:
  //   - PRAGMA data_version (of the main database, where the procedures live) changes when
  //     another connection, of this process or of another one, commits a change; it is asked at
  //     every call, for the price of one step of a small prepared statement;
  //   - it does not change for this connection's own changes, uncommitted ones included, so the
  //     session watches those itself: a row of STORED_PROCEDURES written (the update hook), a
  //     schema statement (CREATE, DROP, ALTER), and every statement that is read-only and
  //     answers no rows, which is how ROLLBACK, and any other control statement that might
  //     take a change back, looks (ownChanges_).
  // Either drops every definition: the next calls read them again. Registrations, which write
  // to other tables with nearly every call, and reading workloads keep them for good.

  Definition& definition(std::string_view name) {
    const std::int64_t version = dataVersion();
    if (version != definitionsVersion_ || ownChanges_ != definitionsOwnChanges_ ||
        proceduresWritten_) {
      definitions_.clear();
      proceduresWritten_ = false;
      definitionsVersion_ = version;
      definitionsOwnChanges_ = ownChanges_;
    }
    if (auto it = definitions_.find(name); it != definitions_.end()) return it->second;

    sqlite3_stmt* st = ready(lookup_,
                             "SELECT PARAMETERS, BODY FROM STORED_PROCEDURES "
                             "WHERE NAME = ?1 COLLATE NOCASE");
    // Bound, not spliced: names come from outside.
    sqlite3_bind_text(st, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail(st, {});
    if (rc == SQLITE_DONE) {
      sqlite3_reset(st);
      throwDatabaseError(fmt::format("Could not find stored procedure '{}'", name));
    }
    Definition def;
    if (sqlite3_column_type(st, 0) != SQLITE_NULL)
      for (std::string_view n : text::splitList(columnText(st, 0), ','))
        def.parameters.push_back(text::toUpper(n));
    if (sqlite3_column_type(st, 1) == SQLITE_NULL) {
      sqlite3_reset(st);
      throwDatabaseError(fmt::format("Procedure {} has no body", name));
    }
    def.body = &prepared(std::string(columnText(st, 1)));
    sqlite3_reset(st);
    if (definitions_.size() >= kCacheLimit) definitions_.clear();
    return definitions_.emplace(std::string(name), std::move(def)).first->second;
  }

  // PRAGMA data_version of the main database.
  std::int64_t dataVersion() {
    sqlite3_stmt* st = ready(dataVersion_, "PRAGMA data_version");
    if (sqlite3_step(st) != SQLITE_ROW) fail(st, {});
    std::int64_t version = sqlite3_column_int64(st, 0);
    sqlite3_reset(st);
    return version;
  }

  // A statement the session itself runs, prepared at its first use.
  sqlite3_stmt* ready(sqlite3_stmt*& st, const char* sql) {
    if (!st &&
        sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
      fail(nullptr, {});
    return st;
  }

  static std::string_view columnText(sqlite3_stmt* st, int i) {
    const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return {p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, i))};
  }

  // Runs the statement the session itself uses for a savepoint.
  void control(sqlite3_stmt*& st, const char* sql, std::string_view procedure) {
    ready(st, sql);
    if (sqlite3_step(st) != SQLITE_DONE) fail(st, procedure);
    sqlite3_reset(st);
  }

  Answer runProcedure(std::string_view name, Definition& def, const Values& values) {
    Prepared& body = *def.body;
    // One savepoint around a body of several statements: a procedure that fails half-way
    // leaves nothing behind. A single statement is atomic by itself. (Only the first
    // statement is prepared here: a later one may use a table that an earlier one creates.)
    if (singleStatement(body, name)) return run(body, &def, &values, name);
    // Outside a transaction of the caller's, the body runs in a transaction of its own that
    // takes the write lock first (BEGIN IMMEDIATE), waiting for it as any statement waits. A
    // body that began by reading and then wanted to write would instead be refused at once
    // whenever another connection wrote in between. Inside the caller's transaction a
    // savepoint does the same work.
    if (sqlite3_get_autocommit(db_)) {
      control(begin_, "BEGIN IMMEDIATE", name);
      try {
        Answer answer = run(body, &def, &values, name);
        control(commit_, "COMMIT", name);
        return answer;
      } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
      }
    }
    control(savepoint_, "SAVEPOINT nfpa_procedure", name);
    try {
      Answer answer = run(body, &def, &values, name);
      control(release_, "RELEASE nfpa_procedure", name);
      return answer;
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK TO nfpa_procedure; RELEASE nfpa_procedure", nullptr, nullptr,
                   nullptr);
      throw;
    }
  }

  // ---- Statements ----------------------------------------------------------------------------

  // Statements of a text, prepared once per session. The cache is bounded: commands that
  // carry their values as literals (the log insert) would otherwise grow it forever. It is
  // trimmed only between commands, so references handed out during one command stay valid.
  Prepared& prepared(const std::string& sql) {
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
      it = cache_.emplace(sql, Prepared{}).first;
      it->second.sql = &it->first;
    }
    return it->second;
  }

  // Whether the text holds one statement and nothing after it but blanks.
  bool singleStatement(Prepared& p, std::string_view procedure) {
    if (!statementAt(p, 0, procedure)) return false;
    if (p.statements.size() > 1) return false;
    for (std::size_t i = p.tail; i < p.sql->size(); ++i) {
      char c = (*p.sql)[i];
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    }
    return true;
  }

  // The statement at `index`, preparing it now if the run reaches it for the first time;
  // nullptr past the last statement.
  sqlite3_stmt* statementAt(Prepared& p, std::size_t index, std::string_view procedure) {
    while (index >= p.statements.size() && !p.complete) {
      const char* begin = p.sql->c_str();
      const char* from = begin + p.tail;
      const char* end = begin + p.sql->size();
      sqlite3_stmt* st = nullptr;
      const char* next = nullptr;
      int rc = sqlite3_prepare_v3(db_, from, static_cast<int>(end - from),
                                  SQLITE_PREPARE_PERSISTENT, &st, &next);
      if (rc != SQLITE_OK) fail(nullptr, procedure);
      p.tail = static_cast<std::size_t>(next - begin);
      if (st) p.statements.push_back(st);
      if (next >= end || next == from) p.complete = true;
    }
    return index < p.statements.size() ? p.statements[index] : nullptr;
  }

  void trimCache() {
    if (cache_.size() >= kCacheLimit) clearCache();
  }

  // Definitions point into the statement cache: they go with it.
  void clearCache() {
    definitions_.clear();
    for (auto& [sql, p] : cache_)
      for (sqlite3_stmt* s : p.statements) sqlite3_finalize(s);
    cache_.clear();
  }

  // The parameter of `def` bound to each placeholder of the body's statement `index`.
  static const std::vector<int>& slotsOf(Definition& def, std::size_t index, sqlite3_stmt* st) {
    if (index >= def.slots.size()) def.slots.resize(index + 1);
    std::vector<int>& slots = def.slots[index];
    const int count = sqlite3_bind_parameter_count(st);
    if (slots.size() == static_cast<std::size_t>(count)) return slots;
    slots.assign(count, kUnknown);
    for (int i = 1; i <= count; ++i) {
      const char* raw = sqlite3_bind_parameter_name(st, i);
      if (!raw) {
        slots[i - 1] = kUnnamed;
        continue;
      }
      std::string key = text::toUpper(raw + 1);  // drop the ":", "@" or "$"
      for (std::size_t n = 0; n < def.parameters.size(); ++n)
        if (def.parameters[n] == key) slots[i - 1] = static_cast<int>(n);  // the last one counts
    }
    return slots;
  }

  void bindAll(sqlite3_stmt* st, std::size_t index, Definition* def, const Values* values,
               std::string_view procedure) {
    const int count = sqlite3_bind_parameter_count(st);
    if (count == 0) return;
    if (!def) throwDatabaseError("Plain SQL commands take no parameters; send values as literals");
    const std::vector<int>& slots = slotsOf(*def, index, st);
    for (int i = 1; i <= count; ++i) {
      const int slot = slots[i - 1];
      if (slot == kUnnamed)
        throwDatabaseError(fmt::format(
            "Procedure {} uses a parameter without a name; name it as in its PARAMETERS",
            procedure));
      if (slot == kUnknown)
        throwDatabaseError(fmt::format("Procedure {} uses {}, which is not one of its parameters",
                                       procedure, sqlite3_bind_parameter_name(st, i)));
      const Variant& value = *(*values)[slot];
      // run() has just cleared every binding to null: a null argument needs no call.
      if (value.isNull() || value.isEmpty()) continue;
      bindValue(st, i, value);
    }
  }

  // A statement that may change the schema: CREATE, DROP or ALTER.
  static bool changesSchema(sqlite3_stmt* st) {
    std::string_view sql = text::trimLeft(sqlite3_sql(st));
    const std::string_view word =
        sql.substr(0, std::min(sql.find_first_of(" \t\r\n("), sql.size()));
    return text::equalsIgnoreCase(word, "CREATE") || text::equalsIgnoreCase(word, "DROP") ||
           text::equalsIgnoreCase(word, "ALTER");
  }

  // The engine's message for the last failure, naming the procedure whose body failed.
  [[noreturn]] void fail(sqlite3_stmt* st, std::string_view procedure) {
    std::string message = sqlite3_errmsg(db_);
    if (st) sqlite3_reset(st);
    if (!procedure.empty()) message += fmt::format(" (procedure {})", procedure);
    throwDatabaseError(message);
  }

  // The column names of the statement at `index`, read from SQLite again only when the statement
  // has been prepared again since (a schema change may have changed them).
  static const std::vector<std::string>& columnNames(Prepared& p, std::size_t index,
                                                     sqlite3_stmt* st) {
    if (index >= p.columns.size()) p.columns.resize(index + 1);
    Prepared::Columns& c = p.columns[index];
    const int prepared = sqlite3_stmt_status(st, SQLITE_STMTSTATUS_REPREPARE, 0);
    const int count = sqlite3_column_count(st);
    if (c.prepared != prepared || c.names.size() != static_cast<std::size_t>(count)) {
      c.names.clear();
      c.names.reserve(count);
      for (int i = 0; i < count; ++i) c.names.emplace_back(sqlite3_column_name(st, i));
      c.prepared = prepared;
    }
    return c.names;
  }

  // Runs the statements in order, the body of `def` (named `procedure`, for messages) with
  // `values`, or a plain command when `def` is null. The first statement with result columns
  // gives the answer.
  Answer run(Prepared& p, Definition* def, const Values* values, std::string_view procedure) {
    Answer answer;
    for (std::size_t index = 0;; ++index) {
      sqlite3_stmt* st = statementAt(p, index, procedure);
      if (!st) break;
      sqlite3_reset(st);
      sqlite3_clear_bindings(st);
      bindAll(st, index, def, values, procedure);
      // Counted before the step, which may fail half-way through its changes.
      if (sqlite3_stmt_readonly(st) ? sqlite3_column_count(st) == 0 : changesSchema(st))
        ++ownChanges_;
      int rc = sqlite3_step(st);
      if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail(st, procedure);
      // Columns are read after the first step: a cached statement whose tables changed is
      // prepared again by that step, and only then shows its new columns.
      int columns = sqlite3_column_count(st);
      bool keep = columns > 0 && !answer;
      if (keep) {
        answer.emplace();
        answer->columns = columnNames(p, index, st);
      }
      for (; rc == SQLITE_ROW; rc = sqlite3_step(st)) {
        if (!keep) continue;
        if (answer->rows.empty()) answer->rows.reserve(4);  // most answers have a row or a few
        std::vector<Variant> row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) appendColumn(row, st, c);
        answer->rows.push_back(std::move(row));
      }
      if (rc != SQLITE_DONE) fail(st, procedure);
      sqlite3_reset(st);
    }
    return answer;
  }

  static constexpr std::size_t kCacheLimit = 256;
  sqlite3* db_;
  std::unordered_map<std::string, Prepared> cache_;
  std::unordered_map<std::string, Definition, NoCaseHash, NoCaseEqual> definitions_;
  std::int64_t definitionsVersion_ = -1;  // data_version when the definitions were read
  std::uint64_t definitionsOwnChanges_ = 0;
  std::uint64_t ownChanges_ = 0;    // statements run that may have taken changes back
  bool proceduresWritten_ = false;  // a row of STORED_PROCEDURES written by this session
  ProcedureCall call_;              // the call being run, parsed from its command text
  Values values_;                   // its values, in the order of its definition's parameters
  sqlite3_stmt* dataVersion_ = nullptr;
  sqlite3_stmt* lookup_ = nullptr;
  sqlite3_stmt* savepoint_ = nullptr;
  sqlite3_stmt* release_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* beginWrite_ = nullptr;
  sqlite3_stmt* beginRead_ = nullptr;
  sqlite3_stmt* unitSavepoint_ = nullptr;
  sqlite3_stmt* unitRelease_ = nullptr;
  int transactions_ = 0;    // transactions and savepoints opened by begin() and savepoint()
  std::string memoryName_;  // the name of a named in-memory database
  std::shared_ptr<WriterQueue> writers_;  // of the database file; none for a private memory
  std::chrono::milliseconds busyTimeout_;
  WriterQueue::Turn turn_;  // held by a writing unit of work from its start to its end
};

bool isYes(const std::optional<std::string>& v) {
  if (!v) return false;
  return text::equalsIgnoreCase(*v, "yes") || text::equalsIgnoreCase(*v, "true") || *v == "1";
}

}  // namespace

std::unique_ptr<Session> open(const ConnectionString& cs) {
  auto source = cs.get("Data Source");
  if (!source || source->empty()) throwDatabaseError("SQLite connection string has no Data Source");
  std::string path = *source;
  // A session is used by one thread at a time (its caches are not guarded either), so the
  // handle's own mutex, which SQLite would otherwise take in every call down to reading one
  // column of one row, guards nothing: open without it.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  // A connection that finds the database locked by another waits for it, up to the "Busy
  // Timeout" in milliseconds (30 seconds unless the connection string says otherwise); read
  // before anything is opened, so that a bad value leaves nothing to close.
  const int busyMs =
      static_cast<int>(cs.wholeNumber("Busy Timeout", 30000, 3600000, "milliseconds"));
  const bool privateMemory = path == ":memory:";
  std::string memoryName;
  if (path.starts_with(":memory:") && path.size() > 8) {
    std::string name = path.substr(8);
    for (char c : name)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-')
        throwDatabaseError("In-memory database names use letters, digits, '_' and '-': " + name);
    path = acquireMemoryDatabase(name);
    memoryName = name;
    flags |= SQLITE_OPEN_CREATE;
  } else if (path == ":memory:" || isYes(cs.get("Create"))) {
    flags |= SQLITE_OPEN_CREATE;
  }
  if (!path.starts_with("file:") && path != ":memory:") {
    // A plain path: keep URI parsing from reading "?" or "#" in it.
    flags &= ~SQLITE_OPEN_URI;
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close_v2(db);
    if (!memoryName.empty()) releaseMemoryDatabase(memoryName);
    throwDatabaseError(fmt::format("Cannot open database \"{}\": {}", *source, message));
  }
  sqlite3_busy_timeout(db, busyMs);
  sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
  // A database file is kept in write-ahead logging, so that front ends reading never hold up
  // one registering, nor the other way round, and a commit costs one sync. The mode stays with
  // the file; a database in use in another mode keeps it until all its connections are closed.
  if (!privateMemory) sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
  // What is in memory does not outlive the machine: nothing to sync.
  if (!memoryName.empty()) sqlite3_exec(db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
  sqlite3_create_function(db, "GETDATE", 0, SQLITE_UTF8, nullptr, getDate, nullptr, nullptr);
  sqlite3_create_function(db, "TO_DATE", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, toDate,
                          nullptr, nullptr);
  std::shared_ptr<WriterQueue> writers = privateMemory ? nullptr : writerQueueFor(path);
  return std::make_unique<SqliteSession>(db, std::move(memoryName), std::move(writers),
                                         std::chrono::milliseconds(busyMs));
}

Engine engine() {
  return {"SQLite", open};
}

}  // namespace nfpa::drivers::sqlite
