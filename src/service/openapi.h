// The service described in OpenAPI 3.1 (GET /v1/openapi.json), generated from the method table
// (component/nfpa.h) and the column layouts (db/matrices.h), so that it cannot drift from what
// the service serves: one operation per method, each parameter a property of its request body
// with its direction, note and column layout, and the value forms of json/variant.h as schemas.
#pragma once

#include <nlohmann/json.hpp>

namespace nfpa::service {

nlohmann::ordered_json openApiDocument();

}  // namespace nfpa::service
