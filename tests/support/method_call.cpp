/*
 * Looks up a named NFPA method once and gives its arguments one slot per parameter, pre-filling
 * connection, dialect and user. Tests set the rest by name, and run invokes the method with them.
 */
#include "support/method_call.h"

#include <stdexcept>

namespace nfpa::test {

namespace {

const MethodDescription& described(const std::string& method) {
  const MethodDescription* m = findMethod(method);
  if (!m) throw std::out_of_range("NFPA has no method " + method);
  return *m;
}

}  // namespace

MethodCall::MethodCall(std::string method, Database& db, Variant user, Variant dialect)
    : method_(std::move(method)), description_(&described(method_)) {
  args_.resize(description_->parameters.size());
  args_[description_->indexOf(Role::Connection)] = db.variant();
  args_[description_->indexOf(Role::Dialect)] = std::move(dialect);
  args_[description_->indexOf(Role::User)] = std::move(user);
}

Variant& MethodCall::operator[](const std::string& parameter) {
  const std::optional<std::size_t> i = description_->indexOf(parameter);
  // An unknown parameter name throws rather than adding a slot.
  if (!i) throw std::out_of_range(method_ + " has no parameter " + parameter);
  return args_[*i];
}

Variant MethodCall::run() {
  // Each run uses a new component but the same args_, so values set earlier carry over into
  // repeated runs.
  NFPA component;
  return component.invoke(description_->name, args_);
}

}  // namespace nfpa::test
