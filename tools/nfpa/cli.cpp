#include "cli.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <functional>
#include <istream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "component/nfpa.h"
#include "demo.h"
#include "drivers/driver.h"
#include "json_variant.h"
#include "platform/ado.h"
#include "platform/automation.h"
#include "platform/text.h"
#include "refdb/refdb.h"

namespace nfpa::cli {

namespace {

using nlohmann::ordered_json;

// The parameters every method takes for the connection, the dialect and the user id.
constexpr std::string_view kConnectionParameter = "invntConecta_db";
constexpr std::string_view kDialectParameter = "invntBase_dados";
constexpr std::string_view kUserParameter = "invntUsuario_internet_id";

struct CallOptions {
  std::string method;
  std::string db;
  std::string connection;
  std::string dialect;
  std::string user;
  bool trace = false;
};

// Exit statuses.
constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr int kUsage = 2;

std::string compact(const ordered_json& j) {
  return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::string joined(const std::vector<std::string>& items) {
  std::string s;
  for (const std::string& item : items) {
    if (!s.empty()) s += ", ";
    s += item;
  }
  return s;
}

// The user id as typed: a whole number is a 32-bit integer, anything else text.
Variant userValue(const std::string& typed) {
  std::string_view digits = typed;
  if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
  if (!digits.empty() && digits.size() <= 10 &&
      digits.find_first_not_of("0123456789") == std::string_view::npos) {
    const long long v = std::stoll(typed);
    if (v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<int>(v));
  }
  return Variant(typed);
}

// Prints every command text the drivers receive while it lives.
class TracePrinter {
 public:
  explicit TracePrinter(std::ostream& err) {
    drivers::setTraceListener(
        [&err](std::string_view command) { err << "trace: " << command << '\n'; });
  }
  ~TracePrinter() { drivers::setTraceListener({}); }
  TracePrinter(const TracePrinter&) = delete;
  TracePrinter& operator=(const TracePrinter&) = delete;
};

// ---- nfpa init -----------------------------------------------------------------------------

int runInit(const std::string& file, bool demo, bool force, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) {
    if (!force) {
      err << "nfpa: " << file << " already exists; use --force to replace it\n";
      return kUsage;
    }
    if (!std::filesystem::remove(file, ec) || ec) {
      err << "nfpa: cannot remove " << file << ": " << ec.message() << '\n';
      return kUsage;
    }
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

// ---- nfpa methods --------------------------------------------------------------------------

int runMethods(std::ostream& out) {
  NFPA component;
  for (const MethodInfo& m : component.methods())
    out << m.dispid << ' ' << m.name << '(' << joined(m.parameters) << ")\n";
  return kSuccess;
}

// ---- nfpa call -----------------------------------------------------------------------------

// Standard input that is no call input: `what` says why, `parameter` names the parameter it
// was in, when the reading had reached one.
struct InputError {
  std::string parameter;
  std::string what;
};

// Reads the call's JSON input. Nesting is counted from each parameter (a member of the object,
// or of its member "params", the form of a call's output) and refused while reading, so that
// the parser builds nothing deeper than a parameter can be and nothing after it recurses
// deeper than that either.
ordered_json readInput(std::istream& in) {
  using Event = ordered_json::parse_event_t;
  struct TooDeep {};
  std::string outer, inner;  // the member being read, and the member of "params" being read
  bool inParams = false;
  auto parameter = [&] { return inParams && !inner.empty() ? inner : outer; };
  auto watch = [&](int depth, Event event, ordered_json& parsed) {
    if (event == Event::key) {
      if (depth == 1) {
        outer = parsed.get<std::string>();
        inner.clear();
        inParams = false;
      } else if (depth == 2 && inParams) {
        inner = parsed.get<std::string>();
      }
    } else if (event == Event::object_start || event == Event::array_start) {
      // `depth` counts the lists and objects already open around this one.
      if (depth == 1 && event == Event::object_start && outer == "params") inParams = true;
      const int level = depth - (inParams ? 2 : 1) + 1;
      if (level > json::kMaxNesting) throw TooDeep{};
    }
    return true;
  };
  try {
    return ordered_json::parse(in, watch);
  } catch (const TooDeep&) {
    throw InputError{parameter(), json::tooDeep()};
  } catch (const ordered_json::out_of_range& e) {
    // The parser's only range error: a number beyond the range of a double.
    if (e.id != 406) throw;
    throw InputError{parameter(),
                     "malformed JSON on standard input: a number too large for a double"};
  } catch (const ordered_json::parse_error& e) {
    throw InputError{{}, "malformed JSON on standard input: " + json::printable(e.what())};
  }
}

// Opens a connection the way a front end hands its open connection to the component.
std::optional<Variant> openConnection(const std::string& connectionString, std::ostream& err) {
  auto connection = std::make_shared<Connection>(connectionString);
  try {
    connection->Open();
  } catch (const std::exception& e) {
    // The connection string may come from the JSON input, and the driver's message repeats it.
    err << "nfpa: cannot open connection \"" << json::printable(connectionString)
        << "\": " << json::printable(e.what()) << '\n';
    return std::nullopt;
  }
  return Variant(std::shared_ptr<Object>(std::move(connection)));
}

int runCall(const CallOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
  registerClasses();
  std::shared_ptr<Dispatch> component = createObject(NFPA::kProgId);

  const MethodInfo* method = nullptr;
  for (const MethodInfo& m : component->methods())
    if (text::equalsIgnoreCase(m.name, options.method)) method = &m;
  if (!method) {
    err << "nfpa: unknown method \"" << options.method << "\" (nfpa methods lists them)\n";
    return kUsage;
  }
  const std::vector<std::string>& names = method->parameters;

  ordered_json input;
  try {
    input = readInput(in);
  } catch (const InputError& e) {
    err << "nfpa: ";
    if (!e.parameter.empty()) err << "parameter " << json::printable(e.parameter) << ": ";
    err << e.what << '\n';
    return kUsage;
  }
  if (!input.is_object()) {
    err << "nfpa: standard input must hold one JSON object whose keys are parameters of "
        << method->name << ", not " << input.type_name() << '\n';
    return kUsage;
  }

  // The whole output of an earlier call is accepted as well: its params are the input.
  if (input.contains("params") && input["params"].is_object() &&
      input.size() == (input.contains("result") ? 2u : 1u)) {
    ordered_json params = std::move(input["params"]);
    input = std::move(params);
  }

  // Every parameter starts empty; the JSON object names those it gives.
  std::vector<Variant> args(names.size());
  std::vector<bool> given(names.size(), false);
  auto indexOf = [&](std::string_view name) -> std::size_t {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return i;
    return names.size();
  };
  for (auto it = input.begin(); it != input.end(); ++it) {
    const std::string& key = it.key();
    const auto& value = it.value();
    const std::size_t i = indexOf(key);
    if (i == names.size()) {
      err << "nfpa: unknown parameter \"" << json::printable(key) << "\" of " << method->name
          << "; its parameters are: " << joined(names) << '\n';
      return kUsage;
    }
    try {
      args[i] = json::decode(value, key);
    } catch (const json::DecodeError& e) {
      err << "nfpa: parameter " << key << ": " << e.what() << '\n';
      return kUsage;
    }
    given[i] = true;
  }

  // The connection: given in the JSON as a connection string, or by --db / --connection.
  const std::size_t connectionAt = indexOf(kConnectionParameter);
  if (connectionAt < names.size()) {
    std::optional<std::string> connectionString;
    if (given[connectionAt]) {
      if (args[connectionAt].isText()) connectionString = args[connectionAt].str();
    } else if (!options.connection.empty()) {
      connectionString = options.connection;
    } else if (!options.db.empty()) {
      connectionString = "Provider=SQLite;Data Source=" + options.db;
    }
    if (connectionString) {
      std::optional<Variant> connection = openConnection(*connectionString, err);
      if (!connection) return kUsage;
      args[connectionAt] = std::move(*connection);
    }
  }
  const std::size_t dialectAt = indexOf(kDialectParameter);
  if (dialectAt < names.size() && !given[dialectAt] && !options.dialect.empty())
    args[dialectAt] = Variant(options.dialect);
  const std::size_t userAt = indexOf(kUserParameter);
  if (userAt < names.size() && !given[userAt] && !options.user.empty())
    args[userAt] = userValue(options.user);

  Variant result;
  try {
    std::optional<TracePrinter> tracing;
    if (options.trace) tracing.emplace(err);
    result = component->invoke(method->name, args);
  } catch (const std::exception& e) {
    err << "nfpa: " << method->name << " raised an error: " << json::printable(e.what()) << '\n';
    return kUsage;
  }

  // One parameter per line keeps a matrix on a line of its own and the whole still JSON.
  out << "{\n  \"result\": "
      << (result.isNumber() ? compact(ordered_json(toInt32(result)))
                            : compact(json::encode(result)))
      << ",\n  \"params\": {";
  for (std::size_t i = 0; i < names.size(); ++i) {
    out << (i == 0 ? "\n" : ",\n") << "    " << compact(ordered_json(names[i])) << ": "
        << compact(json::encode(args[i]));
  }
  out << "\n  }\n}\n";
  return result.isNumber() && toNumber(result) == 0 ? kSuccess : kFailure;
}

}  // namespace

int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err) {
  CLI::App app(
      "Invoice declarations (NFPA) of container shipment requests: builds a reference "
      "database, calls the component's methods with JSON parameters, walks through a "
      "demo.",
      "nfpa");
  app.require_subcommand(1);

  std::string initDb;
  bool initDemo = false, initForce = false;
  CLI::App* init = app.add_subcommand("init", "Build a reference database in an SQLite file");
  init->add_option("--db", initDb, "Database file to create")->required();
  init->add_flag("--demo", initDemo, "Load the demo data as well");
  init->add_flag("--force", initForce, "Replace the file if it exists");

  CallOptions call;
  CLI::App* callCommand =
      app.add_subcommand("call", "Call a method with its parameters as JSON on standard input");
  callCommand->footer(
      "Standard input holds one JSON object whose keys are the method's parameter names (the "
      "output of another call is accepted too); parameters it does not name start empty. The "
      "output is the result code and every parameter after the call.\n"
      "Values: null, texts, whole numbers (32-bit integers), other numbers (doubles), true and "
      "false, arrays as nested lists (outer index first), and tagged objects: {\"$empty\": "
      "true}, {\"$int16\": 10}, {\"$date\": \"2026-03-03T14:05:09\"}, {\"$array\": [...], "
      "\"$lbound\": [0, 1]}.\n"
      "Exit status: 0 when the method returned 0, 1 when it returned 10, 2 for a usage or input "
      "error.");
  callCommand->add_option("METHOD", call.method, "Method name (nfpa methods lists them)")
      ->required();
  CLI::Option* dbOption = callCommand->add_option(
      "--db", call.db, "SQLite database file (connection Provider=SQLite;Data Source=FILE)");
  CLI::Option* connectionOption =
      callCommand->add_option("--connection", call.connection, "Whole connection string");
  dbOption->excludes(connectionOption);
  callCommand
      ->add_option("--dialect", call.dialect,
                   "Database dialect for invntBase_dados when the JSON does not give it")
      ->check(CLI::IsMember({"SQLSERVER", "ORACLE"}));
  callCommand->add_option(
      "--user", call.user,
      "User id for invntUsuario_internet_id when the JSON does not give it (a whole number is "
      "passed as an integer, anything else as text)");
  callCommand->add_flag("--trace", call.trace,
                        "Print every command text sent to the database on standard error");

  CLI::App* methodsCommand =
      app.add_subcommand("methods", "List the methods with their parameters in order");
  CLI::App* demoCommand = app.add_subcommand(
      "demo", "Walk through the methods on a fresh embedded database with demo data");

  try {
    app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e, out, err);
    return status == 0 ? kSuccess : kUsage;
  }

  try {
    if (init->parsed()) return runInit(initDb, initDemo, initForce, out, err);
    if (callCommand->parsed()) return runCall(call, in, out, err);
    if (methodsCommand->parsed()) return runMethods(out);
    if (demoCommand->parsed()) return demo::run(out, err);
  } catch (const std::exception& e) {
    err << "nfpa: " << e.what() << '\n';
    return kUsage;
  }
  return kUsage;
}

}  // namespace nfpa::cli
