// The /v2 API described in OpenAPI 3.1 (GET /v2/openapi.json), generated from the routes
// (host/api.h: Api::routes()) and the documents' fields (host/documents.h), so that the
// description and what the service reads and answers have one source: each document's schema is
// its fields nested by their pointers, with their kinds and limits.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace nfpa::service {

// `tokens`: whether the service takes bearer tokens (was started with a token file); the
// document then says that every operation but the description itself needs one.
nlohmann::ordered_json openApiV2Document(bool tokens);

// The example declaration (tools/nfpa/examples/declaration_v2.json, built into the service): a
// new shipment request with a new shipper, registered as it stands (201).
std::string_view declarationExample();

}  // namespace nfpa::service
