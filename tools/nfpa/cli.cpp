// The command line of the tool: its commands and options (CLI11), read and handed to the
// command named (commands.h).
#include "cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <clocale>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "demo.h"
#include "nfpa/version.h"
#include "platform/text.h"
#include "refdb/refdb.h"

namespace nfpa::cli {

// Joins with ", " and adds no trailing separator: {"a", "b"} gives "a, b", and an empty list gives
// an empty string.
std::string joined(const std::vector<std::string>& items) {
  std::string s;
  for (const std::string& item : items) {
    if (!s.empty()) s += ", ";
    s += item;
  }
  return s;
}

namespace {

// The decimal separator of the environment's numeric locale (LC_ALL, then LC_NUMERIC, then
// LANG). The C library stays in its own locale: it is switched only long enough to read it.
char environmentDecimalSeparator() {
  // A null locale argument only queries the current setting. Its text is copied into previous
  // because a later setlocale call may overwrite the string it points to.
  const char* current = std::setlocale(LC_NUMERIC, nullptr);
  const std::string previous = current ? current : "C";
  char separator = '.';
  // An empty name selects the locale the environment names. If that fails, the separator stays
  // '.'. Only a comma is recognised; any other decimal point gives '.'.
  if (std::setlocale(LC_NUMERIC, "")) {
    const std::lconv* lc = std::localeconv();
    if (lc && lc->decimal_point && lc->decimal_point[0] == ',') separator = ',';
  }
  // The restore runs even when the switch failed, so the C library's number handling stays as it
  // was for the rest of the run.
  std::setlocale(LC_NUMERIC, previous.c_str());
  return separator;
}

// How many single-character edits make `a` into `b` (Levenshtein). Option names are ASCII.
std::size_t editDistance(std::string_view a, std::string_view b) {
  // Keeps one row of the table: row[j] is the distance from the first i characters of a to the
  // first j of b. diagonal keeps the previous row's row[j-1] before that cell is overwritten.
  // "dialet" against "dialect" ends at 1, one insertion.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The option of `command` that an unknown option was most likely meant to be: the nearest by
// edit distance (one edit for a short name, two for a longer one), else the only one it begins;
// empty when none is near.
std::string nearestOption(const CLI::App& command, const std::string& typed) {
  // toldUnknownOptions passes only words that start with '-' and hold a character other than '-',
  // so the substr start is always found. The threshold is 1 edit for bare names of up to 4
  // characters and 2 for longer ones.
  const std::string bare = typed.substr(typed.find_first_not_of('-'));
  std::string nearest, begun;
  std::size_t best = bare.size() <= 4 ? 1 : 2;
  int begins = 0;
  for (const CLI::Option* option : command.get_options()) {
    for (const std::string& name : option->get_lnames()) {
      // The first name within the threshold is taken, and afterwards only a strictly closer one
      // replaces it, so ties keep the option listed first. "--dbb" gives bare "dbb", threshold 1,
      // and "db" at distance 1, which answers "--db".
      if (const std::size_t d = editDistance(bare, name);
          d <= best && (nearest.empty() || d < best)) {
        best = d;
        nearest = "--" + name;
      }
      // The prefix fallback needs at least 3 typed characters and exactly one name that begins
      // with them. "--det" begins only "detail", which answers "--detail". Under serve, "--con"
      // begins both "connection" and "connections", so begins is 2 and nothing is offered.
      if (bare.size() >= 3 && name.starts_with(bare)) {
        ++begins;
        begun = "--" + name;
      }
    }
  }
  // A match by edit distance wins over a match by prefix.
  return !nearest.empty() ? nearest : begins == 1 ? begun : std::string();
}

// Says on `err` which words of the command line are options `command` does not have, each with
// the option it was likely meant to be; false when there is none.
bool toldUnknownOptions(const CLI::App& command, const std::vector<std::string>& extras,
                        std::ostream& err) {
  // A command is named "nfpa init", "nfpa call" and so on; the app itself has no parent and is
  // just "nfpa".
  const std::string name = command.get_parent() ? "nfpa " + command.get_name() : "nfpa";
  bool told = false;
  for (const std::string& extra : extras) {
    // Skips words that are not options: positional words, a lone "-", and words made only of
    // dashes, such as "--".
    if (extra.size() < 2 || extra[0] != '-' || extra.find_first_not_of('-') == std::string::npos)
      continue;
    // For "--dialect=ORACLE", only "--dialect" is matched and named, and the value is dropped.
    const std::string typed = extra.substr(0, extra.find('='));
    const std::string nearest = nearestOption(command, typed);
    err << name << ": unknown option " << typed;
    if (!nearest.empty()) err << "; did you mean " << nearest << '?';
    err << " (" << name << " --help lists the options)\n";
    told = true;
  }
  return told;
}

// --help-all: the help of the tool and then of each command, whole (footers with exit status
// and example included), in the form help2man makes the manual page of: "*nfpa COMMAND*" starts
// a section of the page, "Options of nfpa COMMAND:" a subsection. Every other help is CLI11's.
class ManualFormatter : public CLI::Formatter {
 public:
  // Only the top-level app's help in All mode, which --help-all asks for, is rebuilt here. Help
  // for a single command, and every other mode, goes to CLI11 unchanged.
  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override {
    if (mode != CLI::AppFormatMode::All || app->get_parent())
      return CLI::Formatter::make_help(app, name, mode);
    // The result starts with the tool's own normal help, and each command's section is appended
    // after it.
    std::string text = CLI::Formatter::make_help(app, name, CLI::AppFormatMode::Normal);
    // Commands come in the order they were added to the app.
    for (const CLI::App* command : app->get_subcommands({})) {
      const std::string full = app->get_name() + " " + command->get_name();
      std::string usage = make_usage(command, full);
      usage.erase(0, usage.find(full));  // without its label: the section names the command
      text += "\n*" + full + "*\n" + usage + "\n" + command->get_description() + "\n";
      const auto positional = [](const CLI::Option* o) { return o->get_positional(); };
      // The Arguments group appears only for commands that take positional words, such as METHOD
      // of call and methods. The Options group is always added.
      if (const std::vector<const CLI::Option*> arguments = command->get_options(positional);
          !arguments.empty())
        text += make_group("Arguments of " + full, true, arguments);
      text +=
          make_group("Options of " + full, false,
                     command->get_options([](const CLI::Option* o) { return o->nonpositional(); }));
      text += "\n" + make_footer(command);
    }
    return text;
  }
};

}  // namespace

// Builds the CLI11 app, with each command's options bound to locals declared here. It refuses an
// unknown first word itself, parses, sets the decimal separator for the run, and hands over to the
// parsed command. The return is the exit status: kSuccess, kUsage, or the command's own. The
// locals that the init callback captures by reference live until parse has finished, because parse
// runs inside this function.
int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err) {
  CLI::App app(
      "Invoice declarations (NFPA) of container shipment requests: builds a reference "
      "database, calls the component's methods with JSON parameters, walks through a "
      "demo.",
      "nfpa");
  app.formatter(std::make_shared<ManualFormatter>());
  app.set_version_flag("--version", "nfpa " NFPA_VERSION, "Print the version and exit");
  // Exactly one command must be named, so a bare "nfpa" is a parse error and ends as kUsage.
  app.require_subcommand(1);

  std::string initDb, initConnection;
  bool initDemo = false, initForce = false;
  std::int64_t initHistory = 0;
  CLI::App* init = app.add_subcommand(
      "init", "Build a reference database in an SQLite file, or on a server through ODBC");
  CLI::Option* initDbOption = init->add_option("--db", initDb, "Database file to create");
  CLI::Option* initConnectionOption = init->add_option(
      "--connection", initConnection,
      "Connection string of an empty database on a server (Provider=ODBC;...), where the "
      "tables, the procedures as functions and the data are created");
  // --db and --connection exclude each other. The callback covers the case where neither is given,
  // and its ValidationError comes out of parse as a ParseError, so it is reported as a usage
  // error.
  initDbOption->excludes(initConnectionOption);
  init->callback([&] {
    if (initDb.empty() && initConnection.empty())
      throw CLI::ValidationError("init needs --db FILE or --connection STRING");
  });
  init->add_flag("--demo", initDemo, "Load the demo data as well");
  // The range starts at 1, so the default of 0 can only mean that no history was asked for.
  init->add_option("--history", initHistory,
                   "Also write the history of a terminal that has registered N invoice "
                   "declarations, in bulk, on top of the demo data (implies --demo; the spread "
                   "is described in refdb/history.sql)")
      ->check(CLI::Range(std::int64_t{1}, refdb::kMaxHistory))
      ->option_text("N");
  // --force cannot be combined with --connection, and the server branch of the dispatch passes
  // force as false in any case.
  init->add_flag("--force", initForce, "Replace the file if it exists")
      ->excludes(initConnectionOption);
  init->footer(
      "Exit status: 0 when the database was built, 1 when building it failed, 2 for a usage "
      "error (the file exists and --force was not given, its folder does not exist, the "
      "connection cannot be opened).\n\n"
      "Example:\n\n"
      "  $ nfpa init --db terminal.db --demo");

  // The call's options are filled straight into this CallOptions, which runCall receives whole.
  CallOptions call;
  CLI::App* callCommand =
      app.add_subcommand("call", "Call a method with its parameters as JSON on standard input");
  callCommand->footer(
      "Standard input holds one JSON object whose keys are the method's parameter names (the "
      "output of another call is accepted too); parameters it does not name start empty. The "
      "output is the result code and every parameter after the call.\n"
      "Values are written in the JSON form of Variants that the service and the C interface use "
      "too: null, texts, numbers, true and false, arrays as nested lists (outer index first), "
      "and tagged objects such as {\"$empty\": true}; the header comment of src/json/variant.h "
      "in the source tree describes every form.\n"
      "The database, the dialect and the user id given on the command line win over "
      "invntConecta_db, invntBase_dados and invntUsuario_internet_id in the JSON, so that the "
      "output of one call can be sent to another database. Without --db or --connection, the "
      "JSON must give invntConecta_db as a connection string.\n"
      "\nExit status: 0 when the method returned 0, 1 when it returned 10, 2 for a usage or "
      "input error.\n\n"
      "Example:\n\n"
      "  $ echo '{\"INvntSolicit_Embarque_Container_ID\": 1}' | nfpa call "
      "gConsulta_Lista_Emb_Dest_PA --db terminal.db --dialect SQLSERVER --user 7");
  callCommand->add_option("METHOD", call.method, "Method name (nfpa methods lists them)")
      ->required();
  CLI::Option* dbOption = callCommand->add_option(
      "--db", call.db,
      "SQLite database file (connection Provider=SQLite;Data Source=FILE); wins over "
      "invntConecta_db in the JSON");
  CLI::Option* connectionOption =
      callCommand->add_option("--connection", call.connection,
                              "Whole connection string; wins over invntConecta_db in the JSON");
  // The call takes at most one of the two database options. With neither, connect falls back to
  // invntConecta_db in the JSON.
  dbOption->excludes(connectionOption);
  callCommand
      ->add_option("--dialect", call.dialect,
                   "Database dialect for invntBase_dados; wins over the JSON")
      ->check(CLI::IsMember({"SQLSERVER", "ORACLE"}));
  callCommand->add_option(
      "--user", call.user,
      "User id for invntUsuario_internet_id; wins over the JSON (a whole number is passed as "
      "an integer, anything else as text)");
  callCommand->add_flag(
      "--trace", call.trace,
      "Print every command text sent to the database on standard error (on a server, also the "
      "text the server received in its stead)");
  // --take may repeat, and each occurrence is appended to call.takes in command-line order, which
  // is the order takeEarlier applies them.
  callCommand
      ->add_option(
          "--take", call.takes,
          "NAME=FILE:PARAMETER: parameter NAME of this call is what PARAMETER holds in FILE, the "
          "output of an earlier call (or any JSON object of parameters); wins over standard input")
      ->type_name("NAME=FILE:PARAMETER");
  callCommand->add_flag("--detail", call.detail,
                        "Print on standard error the technical detail the component logged "
                        "(rows added to LOG_MSG) during the call, and the rows it could not "
                        "write there");

  std::string methodName;
  CLI::App* methodsCommand = app.add_subcommand(
      "methods",
      "List the methods with their parameters in order, or describe one: each parameter's "
      "direction (in, out, in/out) and the column layout of its matrices and arrays");
  methodsCommand->add_option("METHOD", methodName, "The method to describe");
  methodsCommand->footer(
      "Exit status: 0, or 2 for a usage error (a method that does not exist).\n\n"
      "Example:\n\n"
      "  $ nfpa methods gGrava_NF_PA");
  CLI::App* demoCommand = app.add_subcommand(
      "demo", "Walk through the methods on a fresh embedded database with demo data");
  demoCommand->footer(
      "Exit status: 0 when every step ran, 1 when the demo database could not be built or a step "
      "failed, 2 for a usage error.\n\n"
      "Example:\n\n"
      "  $ nfpa demo");
  // The default is the embedded demo's connection string, so --connection replaces it and is not
  // required.
  std::string demoConnection = demo::kConnectionString;
  demoCommand->add_option("--connection", demoConnection,
                          "Walk through them on a server instead: the connection string of an "
                          "empty database (Provider=ODBC;...), which the demo fills first");

  ServeOptions serve;
  CLI::App* serveCommand =
      app.add_subcommand("serve", "Serve the methods over HTTP and JSON until SIGTERM or SIGINT");
  serveCommand->footer(
      "/v2 serves declarations as documents with named fields, one HTTP status per outcome and "
      "refusals as RFC 9457 problems (POST /v2/declarations registers one; GET /v2/openapi.json "
      "describes every route). POST /v1/methods/METHOD takes the JSON object nfpa call reads and "
      "answers {\"result\": N, \"params\": {...}}; GET /v1/methods, /v1/openapi.json, /docs, "
      "/healthz, /readyz and /metrics describe and watch it. The first line of the output is the "
      "address "
      "it listens on. invntConecta_db is the service's own: a request may not name it.\n\n"
      "Exit status: 0 when stopped by SIGTERM or SIGINT, 2 for a usage error or when it cannot "
      "start (no database, a connection string that names no Provider, a database file that does "
      "not exist, an address it cannot listen on).\n\n"
      "Example:\n\n"
      "  $ nfpa serve --db terminal.db --listen 127.0.0.1:8080 &\n"
      "  $ curl -s localhost:8080/v1/methods/gConsulta_Lista_Emb_Dest_PA "
      "-H 'Content-Type: application/json' "
      "-d '{\"invntUsuario_internet_id\": 7, \"INvntSolicit_Embarque_Container_ID\": 1}'");
  CLI::Option* serveDb =
      serveCommand->add_option("--db", serve.db, "SQLite database file the service calls on");
  CLI::Option* serveConnection = serveCommand->add_option(
      "--connection", serve.connection, "Connection string of the service's database");
  CLI::Option* serveDemo = serveCommand->add_flag(
      "--demo", serve.demo,
      "An in-memory database with the demo data, built when the service starts (its decimal "
      "separator is then the comma unless told otherwise)");
  // The three database sources of serve exclude one another pairwise; naming none of them is not
  // refused here.
  serveDb->excludes(serveConnection)->excludes(serveDemo);
  serveConnection->excludes(serveDemo);
  serveCommand
      ->add_option("--dialect", serve.dialect, "invntBase_dados of a call that does not give it")
      ->check(CLI::IsMember({"SQLSERVER", "ORACLE"}));
  serveCommand
      ->add_option("--listen", serve.listen,
                   "ADDRESS:PORT to listen on (PORT 0: any free one; the output says "
                   "which)")
      ->capture_default_str();
  // capture_default_str shows the field's current value as the default in help, so the defaults
  // shown are those ServeOptions starts with.
  serveCommand
      ->add_option("--workers", serve.workers, "Calls served at once, one database connection each")
      ->check(CLI::Range(1, 1024))
      ->capture_default_str();
  serveCommand
      ->add_option("--connections", serve.connections,
                   "Requests handled at once, a thread each (a connection holds none while its "
                   "client sends a request or keeps it idle)")
      ->check(CLI::Range(1, 4096))
      ->capture_default_str();
  serveCommand
      ->add_option("--worker-wait", serve.workerWait,
                   "Seconds a call waits for a free worker before it is answered 503")
      ->check(CLI::Range(0, 3600))
      ->capture_default_str();
  serveCommand
      ->add_option("--key-hours", serve.keyHours,
                   "Hours the answer of a /v2 request with an Idempotency-Key is kept for its "
                   "retries")
      ->check(CLI::Range(1, 24 * 365))
      ->capture_default_str();
  // The bounds are shifted in std::size_t, so the 2^32 upper limit does not overflow an int shift.
  serveCommand
      ->add_option("--max-body", serve.maxBody, "Largest request body taken, in bytes (413 above)")
      ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 32))
      ->capture_default_str();
  // No default is captured here, because the default the help text states depends on --max-body.
  serveCommand
      ->add_option("--max-bodies", serve.maxBodies,
                   "Request bodies held at once, all together, in bytes (a chunked one counts "
                   "at --max-body; 503 above); four times --max-body by default")
      ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 40));
  serveCommand->add_option(
      "--token-file", serve.tokenFile,
      "Bearer tokens callers must present, one per line (re-read on SIGHUP); without it the "
      "service listens on a loopback address only");

  // One string is bound by three commands. Only one command parses, so it holds the value given to
  // whichever command ran.
  std::string separator;
  for (CLI::App* command : {callCommand, demoCommand, serveCommand})
    command
        ->add_option("--decimal-separator", separator,
                     "Decimal separator of the component's number conversions; by default the "
                     "one of the numeric locale (LC_ALL, LC_NUMERIC, LANG)")
        ->type_name(", or .")
        ->check(CLI::Validator(
            [](std::string& value) {
              // An empty string accepts the value, and any other string is the refusal message.
              // Because only "," and "." pass, separator[0] is always one of them when separator
              // is not empty.
              return value == "," || value == "." ? std::string()
                                                  : "the decimal separator is , or . not " + value;
            },
            ""));

  // Set after the commands, which would take them over.
  app.set_help_all_flag("--help-all",
                        "Print the help of every command, as the manual page (man nfpa) has it");
  app.footer(
      "nfpa COMMAND --help describes a command, nfpa --help-all all of them.\n\n"
      "Exit status: 2 for a usage error (an unknown command or option); each command's help "
      "tells its own.");

  // A first word that names no command: say which word, and what the commands are.
  if (!args.empty() && !args[0].starts_with("-")) {
    // This check runs before parsing, so a first word that names no command gets the list of
    // commands rather than CLI11's message. A word starting with '-' is left to CLI11, for example
    // --help or --version.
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
    // CLI11's vector overload takes the words in reverse order, so the arguments are reversed
    // before they are handed over.
    app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
  } catch (const CLI::ParseError& e) {
    // Words the command line did not take: an option that is no option of the command is named
    // with the one it was likely meant to be.
    if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
      // The options searched are those of the command that parsed, or the app's own when none did.
      // remaining(true) also gathers the words its commands left.
      CLI::App* command = &app;
      for (CLI::App* sub : app.get_subcommands({}))
        if (sub->parsed()) command = sub;
      if (toldUnknownOptions(*command, app.remaining(true), err)) return kUsage;
    }
    // app.exit prints CLI11's message and returns its status. Help and version requests also
    // arrive here, as errors with status 0, which map to kSuccess; any other status becomes
    // kUsage.
    const int status = app.exit(e, out, err);
    return status == 0 ? kSuccess : kUsage;
  }

  // The demo's registrations type their decimals with a comma: it runs with the comma unless
  // told otherwise.
  const text::DecimalSeparatorScope decimal(!separator.empty() ? separator[0]
                                            : demoCommand->parsed() ||
                                                    (serveCommand->parsed() && serve.demo)
                                                ? ','
                                                : environmentDecimalSeparator());
  // The decimal separator scope above stays in force through the whole dispatch. Each command's
  // return value is the exit status, and an exception that escapes a command is printed and
  // becomes kUsage.
  try {
    if (init->parsed())
      return initConnection.empty()
                 ? runInit(initDb, {initDemo, initForce, initHistory}, out, err)
                 : runInitOnServer(initConnection, {initDemo, false, initHistory}, out, err);
    if (callCommand->parsed()) return runCall(call, in, out, err);
    if (methodsCommand->parsed())
      return methodName.empty() ? runMethods(out) : describeMethod(methodName, out, err);
    if (demoCommand->parsed()) return demo::run(out, err, demoConnection);
    if (serveCommand->parsed()) return runServe(serve, out, err);
  } catch (const std::exception& e) {
    err << "nfpa: " << e.what() << '\n';
    return kUsage;
  }
  // A usage error is returned when none of the command branches returned.
  return kUsage;
}

}  // namespace nfpa::cli
