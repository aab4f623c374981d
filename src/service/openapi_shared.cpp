/*
 * Small builders shared by the OpenAPI code: JSON references into the components, an
 * application/json content map, the security requirement, status-ordered responses, and the
 * X-Request-Id header together with the pass that attaches it to every response of a finished
 * document.
 */
#include "service/openapi_shared.h"

#include <algorithm>
#include <string>
#include <vector>

namespace nfpa::service::openapi {

ordered_json schemaRef(std::string_view schema) {
  return {{"$ref", "#/components/schemas/" + std::string(schema)}};
}

ordered_json refResponse(std::string_view response) {
  return {{"$ref", "#/components/responses/" + std::string(response)}};
}

ordered_json jsonContent(ordered_json schema) {
  return {{"application/json", {{"schema", std::move(schema)}}}};
}

ordered_json security(bool tokens) {
  // An empty array means no requirement; otherwise the bearer scheme with no scopes.
  return tokens ? ordered_json::array({{{"bearer", ordered_json::array()}}})
                : ordered_json::array();
}

ordered_json byStatus(ordered_json responses) {
  ordered_json sorted = ordered_json::object();
  std::vector<std::string> statuses;
  for (const auto& [status, _] : responses.items()) statuses.push_back(status);
  // This is string order, which equals numeric order for three-digit codes: 400, 413, 500.
  std::sort(statuses.begin(), statuses.end());
  for (const std::string& status : statuses) sorted[status] = std::move(responses[status]);
  return sorted;
}

ordered_json requestIdHeader() {
  return {{"description",
           "The request's id, on every answer: the caller's own X-Request-Id when it is a plain "
           "token (at most 64 letters, digits, '.', '_' or '-'), else one the service made. The "
           "service's access log names the request by it."},
          {"schema", {{"type", "string"}, {"maxLength", 64}, {"pattern", "^[A-Za-z0-9._-]+$"}}}};
}

void declareRequestId(ordered_json& doc) {
  auto declare = [](ordered_json& response) {
    // A $ref response gets the header through its component, which the last loop covers.
    if (!response.contains("$ref"))
      response["headers"]["X-Request-Id"] = {{"$ref", "#/components/headers/X-Request-Id"}};
  };
  for (auto& [path, item] : doc["paths"].items())
    for (auto& [verb, operation] : item.items())
      if (operation.contains("responses"))
        for (auto& [status, response] : operation["responses"].items()) declare(response);
  for (auto& [name, response] : doc["components"]["responses"].items()) declare(response);
}

}  // namespace nfpa::service::openapi
