// The OpenAPI document of /v2 (openapi_v2.h) against what it is generated from: the routes
// (Api::routes(), which the service serves) and the documents' fields (host/documents.h).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/api.h"
#include "host/documents.h"
#include "service/openapi_v2.h"

namespace nfpa {
namespace {

using nlohmann::ordered_json;
namespace doc = host::documents;

// Lowercases byte by byte; the cast to unsigned char keeps std::tolower defined for bytes above
// 127. It turns a verb such as "POST" into its key "post".
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The names of a pattern's "{name}" segments, in order.
std::vector<std::string> pathNames(std::string_view pattern) {
  std::vector<std::string> names;
  // Each pass takes the text between the next '{' and its '}' and drops everything up to the '}',
  // so a pattern such as "/a/{x}/b/{y}" gives x then y.
  for (std::size_t open; (open = pattern.find('{')) != std::string_view::npos;) {
    const std::size_t close = pattern.find('}', open);
    names.emplace_back(pattern.substr(open + 1, close - open - 1));
    pattern.remove_prefix(close + 1);
  }
  return names;
}

// The pattern with 1 for each of its ids: a path the route serves.
std::string pathOf(std::string_view pattern) {
  // Replaces each "{name}" with 1, so "/a/{x}/b/{y}" becomes "/a/1/b/1"; setting i to the '}' lets
  // the loop's increment skip it.
  std::string path;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{') {
      path += '1';
      i = pattern.find('}', i);
    } else {
      path += pattern[i];
    }
  }
  return path;
}

// The parameter a reference names, or the parameter itself.
const ordered_json& resolved(const ordered_json& doc, const ordered_json& p) {
  // A reference is resolved by its last segment among components/parameters only.
  if (!p.contains("$ref")) return p;
  const std::string ref = p["$ref"];
  return doc["components"]["parameters"][ref.substr(ref.rfind('/') + 1)];
}

TEST(OpenApiV2, EveryRouteIsAnOperationWithItsParametersOutcomesAndHeaders) {
  for (const bool tokens : {false, true}) {
    SCOPED_TRACE(tokens ? "with tokens" : "without tokens");
    // Both with and without tokens; securitySchemes exists only with them.
    const ordered_json doc = service::openApiV2Document(tokens);
    EXPECT_EQ(doc["openapi"], "3.1.0");
    EXPECT_EQ(doc["components"].contains("securitySchemes"), tokens);

    std::size_t operations = 0;
    for (const auto& [path, item] : doc["paths"].items()) operations += item.size();
    // One operation per route plus GET /v2/openapi.json, which takes no token.
    ASSERT_EQ(operations, host::Api::routes().size() + 1);  // and the description itself
    EXPECT_EQ(doc["paths"]["/v2/openapi.json"]["get"]["security"], ordered_json::array());

    std::set<std::string> ids;
    for (const host::RouteDescription& r : host::Api::routes()) {
      SCOPED_TRACE(std::string(r.verb) + " " + std::string(r.pattern));
      // The route described is the one the API serves at that path.
      EXPECT_EQ(host::Api::routeOf(r.verb, pathOf(r.pattern)), r.pattern);
      const ordered_json& op = doc["paths"][std::string(r.pattern)][lower(r.verb)];
      ASSERT_TRUE(op.is_object());
      EXPECT_EQ(op["operationId"], r.operationId);
      // insert(...).second is false when the same operationId came before.
      EXPECT_TRUE(ids.insert(std::string(r.operationId)).second) << "operationId twice";
      EXPECT_FALSE(op.value("summary", "").empty());
      EXPECT_FALSE(op.value("description", "").empty());
      EXPECT_EQ(op["security"], tokens ? ordered_json::array({{{"bearer", ordered_json::array()}}})
                                       : ordered_json::array());

      // Parameters: each of the pattern's an id in the path, the query's, and the headers.
      std::map<std::string, ordered_json> parameters;
      // Parameters keyed by name after resolving references, so shared and inline ones are treated
      // alike.
      for (const ordered_json& p : op["parameters"]) {
        const ordered_json& q = resolved(doc, p);
        parameters[q["name"].get<std::string>()] = q;
      }
      // Each path segment is a required integer id from 1 to 999999999.
      for (const std::string& name : pathNames(r.pattern)) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(parameters.contains(name));
        const ordered_json& p = parameters[name];
        EXPECT_EQ(p["in"], "path");
        EXPECT_EQ(p["required"], true);
        EXPECT_EQ(p["schema"]["type"], "integer");
        EXPECT_EQ(p["schema"]["minimum"], 1);
        EXPECT_EQ(p["schema"]["maximum"], 999999999);
      }
      // The route's in-path parameters must be as many as the pattern's segments.
      std::size_t inPath = 0;
      for (const host::RouteParameter& p : r.parameters) {
        ASSERT_TRUE(parameters.contains(std::string(p.name))) << p.name;
        EXPECT_EQ(parameters[std::string(p.name)]["in"], p.inPath ? "path" : "query");
        inPath += p.inPath;
      }
      EXPECT_EQ(inPath, pathNames(r.pattern).size());
      ASSERT_TRUE(parameters.contains("X-User-Id"));
      EXPECT_EQ(parameters["X-User-Id"]["in"], "header");
      EXPECT_EQ(parameters["X-User-Id"]["schema"]["type"], "integer");
      // Only POST and DELETE take an optional Idempotency-Key of at most 255 characters.
      const bool writes = r.verb == "POST" || r.verb == "DELETE";
      ASSERT_EQ(parameters.contains("Idempotency-Key"), writes);
      if (writes) {
        EXPECT_EQ(parameters["Idempotency-Key"]["required"], false);
        EXPECT_EQ(parameters["Idempotency-Key"]["schema"]["maxLength"], 255);
      }

      // The request's document, with an example of it.
      ASSERT_EQ(op.contains("requestBody"), !r.request.name.empty());
      // The request schema is the route's named document, and its example is an object.
      if (!r.request.name.empty()) {
        const ordered_json& media = op["requestBody"]["content"]["application/json"];
        EXPECT_EQ(media["schema"]["$ref"], "#/components/schemas/" + std::string(r.request.name));
        EXPECT_TRUE(media["example"].is_object());
      }

      // Every outcome, and what every route may answer besides.
      std::set<std::string> statuses;
      for (const host::RouteOutcome& o : r.outcomes) {
        const std::string status = std::to_string(o.status);
        SCOPED_TRACE(status);
        statuses.insert(status);
        const ordered_json& response = op["responses"][status];
        ASSERT_TRUE(response.is_object());
        EXPECT_EQ(response["headers"]["X-Request-Id"]["$ref"], "#/components/headers/X-Request-Id");
        // Location appears only when the outcome names one, Retry-After only on 503.
        EXPECT_EQ(response["headers"].contains("Location"), !o.location.empty());
        EXPECT_EQ(response["headers"].contains("Retry-After"), o.status == 503);
        // 204 carries no body, other statuses below 300 carry the answer document, and all others
        // carry a Problem.
        if (o.status == 204) {
          EXPECT_FALSE(response.contains("content"));
        } else if (o.status < 300) {
          EXPECT_EQ(response["content"]["application/json"]["schema"]["$ref"],
                    "#/components/schemas/" + std::string(r.answer.name));
        } else {
          EXPECT_EQ(response["content"]["application/problem+json"]["schema"]["$ref"],
                    "#/components/schemas/Problem");
        }
      }
      // Besides its outcomes, a route may answer these, 415 when it is a POST and 401 when tokens
      // are taken; the described set must match exactly.
      for (const char* status : {"400", "413", "431", "500"}) statuses.insert(status);
      if (r.verb == "POST") statuses.insert("415");
      if (tokens) statuses.insert("401");
      std::set<std::string> described;
      for (const auto& [status, _] : op["responses"].items()) described.insert(status);
      EXPECT_EQ(described, statuses);
    }
  }
}

// Follows a pointer's members through a schema's properties.
const ordered_json* schemaAt(const ordered_json& schema, std::string_view pointer) {
  // Walks a pointer such as "/a/b" through nested properties, returning null where a member is
  // missing; each object passed through must be a nullable, closed object, and failures count
  // against the calling test.
  const ordered_json* at = &schema;
  while (!pointer.empty()) {
    // Drops the leading '/' of the next member.
    pointer.remove_prefix(1);
    const std::string member(pointer.substr(0, pointer.find('/')));
    pointer.remove_prefix(member.size());
    if (!at->contains("properties") || !(*at)["properties"].contains(member)) return nullptr;
    at = &(*at)["properties"][member];
    if (!pointer.empty()) {
      EXPECT_EQ((*at)["type"], ordered_json::array({"object", "null"})) << member;
      EXPECT_EQ((*at)["additionalProperties"], false) << member;
    }
  }
  return at;
}

// Counts the properties without properties of their own, going into nested objects; an array of
// rows counts as one.
std::size_t leaves(const ordered_json& schema) {
  std::size_t n = 0;
  for (const auto& [_, p] : schema["properties"].items())
    n += p.contains("properties") ? leaves(p) : 1;
  return n;
}

TEST(OpenApiV2, EveryFieldHasItsKindLimitsAndReadOnlyInItsSchema) {
  const ordered_json doc = service::openApiV2Document(false);
  const ordered_json& schemas = doc["components"]["schemas"];

  // Every document the routes read and answer, and every list of rows within them.
  struct Document {
    std::string name;
    // The fields are a document's own; the known ones are an answer's members that a request may
    // carry back.
    std::span<const doc::Field> fields, known;
  };
  std::vector<Document> documents;
  std::vector<const doc::Rows*> rows;
  // Adds every list of rows a document holds, once each by pointer identity, recursing into the
  // rows' fields so nested lists are found too.
  auto addRows = [&](auto& self, std::span<const doc::Field> fields) -> void {
    for (const doc::Field& f : fields)
      if (f.kind == doc::Kind::Rows && std::find(rows.begin(), rows.end(), f.rows) == rows.end()) {
        rows.push_back(f.rows);
        documents.push_back({std::string(f.rows->name), f.rows->fields, {}});
        self(self, f.rows->fields);
      }
  };
  // Both the request and the answer document of every route with one, along with their rows.
  for (const host::RouteDescription& r : host::Api::routes())
    for (const host::RouteDocument* d : {&r.request, &r.answer})
      if (!d->name.empty()) {
        documents.push_back({std::string(d->name), d->fields, d->known});
        addRows(addRows, d->fields);
        addRows(addRows, d->known);
      }
  for (const char* named : {"Declaration", "StoredDeclaration", "Invoice", "Item", "Vehicle",
                            "Pair", "Shipper", "EdiInvoice", "EdiSelection", "Problem"})
    EXPECT_TRUE(schemas.contains(named)) << named;

  // The JSON type each kind must have; at() throws for a kind not listed.
  const std::map<doc::Kind, std::string> types = {
      {doc::Kind::Id, "integer"},  {doc::Kind::Whole, "integer"}, {doc::Kind::Number, "number"},
      {doc::Kind::Text, "string"}, {doc::Kind::Flag, "boolean"},  {doc::Kind::Date, "string"},
      {doc::Kind::Rows, "array"}};
  std::size_t checked = 0, limited = 0;
  for (const Document& d : documents) {
    SCOPED_TRACE(d.name);
    const ordered_json& schema = schemas[d.name];
    ASSERT_EQ(schema["type"], "object");
    EXPECT_EQ(schema["additionalProperties"], false);
    std::set<std::string_view> pointers;
    auto check = [&](const doc::Field& f, bool readOnly) {
      SCOPED_TRACE(std::string(f.pointer));
      pointers.insert(f.pointer);
      const ordered_json* s = schemaAt(schema, f.pointer);
      ASSERT_NE(s, nullptr);
      ++checked;
      // Every field is nullable: its type is its kind's type together with "null".
      EXPECT_EQ((*s)["type"], ordered_json::array({types.at(f.kind), "null"}));
      EXPECT_EQ(s->value("readOnly", false), readOnly);
      EXPECT_FALSE(s->value("description", "").empty());
      if (f.kind == doc::Kind::Id) {
        EXPECT_EQ((*s)["minimum"], 0);
        EXPECT_EQ((*s)["maximum"], 999999999);
      }
      if (f.kind == doc::Kind::Rows) {
        EXPECT_EQ((*s)["items"]["$ref"], "#/components/schemas/" + std::string(f.rows->name));
      }
      if (f.kind == doc::Kind::Date) {
        EXPECT_TRUE(s->contains("anyOf"));
      }
      if (f.maxLength) {
        EXPECT_EQ((*s)["maxLength"], *f.maxLength);
      }
      if (f.minimum) {
        EXPECT_EQ((*s)["minimum"].get<double>(), *f.minimum);
      }
      if (f.maximum) {
        EXPECT_EQ((*s)["maximum"].get<double>(), *f.maximum);
      }
      if (f.kind != doc::Kind::Text) {
        EXPECT_FALSE(s->contains("maxLength"));
      }
      // Counts fields with any limit, to check that limits are written at all.
      limited += f.maxLength || f.minimum || f.maximum;
    };
    for (const doc::Field& f : d.fields) check(f, f.readOnly);
    // The answer's members a request may carry back: not readOnly there (OpenAPI's readOnly
    // would have a validator refuse them in a request), described as not read.
    for (const doc::Field& f : d.known)
      if (!pointers.contains(f.pointer)) {
        // A known field not among the document's own is checked as not readOnly.
        check(f, false);
        const ordered_json* s = schemaAt(schema, f.pointer);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE((*s)["description"].get<std::string>().ends_with(
            "a request may carry it back as it was read, and it is not read from one."))
            << f.pointer;
      }
    // Nothing the fields do not describe.
    EXPECT_EQ(leaves(schema), pointers.size());
  }
  EXPECT_GT(limited, 10u);  // the invoice's, the item's, the vehicle's, the tare's
  // A floor on the fields checked, so that gaps in the route table cannot go unnoticed.
  EXPECT_GT(checked, 150u);
}

TEST(OpenApiV2, TheRegistrationsExampleIsTheExampleDeclaration) {
  // NFPA_EXAMPLES is a directory given to the build as a string macro, joined with the file name
  // by literal concatenation.
  std::ifstream file(NFPA_EXAMPLES "/declaration_v2.json");
  ASSERT_TRUE(file) << NFPA_EXAMPLES "/declaration_v2.json";
  std::stringstream text;
  text << file.rdbuf();
  const ordered_json doc = service::openApiV2Document(false);
  EXPECT_EQ(doc["paths"]["/v2/declarations"]["post"]["requestBody"]["content"]["application/json"]
               ["example"],
            ordered_json::parse(text.str()));
  // The example text the service builds parses to the same JSON as the file, and as the example in
  // the document.
  EXPECT_EQ(ordered_json::parse(service::declarationExample()), ordered_json::parse(text.str()));
}

}  // namespace
}  // namespace nfpa
