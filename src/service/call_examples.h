// A request body for each method that a caller can send as it stands to a service on the demo
// database (nfpa serve --demo): the example the API explorer offers. On a fresh demo database
// every one answers result 0; a writing method's example changes the data, so sent twice it
// may be refused the second time (a container registered already, invoices deleted already).
#pragma once

#include <nlohmann/json.hpp>

#include "component/nfpa.h"

namespace nfpa::service {

// The body as `nfpa call` and POST /v1/methods/NAME read it: the dialect and user id first,
// then the method's own parameters; never the connection, which is the service's.
nlohmann::ordered_json callExample(const MethodDescription& method);

}  // namespace nfpa::service
