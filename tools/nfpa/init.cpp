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

int runInit(const std::string& file, bool demo, bool force, std::ostream& out, std::ostream& err) {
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
    if (!force) {
      err << "nfpa: " << file << " already exists; use --force to replace it\n";
      return kUsage;
    }
    if (!std::filesystem::remove(file, ec) || ec) {
      err << "nfpa: cannot remove " << file << ": " << ec.message() << '\n';
      return kUsage;
    }
  }
  const std::filesystem::path folder = std::filesystem::path(file).parent_path();
  if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
    err << "nfpa: the folder " << folder.string() << " does not exist; create it first (mkdir -p "
        << folder.string() << ")\n";
    return kUsage;
  }
  Connection connection("Provider=SQLite;Data Source=" + file + ";Create=Yes");
  try {
    connection.Open();
  } catch (const std::exception& e) {
    err << "nfpa: cannot create database " << file << ": " << e.what() << '\n';
    return kUsage;
  }
  try {
    refdb::build(connection, demo);
  } catch (const std::exception& e) {
    connection.Close();
    std::filesystem::remove(file, ec);
    err << "nfpa: building the reference database in " << file << " failed: " << e.what() << '\n';
    return kFailure;
  }
  out << "Reference database " << (demo ? "with demo data " : "") << "created in " << file << '\n';
  return kSuccess;
}

int runInitOnServer(const std::string& connectionString, bool demo, std::ostream& out,
                    std::ostream& err) {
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
    refdb::build(connection, demo);
  } catch (const std::exception& e) {
    err << "nfpa: building the reference database on \"" << shown
        << "\" failed (an empty database is needed): " << json::printable(e.what()) << '\n';
    return kFailure;
  }
  out << "Reference database " << (demo ? "with demo data " : "") << "created on "
      << connection.session().dbmsName() << " (" << shown << ")\n";
  return kSuccess;
}

}  // namespace nfpa::cli
