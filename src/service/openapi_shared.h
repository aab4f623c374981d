// What the OpenAPI documents of /v1 (openapi.h) and /v2 (openapi_v2.h) build alike: references,
// contents, the security an operation asks for, the request's id on every answer.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace nfpa::service::openapi {

using nlohmann::ordered_json;

ordered_json schemaRef(std::string_view schema);
ordered_json refResponse(std::string_view response);
ordered_json jsonContent(ordered_json schema);

// Who may call an operation that needs a token: a caller with one when the service takes tokens;
// anyone when it was started without a token file.
ordered_json security(bool tokens);

// The answers of an operation ordered by status.
ordered_json byStatus(ordered_json responses);

// The X-Request-Id header of the components: the request's id, which every answer carries.
ordered_json requestIdHeader();

// Every answer of the document, inline or a component, declares the request's id among its
// headers: the service sends it with each one.
void declareRequestId(ordered_json& doc);

}  // namespace nfpa::service::openapi
