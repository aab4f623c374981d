#include "component/frame.h"

#include <memory>
#include <optional>
#include <vector>

#include "ado/ado.h"
#include "db/cleaned.h"
#include "db/unit_of_work.h"
#include "platform/text.h"
#include "platform/variant_image.h"

namespace nfpa {

namespace {

// The parameters of a writing call as the caller sent them, to give back on a rollback, and
// the values the call cleans on the way (db/cleaned.h), which come back cleaned. Taken on every
// such call and needed only on a rollback, so they are kept as an image
// (platform/variant_image.h): a matrix sent back as it came is not copied text by text.
class Snapshot {
 public:
  Snapshot(std::span<Variant* const> parameters, const Variant& msg, KeptColumn kept)
      : kept_(kept),
        parameters_(parameters),
        msg_(&msg),
        image_(parameters),
        cleaned_(parameters) {}

  void restore() {
    std::vector<Variant> before = image_.values();
    cleaned_.applyTo(before);
    for (std::size_t i = 0; i < parameters_.size(); ++i) {
      Variant* parameter = parameters_[i];
      if (parameter == msg_) continue;  // the message says why the call failed
      if (parameter == kept_.matrix) keepColumn(before[i], *parameter);
      *parameter = std::move(before[i]);
    }
  }

 private:
  // Copies the kept column of `now` into `before`, row by row, when both are matrices of the
  // same bounds whose first dimension holds the column.
  void keepColumn(Variant& before, const Variant& now) const {
    if (!before.isArray() || !now.isArray()) return;
    SafeArray& b = before.array();
    const SafeArray& n = now.array();
    if (b.dims() != 2 || n.dims() != 2) return;
    for (int d = 1; d <= 2; ++d)
      if (b.lbound(d) != n.lbound(d) || b.ubound(d) != n.ubound(d)) return;
    const int c = kept_.column;
    if (c < b.lbound(1) || c > b.ubound(1)) return;
    for (int r = b.lbound(2); r <= b.ubound(2); ++r) b.at({c, r}) = n.at({c, r});
  }

  KeptColumn kept_;
  std::span<Variant* const> parameters_;
  const Variant* msg_;
  VariantImage image_;
  CleanedValues cleaned_;
};

}  // namespace

Variant methodFrame(const Context& caller, Variant& msg, const MethodTraits& method,
                    std::span<Variant* const> parameters, const MethodBody& body) {
  Trap trap{method.failureText, method.name, method.label};
  // A reading call has written nothing to take back: a failure leaves its outputs as far as
  // they were read.
  std::optional<Snapshot> entry;
  if (method.access == drivers::Access::Write) entry.emplace(parameters, msg, method.kept);

  // A connection string instead of a connection: every command would open a connection of
  // its own, and no transaction could hold them together. The call opens one and uses it to
  // the end. When it cannot be opened, the routines meet the same failure as before and
  // report it themselves; nothing can have been written.
  Variant connection = caller.connection;
  if (connection.isText() && !text::trim(connection.str()).empty()) {
    try {
      auto own = std::make_shared<Connection>(connection.str());
      own->Open();
      connection = Variant(std::static_pointer_cast<Object>(own));
    } catch (...) {
    }
  }
  const Context ctx{connection, caller.dialect, caller.user};

  // The unit opens at the call's first command (db/unit_of_work.h), and a failure to open it
  // fails that command, which its routine reports. A connection that is not open cannot have
  // been written to: the routines report it.
  std::optional<UnitOfWork> unit;
  if (auto open = asConnection(connection); open && open->State() == adStateOpen)
    unit.emplace(open, method.access);

  bool ok = guarded(ctx, msg, trap, [&](Trap& t) { return body(ctx, t); });
  if (ok && unit) {
    try {
      unit->commit();
    } catch (...) {
      // Reported as the trap reports an unexpected error of the method.
      ok = false;
      reportFailure(ctx, msg, trap.failureText, errorDetail(trap, currentErrorDescription()));
    }
  }
  if (!ok) {
    if (unit) unit->rollback();
    if (entry) entry->restore();
  }
  return Variant(ok ? kSuccess : kFailure);
}

}  // namespace nfpa
