#include "call_database.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>

#include "ado/ado.h"
#include "drivers/driver.h"
#include "json/variant.h"
#include "platform/text.h"

namespace nfpa::cli {

namespace {

// Opens a connection the way a front end hands its open connection to the component.
std::optional<Variant> openConnection(const std::string& connectionString, std::ostream& err) {
  auto connection = std::make_shared<Connection>(connectionString);
  try {
    connection->Open();
  } catch (const std::exception& e) {
    // The connection string may come from the JSON input; shown once, masked, whether the
    // driver's message shows it or not.
    const std::string shown = drivers::redactedConnectionString(connectionString);
    const std::string why = e.what();
    err << "nfpa: cannot open connection";
    if (why.find(shown) == std::string::npos) err << " \"" << json::printable(shown) << '"';
    err << ": " << json::printable(why) << '\n';
    return std::nullopt;
  }
  return Variant(std::shared_ptr<Object>(std::move(connection)));
}

// The database file of the embedded engine a connection string names, and whether the
// connection may create it; nullopt for another engine, an in-memory database or a URI.
struct EmbeddedFile {
  std::string path;
  bool creates;
};

std::optional<EmbeddedFile> embeddedFile(const drivers::ConnectionString& cs) {
  const std::optional<std::string> provider = cs.get("Provider"), source = cs.get("Data Source"),
                                   create = cs.get("Create");
  if (!provider || !text::equalsIgnoreCase(*provider, "SQLite")) return std::nullopt;
  if (!source || source->empty() || source->starts_with(":memory:") || source->starts_with("file:"))
    return std::nullopt;
  const bool creates = create && (text::equalsIgnoreCase(*create, "yes") ||
                                  text::equalsIgnoreCase(*create, "true") || *create == "1");
  return EmbeddedFile{*source, creates};
}

std::optional<EmbeddedFile> embeddedFile(const std::string& connectionString) {
  try {
    return embeddedFile(drivers::ConnectionString::parse(connectionString));
  } catch (const std::exception&) {
    return std::nullopt;  // the driver says what is wrong with it
  }
}

// Why a connection string cannot reach a database, when that shows before any connection is
// tried and the engine's own message would not say it: a string that names no Provider (a file
// name given as a connection string, most often), or a database file of the embedded engine
// that is missing or a directory; nullopt otherwise.
std::optional<std::string> refusedBeforeOpening(const std::string& connectionString) {
  std::optional<drivers::ConnectionString> cs;
  try {
    cs = drivers::ConnectionString::parse(connectionString);
  } catch (const std::exception&) {
    return std::nullopt;  // the driver says what is wrong with it
  }
  if (const std::optional<std::string> provider = cs->get("Provider");
      !provider || provider->empty())
    return "it names no Provider: for a database file give --db FILE, or the connection string "
           "Provider=SQLite;Data Source=FILE (Provider=ODBC;... for a database server)";
  const std::optional<EmbeddedFile> file = embeddedFile(*cs);
  if (!file) return std::nullopt;
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(file->path, ec);
  if (std::filesystem::is_directory(status)) return file->path + " is a directory, not a database";
  if (!std::filesystem::exists(status) && !file->creates)
    return "database file " + file->path + " does not exist; create it with: nfpa init --db " +
           file->path;
  return std::nullopt;
}

// How many tables the database holds, asked of the embedded engine's catalog or of a server's
// information schema (PostgreSQL's current schema); nullopt when the engine cannot tell.
std::optional<long long> tableCount(Connection& connection, bool embedded) {
  try {
    const drivers::Answer answer = connection.execute(
        embedded ? "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"
                 : "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = "
                   "current_schema()");
    if (!answer || answer->rows.empty() || answer->rows[0].empty()) return std::nullopt;
    return static_cast<long long>(toNumber(answer->rows[0][0]));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

bool checkDatabase(const std::string& connectionString, std::ostream& err) {
  const std::optional<std::string> refused = refusedBeforeOpening(connectionString);
  if (!refused) return true;
  err << "nfpa: cannot open connection \""
      << json::printable(drivers::redactedConnectionString(connectionString)) << "\": " << *refused
      << '\n';
  return false;
}

bool connect(const CallOptions& options, const MethodDescription& method, CallArguments& args,
             std::ostream& err) {
  const std::size_t connectionAt = method.indexOf(Role::Connection);
  std::optional<std::string> connectionString;
  if (!options.connection.empty()) {
    connectionString = options.connection;
  } else if (!options.db.empty()) {
    connectionString = drivers::sqliteConnectionString(options.db);
  } else if (!args.given[connectionAt]) {
    err << kNoDatabase << '\n';
    return false;
  } else if (args.values[connectionAt].isText()) {
    connectionString = args.values[connectionAt].str();
  }
  if (!connectionString) return true;
  if (!checkDatabase(*connectionString, err)) return false;
  std::optional<Variant> connection = openConnection(*connectionString, err);
  if (!connection) return false;
  args.values[connectionAt] = std::move(*connection);
  return true;
}

void hintUnbuilt(const Variant& connectionValue, std::ostream& err) {
  const std::shared_ptr<Connection> connection = asConnection(connectionValue);
  if (!connection || connection->State() != adStateOpen) return;
  const bool embedded = text::equalsIgnoreCase(connection->session().dbmsName(), "SQLite");
  const std::optional<EmbeddedFile> file = embeddedFile(connection->ConnectionString);
  // An in-memory database lives as long as the call: nothing init builds could reach it.
  if (embedded && !file) return;
  if (tableCount(*connection, embedded) != 0) return;
  // The empty file exists already, so init is told to replace it: nothing is lost.
  if (file)
    err << "nfpa: database file " << file->path
        << " holds no table; build the reference database in it with: nfpa init --db " << file->path
        << " --force\n";
  else
    err << "nfpa: the database holds no table; build the reference database in it with: nfpa "
           "init --connection STRING\n";
}

}  // namespace nfpa::cli
