#include "service/openapi.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "component/method_layouts.h"
#include "component/nfpa.h"
#include "service/call_examples.h"

namespace nfpa::service {

using nlohmann::ordered_json;

namespace {

ordered_json ref(std::string_view schema) {
  return {{"$ref", "#/components/schemas/" + std::string(schema)}};
}

ordered_json refResponse(std::string_view response) {
  return {{"$ref", "#/components/responses/" + std::string(response)}};
}

ordered_json jsonContent(ordered_json schema) {
  return {{"application/json", {{"schema", std::move(schema)}}}};
}

// A tagged object of json/variant.h: one required member, nothing else.
ordered_json tagged(std::string_view tag, ordered_json member, std::string_view description) {
  return {{"type", "object"},
          {"description", description},
          {"properties", {{tag, std::move(member)}}},
          {"required", ordered_json::array({tag})},
          {"additionalProperties", false}};
}

// The JSON forms of a Variant as schemas; json/variant.h describes them.
ordered_json valueSchemas() {
  ordered_json schemas = ordered_json::object();
  schemas["Empty"] = tagged("$empty", {{"const", true}}, "Empty: a parameter not set.");
  schemas["Int16"] =
      tagged("$int16", {{"type", "integer"}, {"minimum", -32768}, {"maximum", 32767}},
             "A 16-bit integer.");
  schemas["Date"] = tagged("$date",
                           {{"type", "string"},
                            {"pattern", R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}$)"},
                            {"examples", {"2026-03-03T14:05:09"}}},
                           "A date and time, YYYY-MM-DDThh:mm:ss.");
  schemas["Double"] = tagged("$double", {{"enum", {"NaN", "Infinity", "-Infinity"}}},
                             "A double JSON numbers cannot hold.");
  const ordered_json bounds = {{"type", "array"}, {"items", {{"type", "integer"}}}};
  schemas["TaggedArray"] = {
      {"type", "object"},
      {"description",
       "An array with lower bounds other than 0, or an array that is an element of another "
       "(src/json/variant.h describes $lbound and $ubound)."},
      {"properties",
       {{"$array", {{"type", "array"}, {"items", ref("Value")}}},
        {"$lbound", bounds},
        {"$ubound", bounds}}},
      {"required", {"$array"}},
      {"additionalProperties", false}};
  // Plain JSON forms overlap (an integer is a number too), hence anyOf.
  schemas["Value"] = {
      {"description",
       "A Variant in its JSON form, the same for the tool, the service and the C interface: "
       "null, text, a 32-bit integer, a double, a boolean, an array as nested lists (m[c][r] is "
       "element (c, r)), or a tagged object. The header comment of src/json/variant.h in the "
       "source tree is the full description of the forms."},
      {"anyOf",
       {{{"type", "null"}},
        {{"type", "string"}},
        {{"type", "integer"}},
        {{"type", "number"}},
        {{"type", "boolean"}},
        {{"type", "array"}, {"items", ref("Value")}},
        ref("Empty"),
        ref("Int16"),
        ref("Date"),
        ref("Double"),
        ref("TaggedArray")}}};
  return schemas;
}

// The method table's own JSON (method_docs.h), as GET /v1/methods and /v1/methods/{method}
// answer it.
ordered_json tableSchemas() {
  const ordered_json text = {{"type", "string"}};
  const ordered_json textOrNull = {{"type", ordered_json::array({"string", "null"})}};
  const ordered_json integer = {{"type", "integer"}};
  auto object = [](ordered_json properties) {
    ordered_json required = ordered_json::array();
    for (const auto& [name, _] : properties.items()) required.push_back(name);
    return ordered_json{{"type", "object"},
                        {"properties", std::move(properties)},
                        {"required", std::move(required)}};
  };
  ordered_json schemas = ordered_json::object();
  schemas["MethodList"] =
      object({{"methods",
               {{"type", "array"},
                {"items", object({{"dispid", integer},
                                  {"name", text},
                                  {"parameters", {{"type", "array"}, {"items", text}}}})}}}});
  schemas["LayoutColumn"] = object({{"index", integer},
                                    {"name", text},
                                    {"parameter", textOrNull},
                                    {"meaning", text},
                                    {"label",
                                     {{"type", ordered_json::array({"string", "null"})},
                                      {"description",
                                       "The column's name as a message about line 2 writes it "
                                       "(\"Marca - Linha2\", \"Nota Fiscal - Linha 2 \"); null "
                                       "when no message names the column."}}},
                                    {"nested", textOrNull}});
  schemas["Layout"] = object({{"name", text},
                              {"kind", {{"enum", ordered_json::array({"matrix", "arrays"})}}},
                              {"description", text},
                              {"users", {{"type", "array"}, {"items", text}}},
                              {"columns", {{"type", "array"}, {"items", ref("LayoutColumn")}}}});
  schemas["MethodDescription"] =
      object({{"dispid", integer},
              {"name", text},
              {"parameters",
               {{"type", "array"},
                {"items", object({{"position", integer},
                                  {"name", text},
                                  {"direction", {{"enum", {"in", "out", "in/out"}}}},
                                  {"note", textOrNull},
                                  {"layout", textOrNull}})}}},
              {"layouts", {{"type", "array"}, {"items", ref("Layout")}}}});
  schemas["Error"] = object({{"error", text}});
  schemas["Status"] = object({{"status", text}});
  return schemas;
}

// A layout in Markdown: what it holds, then one line per column (per array, for parallel
// arrays).
std::string layoutText(const matrix::Layout& layout) {
  std::string s = std::string(layout.name) + ": " + std::string(layout.description);
  if (layout.kind == matrix::Layout::kMatrix)
    s += " A two-dimensional array: element (c, r), m[c][r] in JSON, is column c of row r.";
  s += "\n";
  for (const matrix::Column& c : layout.columns) {
    s += "\n- ";
    if (layout.kind == matrix::Layout::kMatrix)
      s += "column " + std::to_string(c.index) + ", " + std::string(c.name);
    else
      s += std::to_string(c.index) + ", " + std::string(c.parameter) + " (" + std::string(c.name) +
           ")";
    s += ": " + std::string(c.meaning) + messageLabelSentence(layout, c);
  }
  return s;
}

// Who may call an operation that needs a token: a caller with one when the service takes tokens;
// anyone when it was started without a token file.
ordered_json security(bool tokens) {
  return tokens ? ordered_json::array({{{"bearer", ordered_json::array()}}})
                : ordered_json::array();
}

// An operation's answers with what the service may answer to any request beside them: 400 for
// a request it cannot read as HTTP, 413 and 431 for a body or head over the limits, 500 for a
// failure, and 401 for an operation that needs a token when the service takes tokens. Ordered
// by status.
ordered_json refusals(ordered_json responses, bool guarded) {
  const auto add = [&](const char* status, std::string_view response) {
    if (!responses.contains(status)) responses[status] = refResponse(response);
  };
  add("400", "MalformedRequest");
  if (guarded) add("401", "Unauthorized");
  add("413", "PayloadTooLarge");
  add("431", "HeadersTooLarge");
  add("500", "InternalError");
  ordered_json sorted = ordered_json::object();
  std::vector<std::string> statuses;
  for (const auto& [status, _] : responses.items()) statuses.push_back(status);
  std::sort(statuses.begin(), statuses.end());
  for (const std::string& status : statuses) sorted[status] = std::move(responses[status]);
  return sorted;
}

std::string parameterText(const MethodParameter& p) {
  std::string s = "**" + std::string(directionName(p.direction)) + "**";
  if (!p.note.empty()) s += ": " + std::string(p.note);
  for (const matrix::Layout* layout : layoutsWithin(p.layout)) s += "\n\n" + layoutText(*layout);
  return s;
}

ordered_json methodOperation(const MethodDescription& m, bool tokens) {
  ordered_json body = ordered_json::object();
  ordered_json params = ordered_json::object();
  ordered_json returned = ordered_json::array();
  for (const MethodParameter& p : m.parameters) {
    const std::string name(p.name);
    ordered_json value = ref("Value");
    value["description"] = parameterText(p);
    if (p.role == Role::Connection) continue;  // the service's own, neither taken nor answered
    params[name] = ref("Value");
    returned.push_back(name);
    body[name] = std::move(value);
  }
  ordered_json request = {
      {"type", "object"}, {"properties", std::move(body)}, {"additionalProperties", false}};
  ordered_json answer = {
      {"type", "object"},
      {"properties",
       {{"result",
         {{"type", "integer"},
          {"enum", ordered_json::array({0, 10})},
          {"description", "The method's result code: 0 success, 10 failure."}}},
        {"params",
         {{"type", "object"},
          {"description",
           "Every parameter after the call but the connection, in the method's order (a matrix "
           "on a line of its own): sent back as a body, they make the next call."},
          {"properties", std::move(params)},
          {"required", std::move(returned)}}}}},
      {"required", ordered_json::array({"result", "params"})}};
  const std::string summary =
      "Method " + std::to_string(m.dispid) + " of NFPA: " + std::string(m.name);
  return {
      {"tags", {"methods"}},
      {"operationId", std::string(m.name)},
      {"summary", summary},
      {"description",
       "Calls the method with the parameters the body names (those it leaves out start Empty); "
       "the connection is the service's own. The answer is 200 with the result code whether the "
       "method succeeded (0) or not (10), in which case outvntMsg_Ret says why. Directions: in = "
       "read, out = written, in/out = read and may be overwritten. `GET /v1/methods/" +
           std::string(m.name) +
           "` gives the same description as data. The method's name in the path is taken in "
           "any case, as the component's dispatch by name takes it; this path is its own "
           "spelling."},
      {"security", security(tokens)},
      {"requestBody",
       {{"required", true},
        {"content",
         {{"application/json", {{"schema", std::move(request)}, {"example", callExample(m)}}}}}}},
      {"responses", refusals({{"200",
                               {{"description", "The method ran."},
                                {"content", jsonContent(std::move(answer))}}},
                              {"400", refResponse("BadRequest")},
                              {"404", refResponse("NotFound")},
                              {"415", refResponse("UnsupportedMediaType")},
                              {"503", refResponse("Unavailable")}},
                             tokens)}};
}

ordered_json errorResponse(std::string_view description) {
  return {{"description", description}, {"content", jsonContent(ref("Error"))}};
}

// An operation anyone may call, token or not.
ordered_json openOperation(std::string_view tag, std::string_view id, std::string_view summary,
                           ordered_json responses) {
  return {{"tags", {tag}},
          {"operationId", id},
          {"summary", summary},
          {"security", ordered_json::array()},
          {"responses", refusals(std::move(responses), false)}};
}

// Every answer of the document, inline or a component, declares the request's id among its
// headers: the service sends it with each one.
void declareRequestId(ordered_json& doc) {
  auto declare = [](ordered_json& response) {
    if (!response.contains("$ref"))
      response["headers"]["X-Request-Id"] = {{"$ref", "#/components/headers/X-Request-Id"}};
  };
  for (auto& [path, item] : doc["paths"].items())
    for (auto& [verb, operation] : item.items())
      if (operation.contains("responses"))
        for (auto& [status, response] : operation["responses"].items()) declare(response);
  for (auto& [name, response] : doc["components"]["responses"].items()) declare(response);
}

}  // namespace

ordered_json openApiDocument(bool tokens) {
  ordered_json paths = ordered_json::object();
  paths["/v1/methods"]["get"] = openOperation(
      "method table", "listMethods", "The ten methods with their parameters in order",
      {{"200",
        {{"description", "The method table."}, {"content", jsonContent(ref("MethodList"))}}}});
  paths["/v1/methods/{method}"]["get"] = openOperation(
      "method table", "describeMethod",
      "One method: its parameters' directions and notes, and the column layouts of its matrices "
      "and arrays",
      {{"200",
        {{"description", "The method."}, {"content", jsonContent(ref("MethodDescription"))}}},
       {"404", refResponse("NotFound")}});
  paths["/v1/methods/{method}"]["parameters"] = {
      {{"name", "method"},
       {"in", "path"},
       {"required", true},
       {"description", "The method's name, in any case."},
       {"schema", {{"type", "string"}}},
       {"example", "gConsulta_NF_PA"}}};
  for (const MethodDescription& m : methodTable())
    paths["/v1/methods/" + std::string(m.name)]["post"] = methodOperation(m, tokens);
  paths["/v1/openapi.json"]["get"] =
      openOperation("method table", "openApiDocument", "This description",
                    {{"200",
                      {{"description", "The OpenAPI document."},
                       {"content", jsonContent({{"type", "object"}})}}}});
  paths["/healthz"]["get"] =
      openOperation("operation", "healthz", "Whether the process answers",
                    {{"200",
                      {{"description", "The process is up: {\"status\": \"ok\"}."},
                       {"content", jsonContent(ref("Status"))}}}});
  paths["/readyz"]["get"] =
      openOperation("operation", "readyz", "Whether the service can take calls",
                    {{"200",
                      {{"description", "A worker reached the database: {\"status\": \"ready\"}."},
                       {"content", jsonContent(ref("Status"))}}},
                     {"503", refResponse("Unavailable")}});
  paths["/metrics"]["get"] = {
      {"tags", {"operation"}},
      {"operationId", "metrics"},
      {"summary", "The service's metrics in the Prometheus text format"},
      {"security", security(tokens)},
      {"responses",
       refusals({{"200",
                  {{"description", "The metrics."},
                   {"content", {{"text/plain", {{"schema", {{"type", "string"}}}}}}}}}},
                tokens)}};

  ordered_json schemas = valueSchemas();
  schemas.update(tableSchemas());
  const ordered_json retryAfter = {
      {"description", "Seconds after which the call may be tried again."},
      {"schema", {{"type", "integer"}}}};
  ordered_json responses = {
      {"BadRequest",
       errorResponse("The body is no JSON object, names a parameter the method does not have (or "
                     "the connection, which is the service's), or holds a value that is no "
                     "Variant; or the request is no HTTP/1.1 the service reads.")},
      {"MalformedRequest",
       errorResponse("The request is no HTTP/1.1 the service reads: no request line, no Host or "
                     "two, a body length or transfer coding it cannot take.")},
      {"NotFound", errorResponse("No method by that name.")},
      {"MethodNotAllowed",
       errorResponse("The path is served, but not with the request's HTTP method: Allow lists "
                     "those it is served with.")},
      {"PayloadTooLarge", errorResponse("The body is larger than the service accepts.")},
      {"UnsupportedMediaType",
       errorResponse("The request says its body is other than JSON: a call's Content-Type is "
                     "application/json, with or without charset=utf-8, or none at all (a body "
                     "without Content-Type is read as JSON).")},
      {"HeadersTooLarge",
       errorResponse("The request line and headers are larger than the service takes.")},
      {"InternalError",
       errorResponse("The method raised an error instead of answering, or the service failed "
                     "to answer.")},
      {"Unavailable",
       errorResponse("No worker is free, or the service holds as many request bodies as it "
                     "takes at once (try again after Retry-After), or the database cannot be "
                     "reached.")}};
  responses["Unavailable"]["headers"]["Retry-After"] = retryAfter;
  responses["MethodNotAllowed"]["headers"]["Allow"] = {
      {"description", "The HTTP methods the path is served with, such as \"GET, POST\"."},
      {"schema", {{"type", "string"}}}};
  if (tokens) {
    responses["Unauthorized"] = errorResponse(
        "The service takes a bearer token and the request carries none, or another "
        "one.");
    responses["Unauthorized"]["headers"]["WWW-Authenticate"] = {{"description", "Bearer"},
                                                                {"schema", {{"type", "string"}}}};
  }
  const ordered_json headers = {
      {"X-Request-Id",
       {{"description",
         "The request's id, on every answer: the caller's own X-Request-Id when it is a plain "
         "token (at most 64 letters, digits, '.', '_' or '-'), else one the service made. The "
         "service's access log names the request by it."},
        {"schema", {{"type", "string"}, {"maxLength", 64}, {"pattern", "^[A-Za-z0-9._-]+$"}}}}}};

  ordered_json components = {
      {"schemas", std::move(schemas)}, {"responses", std::move(responses)}, {"headers", headers}};
  if (tokens)
    components["securitySchemes"] = {
        {"bearer",
         {{"type", "http"},
          {"scheme", "bearer"},
          {"description",
           "The service was started with a token file (--token-file): \"Authorization: Bearer "
           "TOKEN\" on the calls and the metrics."}}}};

  ordered_json doc = {
      {"openapi", "3.1.0"},
      {"info",
       {{"title", "NFPA invoice declarations"},
        {"version", "1.0.0"},
        {"description",
         "The ten methods of the class NFPA, with which a front end registers, reads back, "
         "deletes and takes over by EDI the commercial invoices declared for a container "
         "shipment at a port terminal. A method's request body is a JSON object whose keys are "
         "its parameter names; its answer gives the result code (0 success, 10 failure) and "
         "every parameter after the call, the user's message in outvntMsg_Ret. Values travel in "
         "the JSON forms of the schema Value. Every call runs in a transaction of its own: a "
         "call that answers 10 has stored nothing. Every answer carries the request's id in "
         "X-Request-Id, which the service's access log shows as well.\n\n"
         "A call's body is JSON: Content-Type application/json, with or without "
         "charset=utf-8; a body without Content-Type is read as JSON too, and one of another "
         "type is answered 415. A path the service serves asked with another HTTP method is "
         "answered 405 with Allow (the response MethodNotAllowed); a path it does not serve, "
         "404. A method's name in its path is taken in any case. " +
             std::string(tokens ? "This service takes bearer tokens: the calls and the metrics "
                                  "need one (401 without)."
                                : "This service was started without tokens: no operation needs "
                                  "one.")}}},
      {"servers", {{{"url", "/"}, {"description", "This service"}}}},
      {"tags",
       {{{"name", "methods"}, {"description", "The ten methods of NFPA"}},
        {{"name", "method table"},
         {"description", "The methods, their parameters and column layouts, as data"}},
        {{"name", "operation"}, {"description", "Health, readiness and metrics"}}}},
      {"paths", std::move(paths)},
      {"components", std::move(components)}};
  declareRequestId(doc);
  return doc;
}

}  // namespace nfpa::service
