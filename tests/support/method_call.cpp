#include "support/method_call.h"

#include <stdexcept>

namespace nfpa::testing {

MethodCall::MethodCall(std::string method, Database& db, Variant user, Variant dialect)
    : method_(std::move(method)) {
  NFPA component;
  const MethodInfo& info = component.method(method_);
  args_.resize(info.parameters.size());
  for (std::size_t i = 0; i < info.parameters.size(); ++i) index_[info.parameters[i]] = i;
  (*this)["invntConecta_db"] = db.variant();
  (*this)["invntBase_dados"] = std::move(dialect);
  (*this)["invntUsuario_internet_id"] = std::move(user);
}

Variant& MethodCall::operator[](const std::string& parameter) {
  auto it = index_.find(parameter);
  if (it == index_.end()) throw std::out_of_range(method_ + " has no parameter " + parameter);
  return args_[it->second];
}

Variant MethodCall::run() {
  NFPA component;
  return component.invoke(method_, args_);
}

}  // namespace nfpa::testing
