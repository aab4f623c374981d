// A whole registration through the component against the same procedure bodies run in the same
// order through prepared SQLite statements on the same database, in the same run, at 10 to
// 10,000 invoice rows. The ratio of the two is the cost of the component's layers around the
// database work: input cleaning and checks, literal building, command parsing, procedure
// lookup, result set snapshots and Variants; items per second count invoice rows, so the time
// per row at each size shows whether anything grows faster than the matrix.
//
// Every call starts from the same database: the rows a registration added are deleted
// (untimed) on the connection about to work, so that ids, and with them the work, repeat
// exactly, and each side keeps its prepared statements and procedure definitions as a front
// end working alone does: the baseline prepares each procedure body and each plain command once,
// and binds the arguments of every call of it.
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ado/ado.h"
#include "cases.h"
#include "component/nfpa.h"
#include "database.h"
#include "drivers/driver.h"
#include "drivers/procedure_call.h"
#include "platform/text.h"
#include "support/declaration.h"

namespace {

using nfpa::Variant;
using nfpa::bench::check;

const nfpa::bench::Database& database() {
  static const nfpa::bench::Database db("workflow_bench");
  return db;
}

std::vector<Variant> arguments(const Variant& connection, std::int64_t rows) {
  return nfpa::sample::registrationArguments(connection, static_cast<int>(rows),
                                             nfpa::sample::containerNumber(424242));
}

void registerOnce(nfpa::NFPA& component, std::vector<Variant>& args) {
  const Variant result = component.invoke("gGrava_NF_PA", args);
  if (!(result == Variant(std::int16_t{0})))
    throw std::runtime_error("registration refused: " + nfpa::toText(args.back()));
}

class ComponentRegistration final : public nfpa::bench::Case {
 public:
  explicit ComponentRegistration(std::int64_t rows) : rows_(rows) {}
  bool prepares() const override { return true; }
  std::int64_t rows() const override { return rows_; }
  void prepare() override {
    database().reset(*connection_);
    args_ = arguments(conn_, rows_);
  }
  void call() override { registerOnce(component_, args_); }

 private:
  nfpa::bench::DecimalSeparatorScope separator_{','};  // the sample's decimals carry a comma
  std::int64_t rows_;
  std::shared_ptr<nfpa::Connection> connection_ = database().connect();
  const Variant conn_{std::static_pointer_cast<nfpa::Object>(connection_)};
  nfpa::NFPA component_;
  std::vector<Variant> args_;
};

// ---- The same procedure bodies, run directly ----------------------------------------------------

// A procedure body (or a plain command) prepared once: its statements, and the position in the
// procedure's parameter list of the argument each statement parameter takes.
struct Prepared {
  std::vector<sqlite3_stmt*> statements;
  std::vector<std::vector<std::size_t>> argumentOf;  // per statement, per parameter (1-based - 1)
};

// One command of a registration: what it runs, with its arguments.
struct Replayed {
  const Prepared* prepared = nullptr;
  std::vector<Variant> arguments;
};

void bind(sqlite3_stmt* st, int i, const Variant& v) {
  switch (v.type()) {
    case nfpa::VarType::Int32:
      sqlite3_bind_int(st, i, v.int32());
      break;
    case nfpa::VarType::Double:
      sqlite3_bind_double(st, i, v.dbl());
      break;
    case nfpa::VarType::Text:
      sqlite3_bind_text(st, i, v.str().c_str(), static_cast<int>(v.str().size()), SQLITE_STATIC);
      break;
    default:
      sqlite3_bind_null(st, i);
  }
}

class DirectRegistration final : public nfpa::bench::Case {
 public:
  explicit DirectRegistration(std::int64_t rows) : rows_(rows) {
    sqlite3* db = database().raw();
    for (std::string& text : capturedCommands()) replay_.push_back(replayed(text));
    for (auto [st, sql] : {std::pair{&begin_, "BEGIN IMMEDIATE"}, std::pair{&commit_, "COMMIT"}})
      check(sqlite3_prepare_v2(db, sql, -1, st, nullptr), db, sql);
  }
  ~DirectRegistration() override {
    for (auto& [key, p] : prepared_)
      for (sqlite3_stmt* st : p.statements) sqlite3_finalize(st);
    for (sqlite3_stmt* st : {begin_, commit_}) sqlite3_finalize(st);
  }
  bool prepares() const override { return true; }
  std::int64_t rows() const override { return rows_; }
  void prepare() override { database().resetRaw(); }

  // One transaction around the whole registration, as the component's unit of work, which
  // takes a failed registration back whole: the bodies run without savepoints of their own, as
  // the component runs them inside a unit.
  void call() override {
    sqlite3* db = database().raw();
    step(begin_, "begin");
    for (const Replayed& r : replay_) {
      for (std::size_t s = 0; s < r.prepared->statements.size(); ++s) {
        sqlite3_stmt* st = r.prepared->statements[s];
        const std::vector<std::size_t>& argumentOf = r.prepared->argumentOf[s];
        for (std::size_t i = 0; i < argumentOf.size(); ++i)
          bind(st, static_cast<int>(i) + 1, r.arguments.at(argumentOf[i]));
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) nfpa::bench::readRow(st);
        check(rc, db, "step");
        sqlite3_reset(st);
      }
    }
    step(commit_, "commit");
  }

 private:
  // The commands one registration of this size sends, captured from the component itself.
  std::vector<std::string> capturedCommands() {
    const nfpa::bench::DecimalSeparatorScope separator(',');  // the sample's decimals carry a comma
    auto connection = database().connect();
    const Variant conn(std::static_pointer_cast<nfpa::Object>(connection));
    std::vector<std::string> commands;
    database().reset(*connection);
    const nfpa::drivers::TraceScope tracing([&](std::string_view c) { commands.emplace_back(c); });
    std::vector<Variant> args = arguments(conn, rows_);
    nfpa::NFPA component;
    registerOnce(component, args);
    return commands;
  }

  // The command as it is replayed: a procedure call as its body, bound to its arguments; plain
  // SQL as it stands. Each body and each plain command is prepared on first sight.
  Replayed replayed(const std::string& text) {
    Replayed r;
    auto call = nfpa::drivers::parseProcedureCall(text);
    const std::string key = call ? call->name : text;
    if (call) r.arguments = std::move(call->arguments);
    auto [it, added] = prepared_.try_emplace(key);
    if (added) it->second = prepare(text, call ? &call->name : nullptr);
    r.prepared = &it->second;
    return r;
  }

  Prepared prepare(const std::string& text, const std::string* procedure) {
    sqlite3* db = database().raw();
    Prepared p;
    std::string sql = text;
    std::vector<std::string> names;  // the procedure's parameter names, in call order
    if (procedure) {
      sqlite3_stmt* st = nullptr;
      check(sqlite3_prepare_v2(db, "SELECT PARAMETERS, BODY FROM STORED_PROCEDURES WHERE NAME = ?",
                               -1, &st, nullptr),
            db, "definition");
      sqlite3_bind_text(st, 1, procedure->c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) != SQLITE_ROW) throw std::runtime_error("no procedure " + *procedure);
      const std::string parameters = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      sql = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
      sqlite3_finalize(st);
      for (std::string_view name : nfpa::text::splitList(parameters, ','))
        names.emplace_back(nfpa::text::toUpper(nfpa::text::trim(name)));
    }
    const char* tail = sql.c_str();
    while (*tail) {
      sqlite3_stmt* st = nullptr;
      check(sqlite3_prepare_v3(db, tail, -1, SQLITE_PREPARE_PERSISTENT, &st, &tail), db,
            "prepare " + text);
      if (!st) break;
      std::vector<std::size_t> argumentOf;
      for (int i = 1; i <= sqlite3_bind_parameter_count(st); ++i) {
        const std::string name = nfpa::text::toUpper(sqlite3_bind_parameter_name(st, i) + 1);
        argumentOf.push_back(
            static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin()));
      }
      p.statements.push_back(st);
      p.argumentOf.push_back(std::move(argumentOf));
    }
    return p;
  }

  std::int64_t rows_;
  std::map<std::string, Prepared> prepared_;
  std::vector<Replayed> replay_;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;

  void step(sqlite3_stmt* st, const char* what) {
    check(sqlite3_step(st), database().raw(), what);
    sqlite3_reset(st);
  }
};

const nfpa::bench::Options kOptions{.arguments = {10, 100, 1000, 10000},
                                    .unit = benchmark::kMicrosecond,
                                    .minTime = 1,
                                    .minWarmUpTime = 0.5};
const bool registered =
    nfpa::bench::add(
        "ComponentRegistration",
        [](std::int64_t rows) { return std::make_unique<ComponentRegistration>(rows); },
        kOptions) &&
    nfpa::bench::add(
        "DirectRegistration",
        [](std::int64_t rows) { return std::make_unique<DirectRegistration>(rows); }, kOptions);

}  // namespace
