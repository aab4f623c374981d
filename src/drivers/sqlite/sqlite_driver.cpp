#include "drivers/sqlite/sqlite_driver.h"

#include <fmt/format.h>
#include <sqlite3.h>
#include <utf8.h>
#include <cctype>
#include <unordered_map>

#include "drivers/sqlite/procedure_call.h"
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

Variant columnValue(sqlite3_stmt* st, int i) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: {
      sqlite3_int64 v = sqlite3_column_int64(st, i);
      if (v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<int>(v));
      return Variant(static_cast<double>(v));
    }
    case SQLITE_FLOAT:
      return Variant(sqlite3_column_double(st, i));
    case SQLITE_NULL:
      return Variant::null();
    default: {
      const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      std::string s(p ? p : "", sqlite3_column_bytes(st, i));
      // Texts leave the driver as valid UTF-8; plain ASCII, the common case, needs no check.
      bool ascii = true;
      for (unsigned char c : s) ascii = ascii && c < 0x80;
      if (!ascii && !utf8::is_valid(s.begin(), s.end())) s = utf8::replace_invalid(s);
      return Variant(std::move(s));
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

std::string literalForTrace(const Variant& v) {
  switch (v.type()) {
    case VarType::Empty:
    case VarType::Null:
      return "null";
    case VarType::Text:
      return text::quoted(v.str());
    case VarType::Double:
      return text::formatNumber(v.dbl(), '.');
    default:
      return toText(v);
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
};

// Names (upper-cased) bound to values.
using Bindings = std::vector<std::pair<std::string, const Variant*>>;

class SqliteSession final : public Session {
 public:
  explicit SqliteSession(sqlite3* db) : db_(db) {}
  ~SqliteSession() override {
    clearCache();
    sqlite3_close_v2(db_);
  }

  Answer execute(std::string_view commandText) override {
    record(commandText);
    trimCache();
    if (auto call = parseProcedureCall(commandText)) {
      return runProcedure(call->name, [&](const std::vector<std::string>& names) {
        if (names.size() != call->arguments.size())
          throwDatabaseError(fmt::format("Procedure {} expects {} argument(s), {} given",
                                         call->name, names.size(), call->arguments.size()));
        Bindings b;
        for (std::size_t i = 0; i < names.size(); ++i)
          b.emplace_back(names[i], &call->arguments[i]);
        return b;
      });
    }
    return run(prepared(std::string(commandText)), nullptr, {});
  }

  Answer callProcedure(std::string_view name,
                       const std::vector<TypedParameter>& parameters) override {
    std::string traced = fmt::format("{{call {}(", name);
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      if (i) traced += ", ";
      traced += parameters[i].name + "=" + literalForTrace(parameters[i].value);
    }
    record(traced + ")}");
    trimCache();
    return runProcedure(name, [&](const std::vector<std::string>& names) {
      Bindings b;
      for (const TypedParameter& p : parameters) {
        std::string key = text::toUpper(text::trim(p.name));
        if (!key.empty() && (key[0] == '@' || key[0] == ':')) key.erase(0, 1);
        bool known = false;
        for (const std::string& n : names) known = known || n == key;
        if (!known)
          throwDatabaseError(fmt::format("{} is not a parameter of procedure {}", p.name, name));
        b.emplace_back(key, &p.value);
      }
      for (const std::string& n : names) {
        bool given = false;
        for (auto& [k, v] : b) given = given || k == n;
        if (!given)
          throwDatabaseError(
              fmt::format("Procedure {} expects parameter {}, which was not supplied", name, n));
      }
      return b;
    });
  }

 private:
  template <class MakeBindings>
  Answer runProcedure(std::string_view name, MakeBindings&& makeBindings) {
    Prepared& lookup = prepared(
        "SELECT PARAMETERS, BODY FROM STORED_PROCEDURES WHERE NAME = :name COLLATE NOCASE");
    Variant nameValue{std::string(name)};
    Bindings nameBinding{{"NAME", &nameValue}};  // bound, not spliced: names come from outside
    Answer found = run(lookup, &nameBinding, {});
    if (!found || found->rows.empty())
      throwDatabaseError(fmt::format("Could not find stored procedure '{}'", name));
    const std::vector<Variant>& row = found->rows.front();
    std::vector<std::string> names;
    if (!row[0].isNull())
      for (std::string_view n : text::splitList(row[0].str(), ','))
        names.push_back(text::toUpper(n));
    if (row[1].isNull()) throwDatabaseError(fmt::format("Procedure {} has no body", name));
    Bindings bindings = makeBindings(names);
    Prepared& body = prepared(row[1].str());

    // One savepoint around a body of several statements: a procedure that fails half-way
    // leaves nothing behind. A single statement is atomic by itself. (Only the first
    // statement is prepared here: a later one may use a table that an earlier one creates.)
    if (singleStatement(body, name)) return run(body, &bindings, name);
    run(prepared("SAVEPOINT nfpa_procedure"), nullptr, name);
    try {
      Answer answer = run(body, &bindings, name);
      run(prepared("RELEASE nfpa_procedure"), nullptr, name);
      return answer;
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK TO nfpa_procedure; RELEASE nfpa_procedure", nullptr, nullptr,
                   nullptr);
      throw;
    }
  }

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

  void clearCache() {
    for (auto& [sql, p] : cache_)
      for (sqlite3_stmt* s : p.statements) sqlite3_finalize(s);
    cache_.clear();
  }

  void bindAll(sqlite3_stmt* st, const Bindings* bindings, std::string_view procedure) {
    int count = sqlite3_bind_parameter_count(st);
    for (int i = 1; i <= count; ++i) {
      const char* raw = sqlite3_bind_parameter_name(st, i);
      if (!bindings)
        throwDatabaseError("Plain SQL commands take no parameters; send values as literals");
      if (!raw)
        throwDatabaseError(fmt::format(
            "Procedure {} uses a parameter without a name; name it as in its PARAMETERS",
            procedure));
      std::string key = text::toUpper(raw + 1);  // drop the ":", "@" or "$"
      const Variant* value = nullptr;
      for (auto& [n, v] : *bindings)
        if (n == key) value = v;
      if (!value)
        throwDatabaseError(fmt::format("Procedure {} uses {}, which is not one of its parameters",
                                       procedure, raw));
      bindValue(st, i, *value);
    }
  }

  // The engine's message for the last failure, naming the procedure whose body failed.
  [[noreturn]] void fail(sqlite3_stmt* st, std::string_view procedure) {
    std::string message = sqlite3_errmsg(db_);
    if (st) sqlite3_reset(st);
    if (!procedure.empty()) message += fmt::format(" (procedure {})", procedure);
    throwDatabaseError(message);
  }

  // Runs the statements in order; `procedure` names the procedure whose body they are, for
  // messages. The first statement with result columns gives the answer.
  Answer run(Prepared& p, const Bindings* bindings, std::string_view procedure) {
    Answer answer;
    for (std::size_t index = 0;; ++index) {
      sqlite3_stmt* st = statementAt(p, index, procedure);
      if (!st) break;
      sqlite3_reset(st);
      sqlite3_clear_bindings(st);
      bindAll(st, bindings, procedure);
      int rc = sqlite3_step(st);
      if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail(st, procedure);
      // Columns are read after the first step: a cached statement whose tables changed is
      // prepared again by that step, and only then shows its new columns.
      int columns = sqlite3_column_count(st);
      bool keep = columns > 0 && !answer;
      if (keep) {
        answer.emplace();
        for (int c = 0; c < columns; ++c) answer->columns.emplace_back(sqlite3_column_name(st, c));
      }
      for (; rc == SQLITE_ROW; rc = sqlite3_step(st)) {
        if (!keep) continue;
        std::vector<Variant> row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) row.push_back(columnValue(st, c));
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
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI;
  if (path.starts_with(":memory:") && path.size() > 8) {
    std::string name = path.substr(8);
    for (char c : name)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-')
        throwDatabaseError("In-memory database names use letters, digits, '_' and '-': " + name);
    path = "file:/" + name + "?vfs=memdb";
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
    throwDatabaseError(fmt::format("Cannot open database \"{}\": {}", *source, message));
  }
  sqlite3_busy_timeout(db, 5000);
  sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
  sqlite3_create_function(db, "GETDATE", 0, SQLITE_UTF8, nullptr, getDate, nullptr, nullptr);
  sqlite3_create_function(db, "TO_DATE", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, toDate,
                          nullptr, nullptr);
  return std::make_unique<SqliteSession>(db);
}

Engine engine() {
  return {"SQLite", open};
}

}  // namespace nfpa::drivers::sqlite
