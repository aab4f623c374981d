/*
 * Runs the demo walk-through: each step from steps() becomes one call of the component, with its
 * arguments built by argumentsOf from the step's own inputs and from what earlier keyed steps left
 * in a Memory map. run() builds the database, reads system parameter 3076 into the Facts that the
 * output needs, then runs the steps in order through runStep, which prints the call, its result
 * and the chosen outputs. walk() builds the same arguments but hands each call to the caller's
 * Invoker instead of printing. In both, a step's parameters are stored only after its call, so a
 * later step sees them as that call left them.
 */
#include "demo.h"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "ado/ado.h"
#include "component/nfpa.h"
#include "demo_show.h"
#include "drivers/driver.h"
#include "platform/automation.h"
#include "platform/text.h"
#include "refdb/refdb.h"

namespace nfpa::demo {

namespace {

// Every step runs as this user, on this dialect. User 1 sees the technical detail of a
// failure, which is what the walk-through wants to show.
constexpr int kUserId = 1;
constexpr const char* kDialect = "SQLSERVER";

// The parameters of the steps with a key, as their calls left them.
struct Kept {
  // The method found by findMethod, needed to look up the kept parameters by name.
  const MethodDescription* method;
  std::vector<Variant> args;
  std::size_t number;  // the step's number, as the walk-through shows it
};
using Memory = std::map<std::string, Kept, std::less<>>;

// The index of a method's parameter.
std::size_t at(const MethodDescription& m, std::string_view name) {
  // Throws rather than returning a bad index, so a step that names a parameter its method lacks
  // stops the run with both names in the message.
  if (std::optional<std::size_t> i = m.indexOf(name)) return *i;
  throw std::logic_error("demo step: " + std::string(m.name) + " has no parameter " +
                         std::string(name));
}

// The arguments of a step's call, from the earlier calls it goes on from and its inputs; what
// the walk-through shows of them goes into `shown`.
std::vector<Variant> argumentsOf(const Step& step, const MethodDescription* method,
                                 const Variant& connectionValue, const Memory& memory,
                                 std::vector<std::string>& shown) {
  // Looks up a keyed earlier step; a key no earlier step stored throws, so a step must come after
  // every step it names.
  auto kept = [&](const std::string& key) -> const Kept& {
    const auto it = memory.find(key);
    if (it == memory.end()) throw std::logic_error("demo step: no earlier step " + key);
    return it->second;
  };
  // Every parameter starts Empty, one per entry of the method's parameter list.
  std::vector<Variant> args(method->parameters.size());
  // The copied vector is then indexed with this method's parameters, so the step named by again is
  // expected to be a call of the same method.
  if (!step.again.empty()) {
    args = kept(step.again).args;
    args[method->indexOf(Role::Message)] = Variant();  // as a front end clears it
    shown.push_back("the parameters as step " + std::to_string(kept(step.again).number) +
                    " left them");
  }
  for (const Step::Recall& r : step.recall) {
    const Kept& from = kept(r.step);
    args[at(*method, r.parameter)] = from.args[at(*from.method, r.from)];
    shown.push_back(r.parameter + " = " + r.from + " of step " + std::to_string(from.number));
  }
  // Set after again and recall, so these three hold this run's values whatever earlier calls left
  // in them; inputs and change come later still and may override them.
  args[method->indexOf(Role::Connection)] = connectionValue;
  args[method->indexOf(Role::Dialect)] = kDialect;
  args[method->indexOf(Role::User)] = kUserId;
  for (const auto& [name, value] : step.inputs) {
    args[at(*method, name)] = value;
    shown.push_back(name + " = " + show(value));
  }
  // change runs last, with access by name to this call's parameters and, through an earlier step's
  // key and a parameter name, to what that step's call left.
  if (step.change)
    step.change([&](std::string_view name) -> Variant& { return args[at(*method, name)]; },
                [&](std::string_view key, std::string_view name) -> const Variant& {
                  const Kept& from = kept(std::string(key));
                  return from.args[at(*from.method, name)];
                });
  return args;
}

const MethodDescription& methodOf(const Step& step) {
  const MethodDescription* method = findMethod(step.method);
  if (!method) throw std::logic_error("demo step: no method " + step.method);
  return *method;
}

void runStep(std::ostream& out, Dispatch& component, Connection& connection,
             const Variant& connectionValue, std::size_t n, const Step& step, const Facts& facts,
             Memory& memory) {
  const MethodDescription* method = &methodOf(step);
  std::vector<std::string> shown;
  std::vector<Variant> args = argumentsOf(step, method, connectionValue, memory, shown);

  // For example "3. title" on one line, then "MethodName(a = 1, b = "x")" built from shown.
  out << n << ". " << step.title << '\n' << method->name << '(';
  for (std::size_t i = 0; i < shown.size(); ++i) out << (i ? ", " : "") << shown[i];
  out << ")\n";

  // The call may change args in place, and everything below reads them as it left them.
  const Variant result = component.invoke(method->name, args);
  const Variant& message = args[method->indexOf(Role::Message)];
  out << "  result " << show(result)
      << ", outvntMsg_Ret = " << (blank(message) ? std::string("(none)") : show(message)) << '\n';
  for (const std::string& name : step.outputs) {
    const std::size_t i = at(*method, name);
    showOutput(out, method->parameters[i], args[i], facts);
  }
  if (step.showTables) {
    // The request id is looked up under either of two parameter names; with neither, the Empty
    // request makes showTables print only the row counts.
    std::optional<std::size_t> request = method->indexOf("IOvntSolicit_Embarque_Container_ID");
    if (!request) request = method->indexOf("INvntSolicit_Embarque_Container_ID");
    showTables(out, connection, request ? args[*request] : Variant());
  }
  out << '\n';
  // Stored after the call and the printing; args is moved here, so nothing may read it after this
  // line.
  if (!step.key.empty()) memory[step.key] = Kept{method, std::move(args), n};
}

}  // namespace

// Unlike run, nothing is printed and exceptions from argumentsOf or invoke reach the caller.
void walk(const Variant& connection, const Invoker& invoke) {
  Memory memory;
  std::size_t n = 0;
  for (const Step& step : steps()) {
    const MethodDescription& method = methodOf(step);
    std::vector<std::string> shown;
    std::vector<Variant> args = argumentsOf(step, &method, connection, memory, shown);
    // n is incremented before the call, so numbers start at 1; a false answer returns before this
    // step is stored.
    if (!invoke(++n, method, args)) return;
    if (!step.key.empty()) memory[step.key] = Kept{&method, std::move(args), n};
  }
}

int run(std::ostream& out, std::ostream& err, const std::string& connectionString) {
  registerClasses();
  auto connection = std::make_shared<Connection>(connectionString);
  try {
    connection->Open();
    // A failure to open or build throws; run reports it and returns 1 before any step runs.
    refdb::build(*connection, true);
  } catch (const std::exception& e) {
    err << "nfpa demo: cannot build the demo database: " << e.what() << '\n';
    return 1;
  }
  // Every call receives the connection as an object Variant that shares ownership with it.
  const Variant connectionValue{std::shared_ptr<Object>(connection)};
  // The database is called embedded only when the string equals kConnectionString exactly; the
  // string printed is the redacted form.
  out << "NFPA demo on a fresh " << (connectionString == kConnectionString ? "embedded" : "server")
      << " database (" << drivers::redactedConnectionString(connectionString) << "), dialect "
      << kDialect << ", user " << kUserId << ", decimal separator \"" << text::decimalSeparator()
      << "\" (the registrations type their decimals with a comma, as the number check asks "
         "under a Brazilian locale)\n\n";

  Facts facts;
  try {
    const drivers::Answer parameter = connection->execute(
        "SELECT PARAMETRO FROM TAB_PARAMETRO_SISTEMA WHERE TAB_PARAMETRO_SISTEMA_ID = 3076");
    // A missing answer or no rows gives "none", which the invoice layout's note prints as it is.
    facts.minimumRows =
        parameter && !parameter->rows.empty() ? toText(parameter->rows[0][0]) : std::string("none");
  } catch (const std::exception& e) {
    err << "nfpa demo: cannot read system parameter 3076: " << e.what() << '\n';
    return 1;
  }

  std::shared_ptr<Dispatch> component = createObject(NFPA::kProgId);
  std::size_t n = 0;
  Memory memory;
  try {
    // ++n happens before runStep, so on an exception n is the number of the step that failed.
    for (const Step& step : steps())
      runStep(out, *component, *connection, connectionValue, ++n, step, facts, memory);
  } catch (const std::exception& e) {
    err << "nfpa demo: step " << n << " failed: " << e.what() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace nfpa::demo
