// nfpa call: one call of a method of the component, as a front end makes it. The parameters
// come from JSON (call_input.cpp), the connection is opened as a front end opens the one it
// hands over, and the output is the result code with every parameter after the call.
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ado/ado.h"
#include "call_database.h"
#include "call_input.h"
#include "commands.h"
#include "component/nfpa.h"
#include "db/log.h"
#include "drivers/driver.h"
#include "json/call.h"
#include "json/variant.h"
#include "platform/automation.h"
#include "platform/text.h"

namespace nfpa::cli {

namespace {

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

  // The rows the call added to LOG_MSG, then those it could not write there (`lost`).
  void print(std::ostream& err, const Variant& dialect, const LostLogRows& lost) const {
    const bool printed = printLogged(err);
    for (const LostLogRow& row : lost.rows())
      err << "detail: " << json::printable(describe(row)) << '\n';
    if (printed || !lost.empty()) return;
    const bool noDialect = dialect.isEmpty() || dialect.isNull() ||
                           (dialect.isText() && text::trim(dialect.str()).empty());
    err << "detail: nothing was logged during the call"
        << (noDialect ? " (the component logs only when invntBase_dados names the dialect: "
                        "give --dialect)"
                      : "")
        << '\n';
  }

 private:
  // Prints the rows the call added to LOG_MSG, or why they cannot be read; false when there was
  // nothing to print.
  bool printLogged(std::ostream& err) const {
    if (!readable_) {
      err << "detail: cannot read LOG_MSG"
          << (problem_.empty() ? std::string(": the call has no open connection") : ": " + problem_)
          << '\n';
      return true;
    }
    drivers::Answer rows;
    try {
      rows = connection_->execute(
          "SELECT MSG01, MSG02, MSG03, MSG04, MSG05 FROM LOG_MSG WHERE LOG_MSG_ID > " +
          std::to_string(lastId_) + " ORDER BY LOG_MSG_ID");
    } catch (const std::exception& e) {
      err << "detail: cannot read LOG_MSG: " << e.what() << '\n';
      return true;
    }
    if (!rows || rows->rows.empty()) return false;
    for (const auto row : rows->rows) {
      std::string logged;
      for (const Variant& piece : row)
        if (!piece.isNull() && !piece.isEmpty()) logged += toText(piece);
      err << "detail: " << logged << '\n';
    }
    return true;
  }

  std::shared_ptr<Connection> connection_;
  bool readable_ = false;
  std::string problem_;
  long long lastId_ = 0;
};

// The method's result code; nullopt, said on `err`, when it raised an error instead.
std::optional<Variant> invoke(Dispatch& component, const CallOptions& options,
                              const MethodDescription& method, std::vector<Variant>& args,
                              std::ostream& err) {
  std::optional<LoggedDetail> detail;
  if (options.detail) detail.emplace(args[method.indexOf(Role::Connection)]);
  // A log row the component could not write is told once: in the detail, or on its own.
  LostLogRows lost;
  auto tellLost = [&] {
    for (const LostLogRow& row : lost.rows())
      err << "nfpa: " << json::printable(describe(row)) << '\n';
  };
  Variant result;
  try {
    std::optional<TracePrinter> tracing;
    if (options.trace) tracing.emplace(err);
    result = component.invoke(method.name, args);
  } catch (const std::exception& e) {
    err << "nfpa: " << method.name << " raised an error: " << json::printable(e.what()) << '\n';
    tellLost();
    return std::nullopt;
  }
  if (detail)
    detail->print(err, args[method.indexOf(Role::Dialect)], lost);
  else
    tellLost();
  return result;
}

}  // namespace

int runCall(const CallOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
  registerClasses();
  std::shared_ptr<Dispatch> component = createObject(NFPA::kProgId);

  const MethodDescription* method = findMethod(options.method);
  if (!method) {
    err << "nfpa: unknown method \"" << options.method << "\" (nfpa methods lists them)\n";
    return kUsage;
  }
  std::optional<CallArguments> args = decodeInput(*method, in, err);
  if (!args || !takeEarlier(*method, options.takes, *args, err) ||
      !connect(options, *method, *args, err))
    return kUsage;
  // The dialect and the user id win over the JSON as the connection does.
  if (!options.dialect.empty())
    args->values[method->indexOf(Role::Dialect)] = Variant(options.dialect);
  if (!options.user.empty()) args->values[method->indexOf(Role::User)] = userValue(options.user);

  const std::optional<Variant> result = invoke(*component, options, *method, args->values, err);
  if (!result) return kUsage;
  out << json::callOutput(*method, *result, args->values);
  if (result->isNumber() && toNumber(*result) == 0) return kSuccess;
  hintUnbuilt(args->values[method->indexOf(Role::Connection)], err);
  return kFailure;
}

}  // namespace nfpa::cli
