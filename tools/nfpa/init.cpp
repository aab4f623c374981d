// nfpa init: the reference database (refdb/), with the demo data when asked, in a new SQLite
// file or in an empty database on a server.
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>

#include "ado/ado.h"
#include "commands.h"
#include "drivers/driver.h"
#include "json/variant.h"
#include "refdb/refdb.h"

namespace nfpa::cli {

namespace {

// The reference database, the demo data when asked (always under a history), the history.
void fill(Connection& connection, const InitOptions& options) {
  // A history is loaded on top of the demo data, so build gets true whenever history > 0. When
  // demo is false and history is 0, it builds the reference database alone.
  refdb::build(connection, options.demo || options.history > 0);
  if (options.history > 0) refdb::loadHistory(connection, options.history);
}

// Text that goes between "Reference database " and "created" in the success line, ending with a
// space when not empty. History 50 gives "with demo data and a history of 50 declarations ".
std::string what(const InitOptions& options) {
  if (options.history > 0)
    return "with demo data and a history of " + std::to_string(options.history) + " declarations ";
  return options.demo ? "with demo data " : "";
}

}  // namespace

int runInit(const std::string& file, const InitOptions& options, std::ostream& out,
            std::ostream& err) {
  // Passing ec keeps status, remove and is_directory from throwing. For a missing file, status
  // reports not found, so exists is false.
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(file, ec);
  if (std::filesystem::is_directory(status)) {
    err << "nfpa: " << file << " is a directory; init creates a database file and never "
        << "replaces a directory\n";
    return kUsage;
  }
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    err << "nfpa: " << file << " is not a regular file; init replaces only a database file\n";
    return kUsage;
  }
  if (std::filesystem::exists(status)) {
    if (!options.force) {
      err << "nfpa: " << file << " already exists; use --force to replace it\n";
      return kUsage;
    }
    // A false result without an error, such as the file vanishing meanwhile, is also refused.
    if (!std::filesystem::remove(file, ec) || ec) {
      err << "nfpa: cannot remove " << file << ": " << ec.message() << '\n';
      return kUsage;
    }
  }
  // A bare file name has an empty parent path, which stands for the current folder and is not
  // checked.
  const std::filesystem::path folder = std::filesystem::path(file).parent_path();
  if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
    err << "nfpa: the folder " << folder.string() << " does not exist; create it first (mkdir -p "
        << folder.string() << ")\n";
    return kUsage;
  }
  Connection connection(drivers::sqliteConnectionString(file) + ";Create=Yes");
  try {
    connection.Open();
  } catch (const std::exception& e) {
    err << "nfpa: cannot create database " << file << ": " << e.what() << '\n';
    return kUsage;
  }
  try {
    fill(connection, options);
  } catch (const std::exception& e) {
    // The connection is closed before the file is removed. Removing the half-built file lets a
    // second init run without --force.
    connection.Close();
    std::filesystem::remove(file, ec);
    err << "nfpa: building the reference database in " << file << " failed: " << e.what() << '\n';
    return kFailure;
  }
  out << "Reference database " << what(options) << "created in " << file << '\n';
  return kSuccess;
}

int runInitOnServer(const std::string& connectionString, const InitOptions& options,
                    std::ostream& out, std::ostream& err) {
  // Every message prints only this redacted, printable form, never connectionString itself.
  const std::string shown = json::printable(drivers::redactedConnectionString(connectionString));
  Connection connection(connectionString);
  try {
    connection.Open();
  } catch (const std::exception& e) {
    err << "nfpa: cannot open connection \"" << shown << "\": " << json::printable(e.what())
        << '\n';
    return kUsage;
  }
  try {
    fill(connection, options);
  } catch (const std::exception& e) {
    // On a server nothing built is removed after a failure, unlike the SQLite file in runInit.
    err << "nfpa: building the reference database on \"" << shown
        << "\" failed (an empty database is needed): " << json::printable(e.what()) << '\n';
    return kFailure;
  }
  out << "Reference database " << what(options) << "created on " << connection.session().dbmsName()
      << " (" << shown << ")\n";
  return kSuccess;
}

}  // namespace nfpa::cli
