#include "component/frame.h"

#include <cassert>
#include <chrono>
#include <memory>
#include <optional>
#include <random>
#include <thread>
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
  Snapshot(std::span<Variant* const> parameters, const Variant& msg, const Variant* keptMatrix,
           int keptColumn)
      : keptMatrix_(keptMatrix),
        keptColumn_(keptColumn),
        parameters_(parameters),
        msg_(&msg),
        image_(parameters) {
    cleaned_.emplace(parameters);
  }

  void restore() {
    std::vector<Variant> before = image_.values();
    cleaned_->applyTo(before);
    for (std::size_t i = 0; i < parameters_.size(); ++i) {
      Variant* parameter = parameters_[i];
      if (parameter == msg_) continue;  // the message says why the call failed
      if (parameter == keptMatrix_) keepColumn(before[i], *parameter);
      *parameter = std::move(before[i]);
    }
  }

  // Every parameter, the message included, back exactly as the caller sent it, and nothing
  // recorded as cleaned: the call starts again from its caller's inputs.
  void restart() {
    std::vector<Variant> before = image_.values();
    for (std::size_t i = 0; i < parameters_.size(); ++i) *parameters_[i] = std::move(before[i]);
    cleaned_.reset();
    cleaned_.emplace(parameters_);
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
    const int c = keptColumn_;
    if (c < b.lbound(1) || c > b.ubound(1)) return;
    for (int r = b.lbound(2); r <= b.ubound(2); ++r) b.at({c, r}) = n.at({c, r});
  }

  const Variant* keptMatrix_;
  int keptColumn_;
  std::span<Variant* const> parameters_;
  const Variant* msg_;
  VariantImage image_;
  std::optional<CleanedValues> cleaned_;
};

// How often a writing call is sent when the engine refuses it as a conflict with another
// that ran at the same time (db/unit_of_work.h), and the wait before the next attempt: a random
// part of a span that doubles from one attempt to the next, so that two calls that met once
// do not meet again at once.
constexpr int kAttempts = 5;
constexpr std::chrono::milliseconds kFirstBackoff{4};

void backOff(int attempt) {
  thread_local std::minstd_rand random(std::random_device{}());
  const auto span = kFirstBackoff * (1 << (attempt - 1));
  std::uniform_int_distribution<long> pick(span.count() / 2, span.count());
  std::this_thread::sleep_for(std::chrono::milliseconds(pick(random)));
}

}  // namespace

Variant methodFrame(const Context& caller, Variant& msg, const FrameTraits& method,
                    std::span<Variant* const> parameters, const MethodBody& body) {
  // A reading call has written nothing to take back: a failure leaves its outputs as far as
  // they were read.
  std::optional<Snapshot> entry;
  if (method.access == drivers::Access::Write)
    entry.emplace(parameters, msg, method.keptMatrix, method.keptColumn);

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

  for (int attempt = 1;; ++attempt) {
    Trap trap{method.failureText, method.name, method.label};
    // The unit opens at the call's first command (db/unit_of_work.h), and a failure to open it
    // fails that command, which its routine reports. A connection that is not open cannot have
    // been written to: the routines report it.
    std::optional<UnitOfWork> unit;
    if (auto open = asConnection(connection); open && open->State() == adStateOpen)
      unit.emplace(open, method.access);
    const Context ctx{connection, caller.dialect, caller.user, unit ? &*unit : nullptr};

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
    if (ok) return Variant(kSuccess);
    // A writing call that lost to another one running at the same time is all or nothing, and
    // wrote nothing: it is sent again from its caller's inputs, as if it had not been sent,
    // with nothing of the attempt kept, its log rows included. After the last attempt it fails
    // as any call fails.
    if (unit && entry && unit->conflicted() && attempt < kAttempts) {
      unit->retract();
      entry->restart();
      backOff(attempt);
      continue;
    }
    if (unit) unit->rollback();
    if (entry) entry->restore();
    return Variant(kFailure);
  }
}

namespace {

// Whether no parameter appears twice in the list: a list with one parameter twice names another
// not at all, and the frame would give back or keep the wrong one.
[[maybe_unused]] bool distinct(std::span<Variant* const> parameters) {
  for (std::size_t i = 0; i < parameters.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (parameters[i] == parameters[j]) return false;
  return true;
}

}  // namespace

Variant methodFrame(const MethodDescription& method, std::span<Variant* const> parameters,
                    const MethodBody& body) {
  assert(parameters.size() == method.parameters.size() && distinct(parameters));
  auto byRole = [&](Role role) -> Variant& { return *parameters[method.indexOf(role)]; };
  const MethodTraits& traits = method.traits;
  const Variant* kept = nullptr;
  if (!traits.kept.parameter.empty()) kept = parameters[*method.indexOf(traits.kept.parameter)];
  const Context ctx{byRole(Role::Connection), byRole(Role::Dialect), byRole(Role::User)};
  return methodFrame(ctx, byRole(Role::Message),
                     {method.name, traits.failureText,
                      traits.writes ? drivers::Access::Write : drivers::Access::Read, traits.label,
                      kept, traits.kept.column},
                     parameters, body);
}

}  // namespace nfpa
