// The commands of the nfpa tool, each in a file of its own: init.cpp, methods.cpp, call.cpp
// (with call_input.cpp), demo.cpp (with demo_steps.cpp and demo_show.cpp) and serve.cpp;
// call_database.cpp opens the database of call and of serve. cli.cpp reads the command line and
// runs one of them; each returns the tool's exit status and writes nothing to `out` when it refuses
// its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace nfpa::cli {

// Exit statuses: 0 when the method returned 0, 1 when it returned 10 (or the database could
// not be built), 2 for a usage or input error.
inline constexpr int kSuccess = 0;
inline constexpr int kFailure = 1;
inline constexpr int kUsage = 2;

inline constexpr std::string_view kNoDatabase =
    "nfpa: no database: give --db FILE or --connection STRING";

struct InitOptions {
  bool demo = false;
  bool force = false;        // replace the file (not on a server)
  std::int64_t history = 0;  // declarations of history on top of the demo data; 0: none
};

// nfpa init --db FILE: a new SQLite file holding the reference database.
int runInit(const std::string& file, const InitOptions& options, std::ostream& out,
            std::ostream& err);
// nfpa init --connection STRING: on a server the database exists already (its owner creates
// it, empty): init fills it.
int runInitOnServer(const std::string& connectionString, const InitOptions& options,
                    std::ostream& out, std::ostream& err);

// nfpa methods: the ten methods with their parameters in order.
int runMethods(std::ostream& out);
// nfpa methods METHOD: each parameter's direction and the column layouts of its matrices.
int describeMethod(const std::string& name, std::ostream& out, std::ostream& err);

struct CallOptions {
  std::string method;
  std::string db;
  std::string connection;
  std::string dialect;
  std::string user;
  bool trace = false;
  bool detail = false;
  std::vector<std::string> takes;  // NAME=FILE:PARAMETER
};

// nfpa call METHOD: the JSON object on `in` gives the parameters; prints the result code and
// every parameter after the call.
int runCall(const CallOptions& options, std::istream& in, std::ostream& out, std::ostream& err);

struct ServeOptions {
  std::string db;
  std::string connection;
  bool demo = false;
  std::string dialect;
  std::string listen = "127.0.0.1:8080";
  int workers = 4;
  int connections = 64;
  int workerWait = 5;  // seconds
  int keyHours = 24;   // an idempotency key's lifetime
  std::size_t maxBody = 32u << 20;
  std::size_t maxBodies = 0;  // 0: four times maxBody
  std::string tokenFile;
};

// nfpa serve: the methods over HTTP until SIGTERM or SIGINT; prints the address it listens on
// as its first line.
int runServe(const ServeOptions& options, std::ostream& out, std::ostream& err);

// "a, b, c"
std::string joined(const std::vector<std::string>& items);

}  // namespace nfpa::cli
