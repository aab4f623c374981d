// The database server the tests also run on. NFPA_TEST_SERVER in the environment gives an ODBC
// connection string (Provider=ODBC;...) to a server where the tests may create and drop
// databases; without it every test runs on the embedded engine only.
//
// Each test gets a database of its own, cloned from a template that holds the reference
// database (with or without the demo data); support/server_reuse.h hands a later test of the
// same process a database an earlier one had, brought back to the state of a fresh clone. Templates
// are built once per version of the reference database's sources (their names carry a hash of
// them), by the first test process that needs one; the others wait for it on an advisory lock.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nfpa::testing::server {

// The connection string of NFPA_TEST_SERVER, or nullopt when no server is configured.
std::optional<std::string> configured();

// The connection string `server` with its database replaced by `database`.
std::string withDatabase(std::string_view server, std::string_view database);

enum class Content { Empty, Schema, Demo };

// Creates a database of its own for a test and answers its name.
std::string createDatabase(Content content);

// Drops a database createDatabase made, closing what is still connected to it.
void dropDatabase(const std::string& name);

}  // namespace nfpa::testing::server
