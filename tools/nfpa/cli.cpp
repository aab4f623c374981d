#include "cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <clocale>
#include <filesystem>
#include <fstream>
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

#include "ado/ado.h"
#include "component/nfpa.h"
#include "demo.h"
#include "drivers/driver.h"
#include "json_variant.h"
#include "platform/automation.h"
#include "platform/text.h"
#include "refdb/refdb.h"

namespace nfpa::cli {

namespace {

using nlohmann::ordered_json;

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

constexpr std::string_view kNoDatabase = "nfpa: no database: give --db FILE or --connection STRING";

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

// Prints every command text the drivers receive while it lives and, on the next line, the text
// the server received in its stead when that is another (a procedure call on PostgreSQL).
class TracePrinter final : public drivers::TraceObserver {
 public:
  explicit TracePrinter(std::ostream& err) : err_(err) {}
  void received(std::string_view command) override { err_ << "trace: " << command << '\n'; }
  void sent(std::string_view text) override { err_ << "trace:   sent as: " << text << '\n'; }

 private:
  std::ostream& err_;
  drivers::TraceScope scope_{*this};
};

// The decimal separator of the environment's numeric locale (LC_ALL, then LC_NUMERIC, then
// LANG). The C library stays in its own locale: it is switched only long enough to read it.
char environmentDecimalSeparator() {
  const char* current = std::setlocale(LC_NUMERIC, nullptr);
  const std::string previous = current ? current : "C";
  char separator = '.';
  if (std::setlocale(LC_NUMERIC, "")) {
    const std::lconv* lc = std::localeconv();
    if (lc && lc->decimal_point && lc->decimal_point[0] == ',') separator = ',';
  }
  std::setlocale(LC_NUMERIC, previous.c_str());
  return separator;
}

// The component's decimal separator for the life of a run of the tool.
class DecimalSeparatorScope {
 public:
  explicit DecimalSeparatorScope(char separator) : previous_(text::decimalSeparatorOverride()) {
    text::setDecimalSeparator(separator);
  }
  ~DecimalSeparatorScope() { text::setDecimalSeparator(previous_); }
  DecimalSeparatorScope(const DecimalSeparatorScope&) = delete;
  DecimalSeparatorScope& operator=(const DecimalSeparatorScope&) = delete;

 private:
  std::optional<char> previous_;
};

// ---- nfpa init -----------------------------------------------------------------------------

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

// On a server the database exists already (its owner creates it, empty): init fills it.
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

// ---- nfpa methods --------------------------------------------------------------------------

int runMethods(std::ostream& out) {
  for (const MethodDescription& m : methodTable()) {
    out << m.dispid << ' ' << m.name << '(';
    for (std::size_t i = 0; i < m.parameters.size(); ++i)
      out << (i ? ", " : "") << m.parameters[i].name;
    out << ")\n";
  }
  return kSuccess;
}

// The layouts a method's parameters use, each once, a nested one after the one holding it.
std::vector<const matrix::Layout*> layoutsOf(const MethodDescription& m) {
  std::vector<const matrix::Layout*> layouts;
  std::function<void(const matrix::Layout*)> add = [&](const matrix::Layout* layout) {
    if (!layout || std::find(layouts.begin(), layouts.end(), layout) != layouts.end()) return;
    layouts.push_back(layout);
    for (const matrix::Column& c : layout->columns) add(c.nested);
  };
  for (const MethodParameter& p : m.parameters) add(p.layout);
  return layouts;
}

// The parameters of the method that use a layout, or the column of another layout holding it.
std::string usersOf(const MethodDescription& m, const matrix::Layout* layout) {
  std::vector<std::string> users;
  for (const MethodParameter& p : m.parameters)
    if (p.layout == layout) users.emplace_back(p.name);
  for (const matrix::Layout* outer : layoutsOf(m))
    for (const matrix::Column& c : outer->columns)
      if (c.nested == layout)
        users.push_back("column " + std::to_string(c.index) + " of the " +
                        std::string(outer->name));
  return joined(users);
}

int describeMethod(const std::string& name, std::ostream& out, std::ostream& err) {
  const MethodDescription* m = findMethod(name);
  if (!m) {
    err << "nfpa: unknown method \"" << name << "\" (nfpa methods lists them)\n";
    return kUsage;
  }
  out << m->name << ": method " << m->dispid << " of NFPA, " << m->parameters.size()
      << " parameters in this order; it returns the result code (0 success, 10 failure).\n"
      << "Direction: in = read, out = written, in/out = read and may be overwritten.\n\n";
  std::size_t width = 0;
  for (const MethodParameter& p : m->parameters) width = std::max(width, p.name.size());
  for (std::size_t i = 0; i < m->parameters.size(); ++i) {
    const MethodParameter& p = m->parameters[i];
    std::string line = (i + 1 < 10 ? "   " : "  ") + std::to_string(i + 1) + "  " +
                       std::string(p.name) + std::string(width - p.name.size() + 2, ' ');
    const std::string_view direction = directionName(p.direction);
    line += std::string(direction) + std::string(8 - direction.size(), ' ');
    std::string about(p.note);
    if (p.layout) {
      if (!about.empty()) about += "; ";
      about += std::string(p.layout->name) + " (below)";
    }
    out << (about.empty() ? line.substr(0, line.find_last_not_of(' ') + 1) : line + about) << '\n';
  }
  for (const matrix::Layout* layout : layoutsOf(*m)) {
    std::string title(layout->name);
    title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
    out << '\n' << title << " (" << usersOf(*m, layout) << "):\n  " << layout->description << '\n';
    if (layout->kind == matrix::Layout::kMatrix)
      out << "  A two-dimensional array: element (c, r) is column c of row r; the line number in "
             "messages is the row index plus one.\n";
    std::size_t arrayWidth = 0;
    for (const matrix::Column& c : layout->columns)
      arrayWidth = std::max(arrayWidth, c.parameter.size());
    for (const matrix::Column& c : layout->columns) {
      out << "  ";
      if (layout->kind == matrix::Layout::kMatrix)
        out << "column " << (c.index < 10 ? " " : "") << c.index << "  " << c.name;
      else
        out << c.parameter << std::string(arrayWidth - c.parameter.size() + 2, ' ') << c.name;
      out << ": " << c.meaning;
      if (!c.label.empty()) out << " Named in messages \"" << text::trimRight(c.label) << " n\".";
      if (c.nested) out << " Laid out as the " << c.nested->name << '.';
      out << '\n';
    }
  }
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
// deeper than that either. `source` says where the input is in messages ("on standard input").
ordered_json readInput(std::istream& in, std::string_view source) {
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
                     "malformed JSON " + std::string(source) + ": a number too large for a double"};
  } catch (const ordered_json::parse_error& e) {
    throw InputError{{},
                     "malformed JSON " + std::string(source) + ": " + json::printable(e.what())};
  }
}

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

// Why the embedded database file a connection string names cannot be opened, when it is
// missing or a directory (the engine's own message does not say); nullopt otherwise.
std::optional<std::string> missingDatabaseFile(const std::string& connectionString) {
  std::optional<std::string> provider, source, create;
  try {
    const drivers::ConnectionString cs = drivers::ConnectionString::parse(connectionString);
    provider = cs.get("Provider");
    source = cs.get("Data Source");
    create = cs.get("Create");
  } catch (const std::exception&) {
    return std::nullopt;  // the driver says what is wrong with it
  }
  if (!provider || !text::equalsIgnoreCase(*provider, "SQLite")) return std::nullopt;
  if (!source || source->empty() || source->starts_with(":memory:") || source->starts_with("file:"))
    return std::nullopt;
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(*source, ec);
  if (std::filesystem::is_directory(status)) return *source + " is a directory, not a database";
  const bool creates = create && (text::equalsIgnoreCase(*create, "yes") ||
                                  text::equalsIgnoreCase(*create, "true") || *create == "1");
  if (!std::filesystem::exists(status) && !creates)
    return "database file " + *source + " does not exist; create it with: nfpa init --db " +
           *source;
  return std::nullopt;
}

// The technical detail the component logs during a call: the rows it adds to LOG_MSG, read
// on the call's own connection before and after the call.
class LoggedDetail {
 public:
  explicit LoggedDetail(const Variant& connection) : connection_(asConnection(connection)) {
    if (!connection_ || connection_->State() != adStateOpen) return;
    try {
      const drivers::Answer last = connection_->execute("SELECT MAX(LOG_MSG_ID) FROM LOG_MSG");
      if (last && !last->rows.empty() && !last->rows[0].empty() && !last->rows[0][0].isNull())
        lastId_ = static_cast<long long>(toNumber(last->rows[0][0]));
      readable_ = true;
    } catch (const std::exception& e) {
      problem_ = e.what();
    }
  }

  void print(std::ostream& err, const Variant& dialect) const {
    if (!readable_) {
      err << "detail: cannot read LOG_MSG"
          << (problem_.empty() ? std::string(": the call has no open connection") : ": " + problem_)
          << '\n';
      return;
    }
    drivers::Answer rows;
    try {
      rows = connection_->execute(
          "SELECT MSG01, MSG02, MSG03, MSG04, MSG05 FROM LOG_MSG WHERE LOG_MSG_ID > " +
          std::to_string(lastId_) + " ORDER BY LOG_MSG_ID");
    } catch (const std::exception& e) {
      err << "detail: cannot read LOG_MSG: " << e.what() << '\n';
      return;
    }
    if (!rows || rows->rows.empty()) {
      const bool noDialect = dialect.isEmpty() || dialect.isNull() ||
                             (dialect.isText() && text::trim(dialect.str()).empty());
      err << "detail: nothing was logged during the call"
          << (noDialect ? " (the component logs only when invntBase_dados names the dialect: "
                          "give --dialect)"
                        : "")
          << '\n';
      return;
    }
    for (const std::vector<Variant>& row : rows->rows) {
      std::string logged;
      for (const Variant& piece : row)
        if (!piece.isNull() && !piece.isEmpty()) logged += toText(piece);
      err << "detail: " << logged << '\n';
    }
  }

 private:
  std::shared_ptr<Connection> connection_;
  bool readable_ = false;
  std::string problem_;
  long long lastId_ = 0;
};

int runCall(const CallOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
  registerClasses();
  std::shared_ptr<Dispatch> component = createObject(NFPA::kProgId);

  const MethodDescription* method = findMethod(options.method);
  if (!method) {
    err << "nfpa: unknown method \"" << options.method << "\" (nfpa methods lists them)\n";
    return kUsage;
  }
  std::vector<std::string> names;
  for (const MethodParameter& p : method->parameters) names.emplace_back(p.name);

  ordered_json input;
  try {
    input = readInput(in, "on standard input");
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

  // Values taken from earlier calls' outputs.
  for (const std::string& take : options.takes) {
    const std::size_t equals = take.find('='), colon = take.rfind(':');
    if (equals == std::string::npos || colon == std::string::npos || colon < equals) {
      err << "nfpa: --take " << take << ": write NAME=FILE:PARAMETER\n";
      return kUsage;
    }
    const std::string name = take.substr(0, equals),
                      file = take.substr(equals + 1, colon - equals - 1),
                      from = take.substr(colon + 1);
    const std::size_t i = indexOf(name);
    if (i == names.size()) {
      err << "nfpa: --take: unknown parameter \"" << json::printable(name) << "\" of "
          << method->name << '\n';
      return kUsage;
    }
    std::ifstream source(file);
    if (!source) {
      err << "nfpa: --take: cannot read " << file << '\n';
      return kUsage;
    }
    try {
      ordered_json earlier = readInput(source, "in the file");
      if (earlier.is_object() && earlier.contains("params") && earlier["params"].is_object())
        earlier = std::move(earlier["params"]);
      // PARAMETER[N]: column N of a matrix, as a one-dimensional array over its rows.
      std::string parameter = from;
      std::optional<std::int32_t> column;
      if (const auto open = from.find('['); open != std::string::npos && from.back() == ']') {
        parameter = from.substr(0, open);
        try {
          column = std::stoi(from.substr(open + 1, from.size() - open - 2));
        } catch (const std::exception&) {
          err << "nfpa: --take: " << from << ": write PARAMETER[COLUMN] with a column number\n";
          return kUsage;
        }
      }
      if (!earlier.is_object() || !earlier.contains(parameter)) {
        err << "nfpa: --take: " << file << " holds no parameter " << json::printable(parameter)
            << '\n';
        return kUsage;
      }
      Variant value = json::decode(earlier[parameter], parameter);
      if (column) {
        if (!value.isArray() || value.array().dims() != 2 || *column < value.array().lbound(1) ||
            *column > value.array().ubound(1)) {
          err << "nfpa: --take: " << parameter << " in " << file << " has no column " << *column
              << '\n';
          return kUsage;
        }
        const SafeArray& m = value.array();
        SafeArray picked({{m.lbound(2), m.ubound(2)}});
        for (std::int32_t r = m.lbound(2); r <= m.ubound(2); ++r) picked(r) = m(*column, r);
        value = Variant(std::move(picked));
      }
      args[i] = std::move(value);
    } catch (const InputError& e) {
      err << "nfpa: --take: " << file << ": " << e.what << '\n';
      return kUsage;
    } catch (const json::DecodeError& e) {
      err << "nfpa: --take: " << file << ": parameter " << from << ": " << e.what() << '\n';
      return kUsage;
    }
    given[i] = true;
  }

  // The connection, the dialect and the user id: what the command line gives wins over the
  // JSON, so that the output of a call can be sent to another database.
  const std::size_t connectionAt = method->indexOf(Role::Connection);
  std::optional<std::string> connectionString;
  if (!options.connection.empty()) {
    connectionString = options.connection;
  } else if (!options.db.empty()) {
    connectionString = "Provider=SQLite;Data Source=" + options.db;
  } else if (!given[connectionAt]) {
    err << kNoDatabase << '\n';
    return kUsage;
  } else if (args[connectionAt].isText()) {
    connectionString = args[connectionAt].str();
  }  // any other value in the JSON goes to the method as it is
  if (connectionString) {
    if (std::optional<std::string> missing = missingDatabaseFile(*connectionString)) {
      err << "nfpa: cannot open connection \""
          << json::printable(drivers::redactedConnectionString(*connectionString))
          << "\": " << *missing << '\n';
      return kUsage;
    }
    std::optional<Variant> connection = openConnection(*connectionString, err);
    if (!connection) return kUsage;
    args[connectionAt] = std::move(*connection);
  }
  if (!options.dialect.empty()) args[method->indexOf(Role::Dialect)] = Variant(options.dialect);
  if (!options.user.empty()) args[method->indexOf(Role::User)] = userValue(options.user);

  std::optional<LoggedDetail> detail;
  if (options.detail) detail.emplace(args[connectionAt]);
  Variant result;
  try {
    std::optional<TracePrinter> tracing;
    if (options.trace) tracing.emplace(err);
    result = component->invoke(method->name, args);
  } catch (const std::exception& e) {
    err << "nfpa: " << method->name << " raised an error: " << json::printable(e.what()) << '\n';
    return kUsage;
  }
  if (detail) detail->print(err, args[method->indexOf(Role::Dialect)]);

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

  std::string initDb, initConnection;
  bool initDemo = false, initForce = false;
  CLI::App* init = app.add_subcommand(
      "init", "Build a reference database in an SQLite file, or on a server through ODBC");
  CLI::Option* initDbOption = init->add_option("--db", initDb, "Database file to create");
  CLI::Option* initConnectionOption = init->add_option(
      "--connection", initConnection,
      "Connection string of an empty database on a server (Provider=ODBC;...), where the "
      "tables, the procedures as functions and the data are created");
  initDbOption->excludes(initConnectionOption);
  init->callback([&] {
    if (initDb.empty() && initConnection.empty())
      throw CLI::ValidationError("init needs --db FILE or --connection STRING");
  });
  init->add_flag("--demo", initDemo, "Load the demo data as well");
  init->add_flag("--force", initForce, "Replace the file if it exists")
      ->excludes(initConnectionOption);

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
      "The database, the dialect and the user id given on the command line win over "
      "invntConecta_db, invntBase_dados and invntUsuario_internet_id in the JSON, so that the "
      "output of one call can be sent to another database. Without --db or --connection, the "
      "JSON must give invntConecta_db as a connection string.\n"
      "Exit status: 0 when the method returned 0, 1 when it returned 10, 2 for a usage or input "
      "error.");
  callCommand->add_option("METHOD", call.method, "Method name (nfpa methods lists them)")
      ->required();
  CLI::Option* dbOption = callCommand->add_option(
      "--db", call.db,
      "SQLite database file (connection Provider=SQLite;Data Source=FILE); wins over "
      "invntConecta_db in the JSON");
  CLI::Option* connectionOption =
      callCommand->add_option("--connection", call.connection,
                              "Whole connection string; wins over invntConecta_db in the JSON");
  dbOption->excludes(connectionOption);
  callCommand
      ->add_option("--dialect", call.dialect,
                   "Database dialect for invntBase_dados; wins over the JSON")
      ->check(CLI::IsMember({"SQLSERVER", "ORACLE"}));
  callCommand->add_option(
      "--user", call.user,
      "User id for invntUsuario_internet_id; wins over the JSON (a whole number is passed as "
      "an integer, anything else as text)");
  callCommand->add_flag("--trace", call.trace,
                        "Print every command text sent to the database on standard error");
  callCommand
      ->add_option(
          "--take", call.takes,
          "NAME=FILE:PARAMETER: parameter NAME of this call is what PARAMETER holds in FILE, the "
          "output of an earlier call (or any JSON object of parameters); wins over standard input")
      ->type_name("NAME=FILE:PARAMETER");
  callCommand->add_flag("--detail", call.detail,
                        "Print on standard error the technical detail the component logged "
                        "(rows added to LOG_MSG) during the call");

  std::string methodName;
  CLI::App* methodsCommand = app.add_subcommand(
      "methods",
      "List the methods with their parameters in order, or describe one: each parameter's "
      "direction (in, out, in/out) and the column layout of its matrices and arrays");
  methodsCommand->add_option("METHOD", methodName, "The method to describe");
  CLI::App* demoCommand = app.add_subcommand(
      "demo", "Walk through the methods on a fresh embedded database with demo data");
  std::string demoConnection = demo::kConnectionString;
  demoCommand->add_option("--connection", demoConnection,
                          "Walk through them on a server instead: the connection string of an "
                          "empty database (Provider=ODBC;...), which the demo fills first");

  std::string separator;
  for (CLI::App* command : {callCommand, demoCommand})
    command
        ->add_option("--decimal-separator", separator,
                     "Decimal separator of the component's number conversions; by default the "
                     "one of the numeric locale (LC_ALL, LC_NUMERIC, LANG)")
        ->type_name(", or .")
        ->check(CLI::Validator(
            [](std::string& value) {
              return value == "," || value == "." ? std::string()
                                                  : "the decimal separator is , or . not " + value;
            },
            ""));

  // A first word that names no command: say which word, and what the commands are.
  if (!args.empty() && !args[0].starts_with("-")) {
    std::string commands;
    bool known = false;
    for (const CLI::App* sub : app.get_subcommands({})) {
      known = known || sub->check_name(args[0]);
      commands += (commands.empty() ? "" : ", ") + sub->get_name();
    }
    if (!known) {
      err << "nfpa: unknown command \"" << args[0] << "\": the commands are " << commands
          << " (nfpa --help)\n";
      return kUsage;
    }
  }

  try {
    app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e, out, err);
    return status == 0 ? kSuccess : kUsage;
  }

  // The demo's registrations type their decimals with a comma: it runs with the comma unless
  // told otherwise.
  const DecimalSeparatorScope decimal(!separator.empty()      ? separator[0]
                                      : demoCommand->parsed() ? ','
                                                              : environmentDecimalSeparator());
  try {
    if (init->parsed())
      return initConnection.empty() ? runInit(initDb, initDemo, initForce, out, err)
                                    : runInitOnServer(initConnection, initDemo, out, err);
    if (callCommand->parsed()) return runCall(call, in, out, err);
    if (methodsCommand->parsed())
      return methodName.empty() ? runMethods(out) : describeMethod(methodName, out, err);
    if (demoCommand->parsed()) return demo::run(out, err, demoConnection);
  } catch (const std::exception& e) {
    err << "nfpa: " << e.what() << '\n';
    return kUsage;
  }
  return kUsage;
}

}  // namespace nfpa::cli
