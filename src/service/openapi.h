// The service described in OpenAPI 3.1 (GET /v1/openapi.json), generated from the method table
// (component/nfpa.h) and the column layouts (db/matrices.h), so that it cannot drift from what
// the service serves: one operation per method, each parameter a property of its request body
// with its direction, note and column layout, and the value forms of json/variant.h as schemas.
#pragma once

#include <nlohmann/json.hpp>

namespace nfpa::service {

// `tokens`: whether the service takes bearer tokens (was started with a token file); the
// document then says which operations need one, and otherwise that none does.
// `decimalSeparator`: the one the component reads numbers held in texts with, which the
// document states where it describes numbers.
nlohmann::ordered_json openApiDocument(bool tokens, char decimalSeparator);

}  // namespace nfpa::service
