#include "service/openapi.h"

#include <string>
#include <string_view>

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

std::string parameterText(const MethodParameter& p) {
  std::string s = "**" + std::string(directionName(p.direction)) + "**";
  if (!p.note.empty()) s += ": " + std::string(p.note);
  for (const matrix::Layout* layout : layoutsWithin(p.layout)) s += "\n\n" + layoutText(*layout);
  return s;
}

ordered_json methodOperation(const MethodDescription& m) {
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
           std::string(m.name) + "` gives the same description as data."},
      {"security", {{{"bearer", ordered_json::array()}}}},
      {"requestBody",
       {{"required", true},
        {"content",
         {{"application/json", {{"schema", std::move(request)}, {"example", callExample(m)}}}}}}},
      {"responses",
       {{"200", {{"description", "The method ran."}, {"content", jsonContent(std::move(answer))}}},
        {"400", refResponse("BadRequest")},
        {"401", refResponse("Unauthorized")},
        {"404", refResponse("NotFound")},
        {"413", refResponse("PayloadTooLarge")},
        {"500", refResponse("InternalError")},
        {"503", refResponse("Unavailable")}}}};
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
          {"responses", std::move(responses)}};
}

}  // namespace

ordered_json openApiDocument() {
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
    paths["/v1/methods/" + std::string(m.name)]["post"] = methodOperation(m);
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
      {"security", {{{"bearer", ordered_json::array()}}}},
      {"responses",
       {{"200",
         {{"description", "The metrics."},
          {"content", {{"text/plain", {{"schema", {{"type", "string"}}}}}}}}},
        {"401", refResponse("Unauthorized")}}}};

  ordered_json schemas = valueSchemas();
  schemas.update(tableSchemas());
  const ordered_json retryAfter = {
      {"description", "Seconds after which the call may be tried again."},
      {"schema", {{"type", "integer"}}}};
  ordered_json responses = {
      {"BadRequest",
       errorResponse("The body is no JSON object, names a parameter the method does not have (or "
                     "the connection, which is the service's), or holds a value that is no "
                     "Variant.")},
      {"Unauthorized",
       errorResponse("The service takes a bearer token and the request carries none, or another "
                     "one.")},
      {"NotFound", errorResponse("No method by that name.")},
      {"PayloadTooLarge", errorResponse("The body is larger than the service accepts.")},
      {"InternalError", errorResponse("The method raised an error instead of answering.")},
      {"Unavailable",
       errorResponse("No worker is free (try again after Retry-After) or the database cannot be "
                     "reached.")}};
  responses["Unavailable"]["headers"]["Retry-After"] = retryAfter;
  responses["Unauthorized"]["headers"]["WWW-Authenticate"] = {{"description", "Bearer"},
                                                              {"schema", {{"type", "string"}}}};

  return {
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
         "X-Request-Id, which the service's access log shows as well."}}},
      {"servers", {{{"url", "/"}, {"description", "This service"}}}},
      {"tags",
       {{{"name", "methods"}, {"description", "The ten methods of NFPA"}},
        {{"name", "method table"},
         {"description", "The methods, their parameters and column layouts, as data"}},
        {{"name", "operation"}, {"description", "Health, readiness and metrics"}}}},
      {"paths", std::move(paths)},
      {"components",
       {{"schemas", std::move(schemas)},
        {"responses", std::move(responses)},
        {"securitySchemes",
         {{"bearer",
           {{"type", "http"},
            {"scheme", "bearer"},
            {"description",
             "Required when the service was started with a token file (--token-file): "
             "\"Authorization: Bearer TOKEN\"."}}}}}}}};
}

}  // namespace nfpa::service
