// Calls a method of NFPA by name with its parameters addressed by name, as a front end fills
// them; every parameter not set starts Empty.
#pragma once

#include <string>
#include <vector>

#include "component/nfpa.h"
#include "support/fixture.h"

namespace nfpa::test {

class MethodCall {
 public:
  MethodCall(std::string method, Database& db, Variant user = Variant(7),
             Variant dialect = Variant("SQLSERVER"));

  Variant& operator[](const std::string& parameter);
  Variant run();

 private:
  std::string method_;
  const MethodDescription* description_;
  std::vector<Variant> args_;
};

}  // namespace nfpa::test
