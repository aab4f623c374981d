/*
 * Builds the OpenAPI 3.1 description of /v2 from the route table (host::Api::routes()) and the
 * fields of each route's request and answer documents. openApiV2Document walks the routes once:
 * operationOf turns each into an operation with its parameters and responses, and addDocument adds
 * the schemas of its documents and of their row types into one map keyed by schema name, skipping
 * a name already there. fieldSchema merges a field's own limits with its column's, and
 * descriptionOf chooses its description through a chain of fallbacks. The shared components come
 * after the routes: the Problem schema, the common responses, headers and parameters, and the
 * bearer scheme when tokens are taken. declareRequestId then adds X-Request-Id to every answer.
 */
#include "service/openapi_v2.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "component/nfpa.h"
#include "db/matrices.h"
#include "host/api.h"
#include "host/documents.h"
#include "service/openapi_shared.h"

namespace nfpa::service {

using nlohmann::ordered_json;
using namespace openapi;
namespace doc = host::documents;

namespace {

// The largest id a schema admits: ids in paths range from 1 to this, and Id fields of documents
// from 0 to this.
constexpr std::int64_t kIdMaximum = 999999999;
constexpr std::string_view kProblemType = "application/problem+json";
// The note on a member of an answer that a request may carry back.
constexpr std::string_view kCarriedBack =
    "Of the answer: a request may carry it back as it was read, and it is not read from one.";

// ---- Schemas of the documents ---------------------------------------------------------------

// A limit as JSON: a whole number without its ".0".
ordered_json number(double value) {
  // A value equal to its nearest integer is whole. The bound keeps the int64 cast in range and
  // within the doubles that hold integers exactly. For example, 2200.0 becomes 2200, 4.1 stays
  // 4.1, and 1e20 stays a double.
  if (std::nearbyint(value) == value && std::abs(value) < 1e15)
    return static_cast<std::int64_t>(value);
  return value;
}

// Null for a document's top-level fields, which are passed no rows, and for a field whose column
// is negative, meaning it has no column.
const matrix::Column* columnOf(const doc::Rows* rows, const doc::Field& f) {
  return rows && f.column >= 0 ? doc::columnOf(*rows, f) : nullptr;
}

// ASCII equality without regard to case, so "taxNumber" matches "TAXNUMBER". Texts of different
// lengths fail at once. It matches a method's parameter to the parameter a field names.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Capitalises the first character and adds a period unless one ends the text, so "the tare"
// becomes "The tare.". Every caller checks that the text is not empty first.
std::string sentence(std::string_view text) {
  std::string s(text);
  s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s + (s.ends_with('.') ? "" : ".");
}

// Recurses into each row type's fields. emplace keeps the first description found for a pointer,
// so a later document with the same pointer does not replace it.
void collectDescriptions(std::span<const doc::Field> fields,
                         std::map<std::string_view, std::string_view>& described) {
  for (const doc::Field& f : fields) {
    if (!f.description.empty()) described.emplace(f.pointer, f.description);
    if (f.kind == doc::Kind::Rows) collectDescriptions(f.rows->fields, described);
  }
}

// The descriptions the documents give their fields, by pointer: a field at the same place in
// another document (the booking of a declaration and of an EDI listing) means the same.
const std::map<std::string_view, std::string_view>& describedElsewhere() {
  // The map is built only on the first call, from every route, and the same map is then returned
  // on each call.
  static const std::map<std::string_view, std::string_view> described = [] {
    std::map<std::string_view, std::string_view> all;
    for (const host::RouteDescription& r : host::Api::routes()) {
      collectDescriptions(r.request.fields, all);
      collectDescriptions(r.answer.fields, all);
      // The known fields count too, so an answer's members that a request may carry back can lend
      // their descriptions.
      collectDescriptions(r.request.known, all);
    }
    return all;
  }();
  return described;
}

// A field's description: its own, else its column's meaning, else that of a field at the same
// place in another document, else the note of the method's parameter it stands for, else its
// column's name.
std::string descriptionOf(const doc::Field& f, const doc::Rows* rows) {
  if (!f.description.empty()) return std::string(f.description);
  if (const matrix::Column* c = columnOf(rows, f); c && !c->meaning.empty())
    return sentence(c->meaning);
  // A field with no description of its own may take one from any document's field at the same
  // pointer, in its own or another route.
  if (auto it = describedElsewhere().find(f.pointer); it != describedElsewhere().end())
    return std::string(it->second);
  // Every method's parameters are searched in table order. The first one whose name matches and
  // whose note is not empty gives the text.
  if (!f.parameter.empty())
    for (const MethodDescription& m : methodTable())
      for (const MethodParameter& p : m.parameters)
        if (sameName(p.name, f.parameter) && !p.note.empty()) return sentence(p.note);
  if (const matrix::Column* c = columnOf(rows, f); c && !c->name.empty()) return sentence(c->name);
  // Its member's name in words: "taxNumber" is "The tax number."
  const std::vector<std::string> members = doc::membersOf(f.pointer);
  std::string words = "The ";
  for (const char c : members.back())
    words += std::isupper(static_cast<unsigned char>(c))
                 ? std::string(" ") + static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                 : std::string(1, c);
  return words + ".";
}

// The type is given as a pair ["…", "null"], as OpenAPI 3.1 writes it, because an empty field may
// be sent as null.
ordered_json nullable(std::string_view type) {
  return {{"type", ordered_json::array({type, "null"})}};
}

// One field's schema: its kind's JSON type, or null (a field absent or null is empty), with its
// limits; a row's field takes those of its column where it states none of its own.
ordered_json fieldSchema(const doc::Field& f, const doc::Rows* rows, bool readOnly) {
  // The field's own limits come first; the column fills only those the field leaves unset.
  std::optional<int> maxLength = f.maxLength;
  std::optional<double> minimum = f.minimum, maximum = f.maximum;
  if (const matrix::Column* c = columnOf(rows, f)) {
    const matrix::Limits& limits = c->limits;
    // Only a text column's maximum becomes maxLength. Only the whole and number validators give
    // minimum and maximum, so a text column's length never becomes a numeric bound.
    if (limits.validator == matrix::Limits::kText && !maxLength && limits.maximum)
      maxLength = static_cast<int>(*limits.maximum);
    if (limits.validator == matrix::Limits::kWhole || limits.validator == matrix::Limits::kNumber) {
      if (!minimum) minimum = limits.minimum;
      if (!maximum) maximum = limits.maximum;
    }
  }
  ordered_json s;
  switch (f.kind) {
    // An Id ignores the merged limits: it always runs from 0 to kIdMaximum.
    case doc::Kind::Id:
      s = nullable("integer");
      s["minimum"] = 0;
      s["maximum"] = kIdMaximum;
      break;
    case doc::Kind::Whole:
      s = nullable("integer");
      break;
    case doc::Kind::Number:
      s = nullable("number");
      break;
    case doc::Kind::Text:
      s = nullable("string");
      if (maxLength) s["maxLength"] = *maxLength;
      break;
    case doc::Kind::Flag:
      s = nullable("boolean");
      break;
    case doc::Kind::Date:
      s = nullable("string");
      // The value must match one of two forms: a plain date, or a date with a time to the second
      // and no zone.
      s["anyOf"] = {{{"format", "date"}},
                    {{"pattern", R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}$)"}}};
      break;
    case doc::Kind::Rows:
      s = nullable("array");
      // The row type is only referred to here; addRows adds its schema under the same name.
      s["items"] = schemaRef(f.rows->name);
      break;
  }
  // The bounds are added after the switch and only for Whole and Number. A limit set on a Text,
  // Flag or Date field never reaches its schema.
  if (f.kind == doc::Kind::Whole || f.kind == doc::Kind::Number) {
    if (minimum) s["minimum"] = number(*minimum);
    if (maximum) s["maximum"] = number(*maximum);
  }
  std::string description = descriptionOf(f, rows);
  // The note on the two accepted forms follows whatever description the field has, after a space.
  if (f.kind == doc::Kind::Date)
    description += (description.empty() ? "" : " ") +
                   std::string("A date, YYYY-MM-DD, or a date and time, YYYY-MM-DDThh:mm:ss.");
  if (!description.empty()) s["description"] = std::move(description);
  if (readOnly) s["readOnly"] = true;
  return s;
}

// The top document is a plain object. The intermediate objects that insert creates are nullable,
// since an absent or null group is empty.
ordered_json objectSchema(bool nullableObject) {
  return {{"type", nullableObject ? ordered_json::array({"object", "null"}) : "object"},
          {"properties", ordered_json::object()},
          {"additionalProperties", false}};
}

// Puts a field's schema into `object` at its pointer, making the objects on the way.
void insert(ordered_json& object, std::string_view pointer, ordered_json leaf) {
  // For "/container/seals/shippingLine", insert makes container and seals if they are missing,
  // then puts shippingLine into seals. A parent already made is reused, so sibling fields share
  // it, and a leaf at a pointer already set replaces the earlier one.
  const std::vector<std::string> members = doc::membersOf(pointer);
  ordered_json* at = &object;
  for (std::size_t i = 0; i + 1 < members.size(); ++i) {
    ordered_json& child = (*at)["properties"][members[i]];
    if (child.is_null()) child = objectSchema(true);
    at = &child;
  }
  (*at)["properties"][members.back()] = std::move(leaf);
}

// Exact comparison of pointers, by linear search.
bool listed(std::span<const doc::Field> fields, std::string_view pointer) {
  for (const doc::Field& f : fields)
    if (f.pointer == pointer) return true;
  return false;
}

// A document's schema: its fields nested by their pointers; `known`'s fields it lacks (those of
// the answer a request may carry back, unread) described as not read. They are not readOnly
// there: in a request's schema OpenAPI's readOnly says the member is not to be sent, and a
// validator in front of the service (Prism's proxy) then refuses the answer sent back as read.
ordered_json documentSchema(std::span<const doc::Field> fields, std::span<const doc::Field> known,
                            const doc::Rows* rows, std::string_view description) {
  ordered_json schema = objectSchema(false);
  if (!description.empty()) schema["description"] = description;
  for (const doc::Field& f : fields) insert(schema, f.pointer, fieldSchema(f, rows, f.readOnly));
  // A known field that the document also lists keeps the listed schema. The others get no column
  // limits and no readOnly, and kCarriedBack is appended to their description.
  for (const doc::Field& f : known)
    if (!listed(fields, f.pointer)) {
      ordered_json leaf = fieldSchema(f, nullptr, false);
      leaf["description"] = leaf.value("description", "") + " " + std::string(kCarriedBack);
      insert(schema, f.pointer, std::move(leaf));
    }
  // The description after the type, for the reader; the properties last.
  ordered_json ordered = {{"type", "object"}};
  if (!description.empty()) ordered["description"] = description;
  ordered["properties"] = std::move(schema["properties"]);
  ordered["additionalProperties"] = false;
  return ordered;
}

// Declared ahead because addRows and addRowsOf call each other.
void addRows(const doc::Rows& rows, ordered_json& schemas);

void addRowsOf(std::span<const doc::Field> fields, ordered_json& schemas) {
  for (const doc::Field& f : fields)
    if (f.kind == doc::Kind::Rows) addRows(*f.rows, schemas);
}

void addRows(const doc::Rows& rows, ordered_json& schemas) {
  const std::string name(rows.name);
  // Returning on a name already present lets documents that use the same rows share one schema,
  // and stops the recursion when a row type reaches itself.
  if (schemas.contains(name)) return;
  std::string description = "One row of the " + std::string(rows.layout->name) + ". " +
                            std::string(rows.layout->description);
  schemas[name] = documentSchema(rows.fields, {}, &rows, description);
  addRowsOf(rows.fields, schemas);
}

void addDocument(const host::RouteDocument& d, ordered_json& schemas) {
  // A route without a document of that kind, shown by an empty name, adds nothing. The first
  // document of a name wins over later ones.
  if (d.name.empty() || schemas.contains(std::string(d.name))) return;
  schemas[std::string(d.name)] = documentSchema(d.fields, d.known, nullptr, d.description);
  addRowsOf(d.fields, schemas);
  // The row types of known fields get schemas as well, since their leaves refer to them.
  addRowsOf(d.known, schemas);
}

ordered_json problemSchema() {
  // Each item of confirm is a JSON Pointer string.
  const ordered_json pointer = {{"type", "string"}, {"format", "json-pointer"}};
  return {
      {"type", "object"},
      {"description",
       "A refusal (RFC 9457): every answer of /v2 that is no success is one, as "
       "application/problem+json."},
      {"properties",
       {{"type",
         {{"type", "string"},
          {"format", "uri"},
          {"description",
           "The outcome: urn:nfpa:problem: followed by invalid, refused, confirmation-needed, "
           "not-found, malformed, method-not-allowed, unsupported-media-type, too-large, "
           "unauthorized, failed, busy or unavailable."},
          {"examples", {"urn:nfpa:problem:refused"}}}},
        {"title", {{"type", "string"}, {"description", "The outcome in words."}}},
        {"status", {{"type", "integer"}, {"minimum", 400}, {"maximum", 599}}},
        {"detail",
         {{"type", "string"},
          {"description", "The component's message as it stands, or what the service refused."}}},
        {"pointer",
         {{"type", "string"},
          {"description",
           "A JSON Pointer into the request's document: the field the message names, when it "
           "names one."}}},
        {"requestId",
         {{"type", "string"}, {"description", "The request's id, as X-Request-Id gives it."}}},
        {"confirm",
         {{"type", "array"},
          {"items", pointer},
          {"description",
           "Of a 409: the invoices to confirm (their valuesConfirmed set true) before the "
           "declaration is sent again."}}}}},
      {"required", {"type", "title", "status", "detail"}}};
}

// ---- Operations -------------------------------------------------------------------------------

ordered_json problemContent() {
  // The content is keyed by the problem media type, not application/json, matching what
  // answerRefusal sends under /v2.
  return {{kProblemType, {{"schema", schemaRef("Problem")}}}};
}

ordered_json problemResponse(std::string_view description) {
  return {{"description", description}, {"content", problemContent()}};
}

ordered_json headerRef(std::string_view header) {
  return {{"$ref", "#/components/headers/" + std::string(header)}};
}

ordered_json locationSchema() {
  return {{"type", "string"}, {"format", "uri-reference"}};
}

ordered_json parameterRef(std::string_view parameter) {
  return {{"$ref", "#/components/parameters/" + std::string(parameter)}};
}

// The example request bodies, and the ids in their paths that go with them (the demo database's:
// shipper 1's EDI invoices 1 and 2, invoice 3 with items, invoice 2 with vehicles).
struct Example {
  // The operation the example belongs to, as exampleOf matches it.
  std::string_view operationId;
  std::string_view body;  // empty: the example declaration
  // When empty, the example puts no particular id in the path, and every path parameter gets 1.
  std::string_view pathParameter = {};
  // Used only for the path parameter named by pathParameter.
  int pathValue = 1;
};

// An empty body stands for declarationExample(). The path ids follow the existing comment: invoice
// 3 has items and invoice 2 has vehicles.
constexpr Example kExamples[] = {
    {"registerDeclaration", {}},
    {"listEdiInvoices", R"({
      "stateRegistration": "110042490114", "serviceOrderId": 1, "bookingId": 1, "voyageId": 1,
      "container": {"number": "TCLU9876543", "typeId": 1, "tare": 2200,
                    "seals": {"shippingLine": "CM7000001"}}})"},
    {"takeOverEdiInvoices", R"({
      "requestId": 1, "bookingId": 1, "serviceOrderId": 1, "voyageId": 1,
      "stateRegistration": "110042490114", "addressId": 1, "redispatch": false,
      "container": {"id": 1, "typeId": 1, "tare": 2230, "seals": {"shippingLine": "CM7000001"}},
      "invoices": [
        {"id": 1, "number": "000140", "recipient": {"id": 2, "addressId": 2,
         "stateRegistration": "053912345"}, "declaredValue": 61000, "grossWeight": 1200,
         "packages": 5, "volume": 4.1},
        {"id": 2, "number": "000141", "recipient": {"id": 3, "addressId": 3},
         "declaredValue": 1890.4, "grossWeight": 45.2, "packages": 2, "volume": 0.3}]})"},
    {"saveInvoiceItems", R"({
      "bookingId": 1,
      "items": [{"text": "CABECOTE", "ncm": "8409", "ncmId": 3, "unit": "UN", "quantity": 4}]})",
     "invoiceId", 3},
    {"saveInvoiceVehicles", R"({
      "vehicles": [{"mark": "FIAT", "counterMark": "CM-1", "chassis": "9BWZZZ377VT004251"}]})",
     "invoiceId", 2},
};

// Linear search; nullptr for an operation without an example.
const Example* exampleOf(std::string_view operationId) {
  for (const Example& e : kExamples)
    if (e.operationId == operationId) return &e;
  return nullptr;
}

// Path parameters are required and query parameters are optional. Id parameters are integers from
// 1 to kIdMaximum. Each path parameter has an example: the operation's example value when it names
// that parameter, else 1.
ordered_json pathParameters(const host::RouteDescription& r) {
  ordered_json list = ordered_json::array();
  const Example* example = exampleOf(r.operationId);
  for (const host::RouteParameter& p : r.parameters) {
    ordered_json schema =
        p.id ? ordered_json{{"type", "integer"}, {"minimum", 1}, {"maximum", kIdMaximum}}
             : ordered_json{{"type", "string"}};
    ordered_json parameter = {{"name", p.name},
                              {"in", p.inPath ? "path" : "query"},
                              {"required", p.inPath},
                              {"description", p.description},
                              {"schema", std::move(schema)}};
    if (p.inPath)
      parameter["example"] = example && example->pathParameter == p.name ? example->pathValue : 1;
    list.push_back(std::move(parameter));
  }
  // X-User-Id is offered on every operation. Idempotency-Key is offered only on the writing verbs,
  // POST and DELETE.
  list.push_back(parameterRef("UserId"));
  if (r.verb == "POST" || r.verb == "DELETE") list.push_back(parameterRef("IdempotencyKey"));
  return list;
}

ordered_json operationOf(const host::RouteDescription& r, bool tokens) {
  ordered_json responses = ordered_json::object();
  for (const host::RouteOutcome& o : r.outcomes) {
    const std::string status = std::to_string(o.status);
    ordered_json response;
    // A 204 has no body. Any other status below 300 carries the answer document, with Location
    // only when the outcome describes one. The remaining statuses are problems, and a 503 adds
    // Retry-After.
    if (o.status == 204) {
      response = {{"description", o.description}};
    } else if (o.status < 300) {
      response = {{"description", o.description},
                  {"content", jsonContent(schemaRef(r.answer.name))}};
      if (!o.location.empty())
        response["headers"]["Location"] = {{"description", o.location},
                                           {"schema", locationSchema()}};
    } else {
      response = problemResponse(o.description);
      if (o.status == 503) response["headers"]["Retry-After"] = headerRef("Retry-After");
    }
    responses[status] = std::move(response);
  }
  // The common responses fill only the statuses the route's outcomes leave out, so a route's own
  // 400 or 500 keeps its description.
  const auto add = [&](const char* status, std::string_view response) {
    if (!responses.contains(status)) responses[status] = refResponse(response);
  };
  add("400", "BadRequest");
  // 401 appears only when tokens are taken, matching the Unauthorized component, which exists only
  // then.
  if (tokens) add("401", "Unauthorized");
  add("413", "PayloadTooLarge");
  // 415 appears only for POST, as only POST is treated here as having a body.
  if (r.verb == "POST") add("415", "UnsupportedMediaType");
  add("431", "HeadersTooLarge");
  add("500", "InternalError");

  ordered_json op = {{"tags", {r.tag}},
                     {"operationId", r.operationId},
                     {"summary", r.summary},
                     {"description", r.description},
                     {"security", security(tokens)},
                     {"parameters", pathParameters(r)}};
  if (!r.request.name.empty()) {
    ordered_json media = {{"schema", schemaRef(r.request.name)}};
    if (const Example* e = exampleOf(r.operationId))
      media["example"] = ordered_json::parse(e->body.empty() ? declarationExample() : e->body);
    op["requestBody"] = {{"required", true}, {"content", {{"application/json", std::move(media)}}}};
  }
  // byStatus puts the statuses in order, whatever order the outcomes and the common ones were
  // added in.
  op["responses"] = byStatus(std::move(responses));
  return op;
}

}  // namespace

ordered_json openApiV2Document(bool tokens) {
  ordered_json paths = ordered_json::object();
  ordered_json schemas = ordered_json::object();
  for (const host::RouteDescription& r : host::Api::routes()) {
    std::string verb(r.verb);
    // The method is lowercased to serve as the operation's key ("POST" becomes "post"). Routes
    // that share a pattern share one path item.
    for (char& c : verb) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    paths[std::string(r.pattern)][verb] = operationOf(r, tokens);
    addDocument(r.request, schemas);
    addDocument(r.answer, schemas);
  }
  // An empty security array says this operation needs no token, even when every other one does.
  paths["/v2/openapi.json"]["get"] = {
      {"tags", {"description"}},
      {"operationId", "openApiV2Document"},
      {"summary", "This description"},
      {"description", "The OpenAPI document of /v2; no token is needed for it."},
      {"security", ordered_json::array()},
      {"responses", byStatus({{"200",
                               {{"description", "The OpenAPI document."},
                                {"content", jsonContent({{"type", "object"}})}}},
                              {"400", refResponse("BadRequest")},
                              {"413", refResponse("PayloadTooLarge")},
                              {"431", refResponse("HeadersTooLarge")},
                              {"500", refResponse("InternalError")}})}};
  // Added after the routes, so it replaces any document schema that a route named Problem.
  schemas["Problem"] = problemSchema();

  ordered_json responses = {
      {"BadRequest",
       problemResponse("A request the service cannot read (urn:nfpa:problem:malformed): a body "
                       "that is no JSON, an X-User-Id or a query id that is none, or no HTTP/1.1 "
                       "the service reads.")},
      {"MethodNotAllowed",
       problemResponse("The path is served, but not with the request's HTTP method: Allow lists "
                       "those it is served with.")},
      {"PayloadTooLarge", problemResponse("The body is larger than the service accepts.")},
      {"UnsupportedMediaType",
       problemResponse("The request says its body is other than JSON: Content-Type is "
                       "application/json, with or without charset=utf-8, or none at all.")},
      {"HeadersTooLarge",
       problemResponse("The request line and headers are larger than the service takes.")},
      {"InternalError", problemResponse("The service failed to answer.")}};
  // Allow is a component header that the headers map below defines.
  responses["MethodNotAllowed"]["headers"]["Allow"] = headerRef("Allow");
  if (tokens) {
    responses["Unauthorized"] = problemResponse(
        "The service takes a bearer token and the request carries none, or another one.");
    responses["Unauthorized"]["headers"]["WWW-Authenticate"] = {{"description", "Bearer"},
                                                                {"schema", {{"type", "string"}}}};
  }
  // These are the headers that headerRef names: Retry-After on 503 outcomes, and Allow on
  // MethodNotAllowed.
  const ordered_json headers = {
      {"X-Request-Id", requestIdHeader()},
      {"Retry-After",
       {{"description", "Seconds after which the request may be tried again."},
        {"schema", {{"type", "integer"}, {"minimum", 0}}}}},
      {"Allow",
       {{"description", "The HTTP methods the path is served with, such as \"GET, POST\"."},
        {"schema", {{"type", "string"}}}}}};
  const ordered_json parameters = {
      {"UserId",
       {{"name", "X-User-Id"},
        {"in", "header"},
        {"required", false},
        {"description",
         "The internet user the request is made for: written into the log rows of its calls; "
         "user 1 is also shown a failure's technical detail."},
        {"schema", {{"type", "integer"}, {"minimum", 0}}}}},
      {"IdempotencyKey",
       {{"name", "Idempotency-Key"},
        {"in", "header"},
        {"required", false},
        {"description",
         "A key of the caller's for a writing request: the answer is stored under it with the "
         "request's writes, and the request sent again with the key is given that answer, "
         "without a second call."},
        {"schema", {{"type", "string"}, {"minLength", 1}, {"maxLength", 255}}}}}};

  ordered_json components = {{"schemas", std::move(schemas)},
                             {"responses", std::move(responses)},
                             {"parameters", parameters},
                             {"headers", headers}};
  // The bearer scheme is declared only when the service takes tokens.
  if (tokens)
    components["securitySchemes"] = {
        {"bearer",
         {{"type", "http"},
          {"scheme", "bearer"},
          {"description",
           "The service was started with a token file (--token-file): \"Authorization: Bearer "
           "TOKEN\" on every request of /v2 but this description."}}}};

  ordered_json doc = {
      {"openapi", "3.1.0"},
      {"info",
       {{"title", "NFPA invoice declarations, as documents"},
        {"version", "2.0.0"},
        {"description",
         "Declarations as documents with named fields: a front end registers the commercial "
         "invoices declared for a container shipment at a port terminal, reads them back, "
         "deletes them, and takes a shipper's EDI invoices over. A field absent or null is "
         "empty; read-only fields come back in answers and are not read from requests (a "
         "registration may carry them back as it read them: its schema lists them, each "
         "described so).\n\n"
         "One answer per outcome: 201 stored something new (the stored document, every new id "
         "in it, and Location), 200 done without a new row, 204 deleted, 409 a confirmation is "
         "needed, 404 not found, 422 refused by a rule or a document that does not fit, 500 a "
         "technical failure, 503 busy or unreachable. Every refusal is application/problem+json "
         "(RFC 9457, the schema Problem): its detail is the component's message as it stands, "
         "its pointer the field the message names. A path served asked with another HTTP "
         "method is answered 405 with Allow (the response MethodNotAllowed). Every answer "
         "carries the request's id in X-Request-Id.\n\n"
         "A writing request (POST, DELETE) may carry an Idempotency-Key: sent again with it, "
         "it is answered as the first time, with no second call. " +
             std::string(tokens ? "This service takes bearer tokens: every request of /v2 but "
                                  "this description needs one (401 without)."
                                : "This service was started without tokens: no operation needs "
                                  "one.")}}},
      {"servers", {{{"url", "/"}, {"description", "This service"}}}},
      {"tags",
       {{{"name", "declarations"},
         {"description", "Declarations: registered, read back, listed by pair, deleted"}},
        {{"name", "EDI invoices"}, {"description", "A shipper's EDI invoices, taken over"}},
        {{"name", "items and vehicles"}, {"description", "The rows of a stored invoice"}},
        {{"name", "description"}, {"description", "This document"}}}},
      {"paths", std::move(paths)},
      {"components", std::move(components)}};
  // Called last, so that the inline responses of every operation and the component responses built
  // above all declare X-Request-Id.
  declareRequestId(doc);
  return doc;
}

}  // namespace nfpa::service
