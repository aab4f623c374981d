// nfpa demo: a walk through the component's methods on a fresh embedded database holding the
// demo data. Each step is one call; to show another method, add a step to steps() in
// demo_steps.cpp.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "component/nfpa.h"
#include "platform/variant.h"

namespace nfpa::demo {

// The in-memory database the demo builds and works on.
inline constexpr const char* kConnectionString = "Provider=SQLite;Data Source=:memory:demo";

// The parameters of the call a step is about to make, by name.
using Arguments = std::function<Variant&(std::string_view)>;
// A parameter of an earlier step (its key, the parameter's name) as its call left it.
using Earlier = std::function<const Variant&(std::string_view, std::string_view)>;

struct Step {
  std::string title;   // what the step shows
  std::string method;  // the method called
  // The inputs that matter to this call, by parameter name. The connection, the dialect and
  // the user id are filled in for every step; every other parameter starts empty.
  std::vector<std::pair<std::string, Variant>> inputs;
  // The outputs shown after the call, besides the result code and outvntMsg_Ret. Arrays are
  // shown row by row (filled rows only), with arrays nested in them below their row; a matrix
  // with a column layout in the method table (component/nfpa.h) shows each cell with its
  // column's name, and the empty rows at its end with the reason they are there.
  std::vector<std::string> outputs;

  // Steps that go on from an earlier one: a step with a key keeps its parameters as the call
  // left them. `again` starts from all of them (an earlier call of the same method), `recall`
  // takes single values (this step's parameter, the earlier step's key and parameter), then
  // `inputs` and last `change` apply.
  std::string key = {};
  std::string again = {};
  struct Recall {
    std::string parameter, step, from;
  };
  std::vector<Recall> recall = {};
  std::function<void(const Arguments&, const Earlier&)> change = {};
  // Shows, after the call, the rows the registration tables hold and the totals of the
  // documents of the step's request.
  bool showTables = false;
};

const std::vector<Step>& steps();

// Makes every step's call on `connection` (which holds the demo data) without showing it,
// through `invoke` (the step's number from 1, its method, its arguments, which the call
// leaves as later steps take them), until `invoke` answers false: for tests that replay the
// walk-through.
using Invoker =
    std::function<bool(std::size_t, const MethodDescription&, std::vector<Variant>& args)>;
void walk(const Variant& connection, const Invoker& invoke);

// Builds the database, runs every step and shows it; 0 when the walk-through ran. The database
// is the in-memory one above, or the empty server database a connection string names, which
// the demo fills with the reference database and its demo data first.
int run(std::ostream& out, std::ostream& err,
        const std::string& connectionString = kConnectionString);

}  // namespace nfpa::demo
