// Test support: a fresh in-memory reference database per test, access to the trace of command
// texts, and guards for the locale's decimal separator and the clock.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "drivers/driver.h"
#include "platform/ado.h"
#include "platform/variant.h"

namespace nfpa::testing {

class Database {
 public:
  // schemaOnly: no demo data.
  enum Content { Empty, Schema, Demo };
  explicit Database(Content content = Demo);

  const std::string& connectionString() const { return connectionString_; }
  Connection& connection() { return *connection_; }
  // The connection as a front end passes it: a Variant holding the Connection object.
  Variant& variant() { return variant_; }

  // Plain SQL on the test's connection (not traced for the component's benefit: the trace is
  // cleared afterwards only when clearTrace is called).
  drivers::ResultSet query(const std::string& sql);
  void exec(const std::string& sql);
  // Rows of LOG_MSG in insertion order.
  drivers::ResultSet logRows();

  // Replaces a stored procedure's parameters and body, e.g. to produce a failure path.
  void replaceProcedure(const std::string& name, const std::string& parameters,
                        const std::string& body);
  void replaceBody(const std::string& name, const std::string& body);

  const std::vector<std::string>& trace() const { return connection_->trace(); }
  void clearTrace() { connection_->session().clearTrace(); }

 private:
  std::string connectionString_;
  std::shared_ptr<Connection> connection_;
  Variant variant_;
};

// The number of the nfpa::Error that f raises, or 0 when it raises none.
long errorOf(const std::function<void()>& f);

// Sets the decimal separator for the life of the guard.
class DecimalSeparator {
 public:
  explicit DecimalSeparator(char c);
  ~DecimalSeparator();
};

// Fixes "now" for the life of the guard.
class FixedClock {
 public:
  explicit FixedClock(DateTime now);
  ~FixedClock();
};

}  // namespace nfpa::testing

namespace nfpa {
// How GoogleTest shows a Variant in a failed expectation.
inline void PrintTo(const Variant& v, std::ostream* os) {
  *os << debugString(v);
}
}  // namespace nfpa
