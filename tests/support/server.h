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

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace nfpa::test::server {

// The connection string of NFPA_TEST_SERVER, or nullopt when no server is configured.
std::optional<std::string> configured();

// The connection string `server` with its database replaced by `database`.
std::string withDatabase(std::string_view server, std::string_view database);

enum class Content { Empty, Schema, Demo };

// Creates a database of its own for a test and answers its name.
std::string createDatabase(Content content);

// Drops a database createDatabase made, closing what is still connected to it.
void dropDatabase(const std::string& name);

// ---- A server that stops answering -----------------------------------------------------------

// Whether `pid` is a process of the test server on this machine that serves `database` (its
// process title names it), which a test may stop: never a process of another server that has
// the same number here.
bool isLocalBackend(int pid, const std::string& database);

// Runs `call` on a thread of its own while the server process `pid` is stopped (SIGSTOP), as a
// frozen machine, or a network that loses everything, looks to its clients, and answers whether
// the call returned within `wait`. The process runs again (SIGCONT) before the answer whatever
// happened, an exception included, and the call is waited for: one that had not returned
// returns once its server answers. What the call raises is raised.
bool returnsWhileStopped(int pid, std::chrono::milliseconds wait,
                         const std::function<void()>& call);

}  // namespace nfpa::test::server
