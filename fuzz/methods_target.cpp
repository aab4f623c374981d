// The ten methods on a demo database, called as the hosts that take calls as JSON call them (the
// service and the C interface): json::hostedArguments reads the parameters, json::callHosted
// runs the method on the host's connection.
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ado/ado.h"
#include "component/nfpa.h"
#include "demo.h"
#include "json/call.h"
#include "json/variant.h"
#include "platform/text.h"
#include "refdb/refdb.h"
#include "service/call_examples.h"
#include "targets.h"

namespace nfpa::fuzz {

namespace {

using nlohmann::ordered_json;

constexpr std::size_t kMostCalls = 8;
constexpr char kCallSeparator = '\0';
constexpr std::uint8_t kComma = 0x10;
constexpr std::uint8_t kCallersTransaction = 0x20;

constexpr json::InputSource kSource{"the input", "in the input"};
constexpr json::ConnectionOwner kOwner{"the fuzz target", "the demo database"};

// The demo database and its copy as built (DemoDatabase, below).
constexpr const char* kConnectionString = "Provider=SQLite;Data Source=:memory:fuzz-methods";
constexpr const char* kBuiltConnectionString =
    "Provider=SQLite;Data Source=:memory:fuzz-methods-built";

// The rows of every table, table by table in the order sqlite_master names them, the schema
// itself first; every value with its type, so that two contents are equal exactly when the
// tables hold the same rows. LOG_MSG is left out: a failure's log row is written after the call
// is taken back, and is all a failing call leaves behind.
struct Table {
  std::string name;
  std::string rows;
  bool operator==(const Table&) const = default;
};
using Contents = std::vector<Table>;
constexpr const char* kSchema = "sqlite_master";

// The tables of `after` whose rows differ from those of `before`, and those `before` has alone.
std::vector<std::string> differingTables(const Contents& before, const Contents& after) {
  std::vector<std::string> out;
  for (const Table& t : after) {
    const auto was = std::find_if(before.begin(), before.end(),
                                  [&](const Table& b) { return b.name == t.name; });
    if (was == before.end() || was->rows != t.rows) out.push_back(t.name);
  }
  for (const Table& b : before)
    if (std::none_of(after.begin(), after.end(), [&](const Table& t) { return t.name == b.name; }))
      out.push_back(b.name + " (dropped)");
  return out;
}

struct CloseHandle {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using Handle = std::unique_ptr<sqlite3, CloseHandle>;
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

Handle openHandle(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  Handle handle(db);
  if (rc != SQLITE_OK)
    throw std::runtime_error("cannot open " + path + ": " +
                             (db ? sqlite3_errmsg(db) : "out of memory"));
  return handle;
}

// Copies the whole of `from` over `to`.
void copyDatabase(sqlite3* from, sqlite3* to) {
  sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
  if (!backup) throw std::runtime_error(std::string("backup: ") + sqlite3_errmsg(to));
  sqlite3_backup_step(backup, -1);
  if (sqlite3_backup_finish(backup) != SQLITE_OK)
    throw std::runtime_error(std::string("backup: ") + sqlite3_errmsg(to));
}

// The demo database, built once per process: refdb::build as `nfpa demo` builds it, on a named
// in-memory database (drivers/sqlite/memory_database.h), the process's own. A copy of it as
// built is kept in a second one, attached to a handle of this target's own on the first
// ("built"), through which the tables an input changed are filled again from the copy. The
// rows go back, not the pages: the schema stays as it is, and with it every statement the
// component's connection has prepared, which a copy of the whole database would make it
// prepare again (SQLite's backup marks the schema changed).
class DemoDatabase {
 public:
  DemoDatabase() {
    registerClasses();  // the methods create the container check-digit component by name
    connection_ = std::make_shared<Connection>(kConnectionString);
    connection_->Open();
    refdb::build(*connection_, true);
    value_ = Variant(std::static_pointer_cast<Object>(connection_));
    builtConnection_ = std::make_shared<Connection>(kBuiltConnectionString);
    builtConnection_->Open();
    file_ = openHandle(fileOf(*connection_), SQLITE_OPEN_READWRITE);
    sqlite3_busy_timeout(file_.get(), 30000);
    exec("PRAGMA synchronous = OFF");  // in memory, as the component's connection has it
    builtFile_ = fileOf(*builtConnection_);
    copyDatabase(file_.get(), openHandle(builtFile_, SQLITE_OPEN_READWRITE).get());
    exec("ATTACH " + text::quoted(builtFile_) + " AS built");
    read(builtContents_);
    current_ = builtContents_;
    version_ = resetVersion_ = dataVersion();
  }

  ~DemoDatabase() {
    statements_.clear();
    file_.reset();
    value_ = Variant();
    // The last connections: the named databases' files go with them.
    connection_->Close();
    builtConnection_->Close();
  }

  const Variant& connection() const { return value_; }
  Connection& ado() { return *connection_; }

  // Back to the demo data as built, when anything was committed since it was last brought
  // back (a failure's log row included): the tables whose rows changed, and LOG_MSG, filled
  // again from the copy; the whole database copied over when its schema changed.
  void reset() {
    if (dataVersion() == resetVersion_) return;
    changes();
    const std::vector<std::string> changed = differingTables(builtContents_, current_);
    if (std::find(changed.begin(), changed.end(), kSchema) != changed.end()) {
      statements_.clear();
      copyDatabase(openHandle(builtFile_, SQLITE_OPEN_READWRITE).get(), file_.get());
    } else {
      exec("BEGIN");
      for (const std::string& table : changed) refill(table);
      refill("LOG_MSG");
      exec("COMMIT");
    }
    current_ = builtContents_;
    version_ = resetVersion_ = dataVersion();
  }

  // The tables whose rows changed since the last time this was asked (the schema as
  // "sqlite_master"); none when none did. Reads the tables only when another connection has
  // committed something since they were last read.
  std::vector<std::string> changes() {
    const long long version = dataVersion();
    if (version == version_) return {};
    read(scratch_);
    std::vector<std::string> changed = differingTables(current_, scratch_);
    std::swap(current_, scratch_);
    version_ = version;
    return changed;
  }

 private:
  // The file behind a connection's database.
  static std::string fileOf(Connection& connection) {
    const drivers::Answer list = connection.execute("PRAGMA database_list");
    for (const auto& row : list->rows)
      if (toText(row[1]) == "main") return toText(row[2]);
    throw std::runtime_error("the database has no file");
  }

  void exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(file_.get(), sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string why = error ? error : "unknown error";
      sqlite3_free(error);
      throw std::runtime_error(sql + ": " + why);
    }
  }

  void refill(const std::string& table) {
    exec("DELETE FROM main.\"" + table + "\"");
    exec("INSERT INTO main.\"" + table + "\" SELECT * FROM built.\"" + table + "\"");
  }

  long long dataVersion() {
    sqlite3_stmt* st = prepared("PRAGMA main.data_version");
    sqlite3_step(st);
    const long long version = sqlite3_column_int64(st, 0);
    sqlite3_reset(st);
    return version;
  }

  sqlite3_stmt* prepared(const std::string& sql) {
    auto [it, added] = statements_.try_emplace(sql);
    if (added) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(file_.get(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        statements_.erase(it);
        throw std::runtime_error(sql + ": " + sqlite3_errmsg(file_.get()));
      }
      it->second.reset(st);
    }
    return it->second.get();
  }

  // The rows of the statement's answer, appended to `out`: each value's type, then its bytes
  // (a number as its text), each value ended by its length so that no value can pass for two.
  void appendRows(sqlite3_stmt* st, std::string& out) {
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      for (int c = 0, n = sqlite3_column_count(st); c < n; ++c) {
        const int type = sqlite3_column_type(st, c);
        out += static_cast<char>('0' + type);
        if (type == SQLITE_NULL) continue;
        const auto* bytes = static_cast<const char*>(
            type == SQLITE_BLOB ? sqlite3_column_blob(st, c) : sqlite3_column_text(st, c));
        const int size = sqlite3_column_bytes(st, c);
        out.append(bytes ? bytes : "", static_cast<std::size_t>(size));
        char length[16];
        const auto end = std::to_chars(length, length + sizeof length, size).ptr;
        out += ':';
        out.append(length, end);
        out += ';';
      }
      out += '\n';
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(file_.get()));
  }

  // Reads the contents into `out`, whose strings keep their room from one reading to the next.
  void read(Contents& out) {
    std::size_t n = 0;
    const auto next = [&](std::string_view name) -> std::string& {
      if (n == out.size()) out.emplace_back();
      Table& t = out[n++];
      t.name.assign(name);
      t.rows.clear();
      return t.rows;
    };
    appendRows(prepared("SELECT type, name, tbl_name, sql FROM main.sqlite_master"), next(kSchema));
    sqlite3_stmt* names = prepared(
        "SELECT name FROM main.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
        "AND UPPER(name) <> 'LOG_MSG'");
    tables_.clear();
    while (sqlite3_step(names) == SQLITE_ROW)
      tables_.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(names, 0)));
    sqlite3_reset(names);
    for (const std::string& table : tables_)
      appendRows(prepared("SELECT * FROM main.\"" + table + "\""), next(table));
    out.resize(n);
  }

  std::shared_ptr<Connection> connection_;
  Variant value_;
  std::shared_ptr<Connection> builtConnection_;  // keeps the copy's file
  std::string builtFile_;
  Handle file_;  // the database the component works on, with the copy attached
  std::map<std::string, Statement> statements_;
  std::vector<std::string> tables_;
  Contents builtContents_;
  Contents current_;            // as last read
  Contents scratch_;            // the reading before last, whose room the next one takes
  long long version_ = 0;       // file_'s data_version when current_ was read
  long long resetVersion_ = 0;  // and when the database was last brought back
};

DemoDatabase& database() {
  static DemoDatabase db;
  return db;
}

// One call of an input: its header byte, then its JSON text.
struct Call {
  const MethodDescription* method;
  char separator;
  bool inCallersTransaction;
  std::string_view text;
};

Call callOf(std::string_view piece) {
  const auto header = static_cast<std::uint8_t>(piece[0]);
  return {&methodTable()[(header & 0x0F) % methodTable().size()], header & kComma ? ',' : '.',
          (header & kCallersTransaction) != 0, piece.substr(1)};
}

// The calls of an input: the pieces between the separators that hold more than a header.
std::vector<Call> callsOf(std::string_view input) {
  std::vector<Call> calls;
  while (!input.empty() && calls.size() < kMostCalls) {
    const std::size_t end = input.find(kCallSeparator);
    const std::string_view piece = input.substr(0, end);
    if (!piece.empty()) calls.push_back(callOf(piece));
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  return calls;
}

// The caller's own transaction around a call, when the input asks for one; rolled back when
// the call raised, so that the next input finds none.
class CallersTransaction {
 public:
  CallersTransaction(Connection& connection, bool wanted)
      : connection_(wanted ? &connection : nullptr) {
    if (connection_) connection_->BeginTrans();
  }
  ~CallersTransaction() {
    if (!connection_) return;
    try {
      connection_->RollbackTrans();
    } catch (const std::exception&) {
    }
  }
  void commit() {
    if (connection_) std::exchange(connection_, nullptr)->CommitTrans();
  }

 private:
  Connection* connection_;
};

// Makes the calls of the input one after the other on the demo database as built, and checks
// each: no error raised, the connection's transaction as the call found it, a result code of 0
// or 10, an output that is JSON, and after a result other than 0 every table's rows as they were
// before the call. The results, in order, go to `results` (-1 for a
// call whose input was refused).
void run(std::string_view input, std::vector<int>* results) {
  DemoDatabase& db = database();
  db.reset();
  for (const Call& call : callsOf(input)) {
    const MethodDescription& m = *call.method;
    json::CallArguments args;
    try {
      args = json::hostedArguments(m, call.text, kSource, kOwner);
    } catch (const json::CallInputError&) {
      if (results) results->push_back(-1);
      continue;
    }
    text::DecimalSeparatorScope separator(call.separator);
    Variant result;
    try {
      CallersTransaction transaction(db.ado(), call.inCallersTransaction);
      result = json::callHosted(m, args, db.connection());
      require(db.ado().session().inTransaction() == call.inCallersTransaction,
              std::string(m.name) + (call.inCallersTransaction ? " ended the caller's transaction"
                                                               : " left a transaction open"),
              input);
      transaction.commit();
    } catch (const Violation&) {
      throw;
    } catch (const std::exception& e) {
      require(false, std::string(m.name) + " raised an error: " + e.what(), input);
    }
    const bool code =
        result.type() == VarType::Int16 && (toInt32(result) == 0 || toInt32(result) == 10);
    require(code, std::string(m.name) + " answered " + debugString(result), input);
    const int answered = toInt32(result);
    if (results) results->push_back(answered);
    require(ordered_json::accept(json::hostedOutput(m, result, args)),
            std::string(m.name) + "'s output is not JSON", input);
    const std::vector<std::string> changed = db.changes();
    if (answered != 0 && !changed.empty()) {
      std::string tables;
      for (const std::string& t : changed) tables += (tables.empty() ? "" : ", ") + t;
      require(false,
              std::string(m.name) + " answered " + std::to_string(answered) +
                  " and changed the rows of " + tables,
              input);
    }
  }
}

// The seeds' header bytes: the method's index with the bits above, from '@' (0x40) up.
std::string header(const MethodDescription& m, bool comma, bool callersTransaction) {
  return std::string(1, static_cast<char>(0x40 + (m.dispid - 1) + (comma ? kComma : 0) +
                                          (callersTransaction ? kCallersTransaction : 0)));
}

// A call's parameters as the input's JSON: those that are not empty, the connection aside.
std::string parametersOf(const MethodDescription& m, const std::vector<Variant>& args) {
  ordered_json params = ordered_json::object();
  for (std::size_t i = 0; i < args.size(); ++i)
    if (i != m.indexOf(Role::Connection) && args[i].type() != VarType::Empty)
      params[std::string(m.parameters[i].name)] = json::encode(args[i]);
  return params.dump();
}

}  // namespace

int methodCalls(const std::uint8_t* data, std::size_t size) {
  run(std::string_view(reinterpret_cast<const char*>(data), size), nullptr);
  return 0;
}

void writeMethodSeeds(const std::string& folder, const std::string& declarationFile,
                      std::ostream& out) {
  std::vector<std::pair<std::string, std::string>> seeds;

  // Each method's example of the service, on its own and inside a caller's transaction.
  for (const MethodDescription& m : methodTable()) {
    const std::string body = service::callExample(m).dump();
    seeds.emplace_back("example_" + std::string(m.name), header(m, false, false) + body);
    seeds.emplace_back("example_" + std::string(m.name) + "_in_transaction",
                       header(m, false, true) + body);
  }

  // The example declaration of the walkthrough's registration road (docs/walkthrough.md), which
  // answers with a question.
  {
    std::ifstream in(declarationFile);
    ordered_json declaration = ordered_json::parse(in);
    declaration["invntBase_dados"] = "SQLSERVER";
    declaration["invntUsuario_internet_id"] = 7;
    const MethodDescription& m = *findMethod("gGrava_NF_PA");
    seeds.emplace_back("declaration", header(m, true, false) + declaration.dump());
  }

  // nfpa demo's walk, its calls taken as it makes them, cut into its roads: the readings of the
  // demo request, the items and vehicles of invoice 3, the registration road, the EDI road
  // with a call that fails. Each road starts from the demo data as built, as its input will,
  // so that the ids it sends are those its own calls gave back.
  {
    constexpr std::pair<std::size_t, const char*> kRoads[] = {
        {1, "road_readings"}, {4, "road_items"}, {9, "road_registration"}, {14, "road_edi"}};
    text::DecimalSeparatorScope comma(',');
    demo::walk(database().connection(),
               [&](std::size_t step, const MethodDescription& m, std::vector<Variant>& args) {
                 bool starts = false;
                 for (const auto& [first, name] : kRoads)
                   if (step == first) {
                     database().reset();
                     seeds.emplace_back(name, std::string());
                     starts = true;
                   }
                 std::string& input = seeds.back().second;
                 if (!starts) input += kCallSeparator;
                 input += header(m, true, false) + parametersOf(m, args);
                 NFPA component;
                 std::vector<Variant*> pointers;
                 for (Variant& v : args) pointers.push_back(&v);
                 m.call(component, pointers);
                 return true;
               });
  }

  std::filesystem::create_directories(folder);
  for (const auto& [name, input] : seeds) {
    std::vector<int> results;
    run(input, &results);
    out << name << ":";
    for (int r : results) out << ' ' << r;
    out << '\n';
    std::ofstream(std::filesystem::path(folder) / name, std::ios::binary) << input;
  }
}

}  // namespace nfpa::fuzz
