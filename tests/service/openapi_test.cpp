// The service's self-description: the method table as JSON (method_docs.h) and the OpenAPI
// document (openapi.h), against the table they are generated from, and the request examples
// against the demo database.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "component/method_layouts.h"
#include "component/nfpa.h"
#include "host/method_docs.h"
#include "json/call.h"
#include "json/variant.h"
#include "service/openapi.h"
#include "support/fixture.h"

namespace nfpa {
namespace {

using nlohmann::ordered_json;

// Collects an object's member names in the order ordered_json keeps them, which is insertion
// order, so comparing the result with a vector checks order as well as membership; an empty object
// gives an empty vector.
std::vector<std::string> keys(const ordered_json& object) {
  std::vector<std::string> names;
  for (const auto& [name, _] : object.items()) names.push_back(name);
  return names;
}

// Gives a method's parameter names in table order; with withConnection false it drops every
// Role::Connection parameter, so the result matches what a request body may hold.
std::vector<std::string> parameterNames(const MethodDescription& m, bool withConnection) {
  std::vector<std::string> names;
  for (const MethodParameter& p : m.parameters)
    if (withConnection || p.role != Role::Connection) names.emplace_back(p.name);
  return names;
}

TEST(OpenApi, EveryMethodHasItsPathWithExactlyItsParametersButTheConnection) {
  // The first argument says whether tokens are taken and the second is the decimal separator
  // written into number descriptions.
  const ordered_json doc = service::openApiDocument(true, ',');
  EXPECT_EQ(doc["openapi"], "3.1.0");
  EXPECT_EQ(doc["info"]["title"], "NFPA invoice declarations");
  const ordered_json& scheme = doc["components"]["securitySchemes"]["bearer"];
  EXPECT_EQ(scheme["type"], "http");
  EXPECT_EQ(scheme["scheme"], "bearer");

  // Counts the paths that have a POST; this count must equal the method table's size, so a method
  // cannot lack a path and no extra path can be posted to.
  std::vector<std::string> posted;
  for (const auto& [path, item] : doc["paths"].items())
    if (item.contains("post")) posted.push_back(path);
  ASSERT_EQ(posted.size(), methodTable().size());

  // The security requirement of a guarded operation: one object naming the bearer scheme with an
  // empty scope list.
  const ordered_json bearer = ordered_json::array({{{"bearer", ordered_json::array()}}});
  for (const MethodDescription& m : methodTable()) {
    const std::string path = "/v1/methods/" + std::string(m.name);
    SCOPED_TRACE(path);
    ASSERT_TRUE(doc["paths"].contains(path));
    const ordered_json& op = doc["paths"][path]["post"];
    EXPECT_EQ(op["operationId"], m.name);
    EXPECT_EQ(op["security"], bearer);

    const ordered_json& body = op["requestBody"]["content"]["application/json"];
    // The body's properties must list the parameters in table order with the connection left out,
    // and additionalProperties false makes any other member invalid.
    EXPECT_EQ(keys(body["schema"]["properties"]), parameterNames(m, false));
    EXPECT_EQ(body["schema"]["additionalProperties"], false);
    // An example may leave parameters out, but each member it does have must be a declared
    // property.
    for (const auto& [name, _] : body["example"].items())
      EXPECT_TRUE(body["schema"]["properties"].contains(name)) << name;

    // The 200 answer echoes the parameters under params, with the same names in the same order as
    // the request.
    const ordered_json& answer = op["responses"]["200"]["content"]["application/json"]["schema"];
    EXPECT_EQ(keys(answer["properties"]["params"]["properties"]), parameterNames(m, false));
    // The full set of answers of a method call, compared in order.
    EXPECT_EQ(keys(op["responses"]), (std::vector<std::string>{"200", "400", "401", "404", "413",
                                                               "415", "431", "500", "503"}));
  }

  // What else the service answers, and which of it takes the token.
  const struct {
    const char* path;
    bool bearer;
  } others[] = {{"/v1/methods", false},      {"/v1/methods/{method}", false},
                {"/v1/openapi.json", false}, {"/healthz", false},
                {"/readyz", false},          {"/metrics", true}};
  // The GET endpoints besides the method calls; of these, only /metrics takes the token.
  for (const auto& o : others) {
    SCOPED_TRACE(o.path);
    ASSERT_TRUE(doc["paths"].contains(o.path));
    const ordered_json& op = doc["paths"][o.path]["get"];
    EXPECT_EQ(op["security"], o.bearer ? bearer : ordered_json::array());
  }
  EXPECT_TRUE(
      doc["paths"]["/metrics"]["get"]["responses"]["200"]["content"].contains("text/plain"));
  // With the posted paths, these must make up every path, so no path goes undescribed.
  EXPECT_EQ(posted.size() + std::size(others), doc["paths"].size());

  // Every reference leads somewhere.
  std::vector<std::string> dangling;
  // The lambda takes itself as an argument because a lambda cannot name itself; it visits every
  // object and array, checking each string $ref it meets.
  auto walk = [&](auto&& self, const ordered_json& j) -> void {
    if (j.is_object() && j.contains("$ref") && j["$ref"].is_string()) {
      const std::string target = j["$ref"];
      // substr(1) drops the leading '#' of a local reference such as "#/components/schemas/Value",
      // leaving a JSON pointer; a target without that form would not parse as a pointer.
      const ordered_json::json_pointer pointer(target.substr(1));
      // contains(pointer) tests whether the target exists without throwing when it does not.
      if (!doc.contains(pointer)) dangling.push_back(target);
    }
    if (j.is_structured())
      for (const ordered_json& child : j) self(self, child);
  };
  walk(walk, doc);
  EXPECT_EQ(dangling, std::vector<std::string>{});
}

// What the service answers to any request, and who needs a token: a service started without a
// token file describes no token and no 401; every answer, inline or shared, declares the
// request's id; the refusals of the protocol are described.
TEST(OpenApi, EveryAnswerIsDescribedWithItsRequestIdAndTokensOnlyWhenTaken) {
  // The document is built with tokens and without them, and both are checked.
  for (const bool tokens : {true, false}) {
    SCOPED_TRACE(tokens ? "with tokens" : "without tokens");
    const ordered_json doc = service::openApiDocument(tokens, '.');
    const ordered_json& components = doc["components"];
    // Without tokens, no security scheme is declared at all.
    EXPECT_EQ(components.contains("securitySchemes"), tokens);
    EXPECT_EQ(components["responses"].contains("Unauthorized"), tokens);
    for (const char* response :
         {"BadRequest", "MalformedRequest", "NotFound", "MethodNotAllowed", "PayloadTooLarge",
          "UnsupportedMediaType", "HeadersTooLarge", "InternalError", "Unavailable"})
      EXPECT_TRUE(components["responses"].contains(response)) << response;
    // A 405 answer must name the allowed verbs in an Allow header.
    EXPECT_TRUE(components["responses"]["MethodNotAllowed"]["headers"].contains("Allow"));
    EXPECT_TRUE(components["headers"].contains("X-Request-Id"));

    const ordered_json requestId = {{"$ref", "#/components/headers/X-Request-Id"}};
    // Follows one level of $ref into the document and returns the response by value; an inline
    // response is returned as it is.
    auto resolved = [&](const ordered_json& response) {
      if (!response.contains("$ref")) return response;
      return doc[ordered_json::json_pointer(response["$ref"].get<std::string>().substr(1))];
    };
    int answers = 0;
    for (const auto& [path, item] : doc["paths"].items())
      for (const auto& [verb, op] : item.items()) {
        // Members of a path item without responses are not checked as operations.
        if (!op.contains("responses")) continue;
        SCOPED_TRACE(verb + " " + path);
        // Guarded means every method call and /metrics; the token is only required when the
        // service takes tokens.
        const bool guarded = path == "/metrics" || verb == "post";
        EXPECT_EQ(op["security"], guarded && tokens
                                      ? ordered_json::array({{{"bearer", ordered_json::array()}}})
                                      : ordered_json::array());
        // Statuses every operation must describe, whatever its verb or guard.
        for (const char* status : {"400", "413", "431", "500"})
          EXPECT_TRUE(op["responses"].contains(status)) << status;
        EXPECT_EQ(op["responses"].contains("401"), guarded && tokens);
        // Only POST operations describe 415, and only guarded operations of a service that takes
        // tokens describe 401.
        EXPECT_EQ(op["responses"].contains("415"), verb == "post");
        for (const auto& [status, response] : op["responses"].items()) {
          ++answers;
          // Each answer, whether inline or shared, resolves to a response whose X-Request-Id
          // header is the shared header reference.
          EXPECT_EQ(resolved(response)["headers"]["X-Request-Id"], requestId) << status;
        }
      }
    // A floor on the answers seen, so that the loop cannot pass by checking nothing.
    EXPECT_GT(answers, 60);
    const std::string info = doc["info"]["description"];
    // The service-wide description must mention the content type, the 415 and 405 refusals, and
    // that names are found in any case.
    for (const char* part : {"application/json", "415", "405", "in any case"})
      EXPECT_NE(info.find(part), std::string::npos) << part;
  }
}

TEST(OpenApi, ParameterDescriptionsGiveDirectionNoteAndColumnLayout) {
  const ordered_json doc = service::openApiDocument(true, ',');
  // Reaches a body property's description; get<std::string> throws when it is missing or not a
  // string.
  auto description = [&](std::string_view method, std::string_view parameter) {
    return doc["paths"]["/v1/methods/" + std::string(method)]["post"]["requestBody"]["content"]
              ["application/json"]["schema"]["properties"][std::string(parameter)]["description"]
                  .get<std::string>();
  };

  // Each parameter's direction and note; every column of every layout it holds, nested ones too.
  for (const MethodDescription& m : methodTable())
    for (const MethodParameter& p : m.parameters) {
      if (p.role == Role::Connection) continue;
      SCOPED_TRACE(std::string(m.name) + " " + std::string(p.name));
      const std::string text = description(m.name, p.name);
      // Each description opens with its direction in bold, for example "**out**".
      EXPECT_TRUE(text.starts_with("**" + std::string(directionName(p.direction)) + "**"));
      EXPECT_NE(text.find(p.note), std::string::npos);
      // Every layout reachable from the parameter, nested ones included, must have each column
      // listed; a matrix column reads as "10, transport document id: ..." and a parallel-array
      // column as "9, INarrVolume (cubic volume): ...".
      for (const matrix::Layout* layout : layoutsWithin(p.layout))
        for (const matrix::Column& c : layout->columns)
          EXPECT_NE(text.find(std::to_string(c.index) + ", " +
                              std::string(layout->kind == matrix::Layout::kMatrix
                                              ? std::string(c.name)
                                              : std::string(c.parameter) + " (" +
                                                    std::string(c.name) + ")") +
                              ": " + std::string(c.meaning)),
                    std::string::npos)
              << layout->name << " " << c.index;
    }

  // Chosen descriptions: each string in parts must appear and each in absent must not; a parameter
  // without a layout mentions no column and stays on one line.
  const struct {
    const char* method;
    const char* parameter;
    std::vector<std::string> parts;
    std::vector<std::string> absent;
  } cases[] = {
      {"gConsulta_NF_PA",
       "OUTmtzNota_Fiscal",
       {"**out**: the pair's invoices", "invoice matrix: Every invoice",
        "m[c][r] in JSON, is column c of row r", "- column 10, transport document id: ",
        "item matrix: The goods items", "- column 3, chassis: Chassis",
        // The labels as the messages write them.
        "Named in messages as \"Peso Carga - Linha 2 \" for line 2.",
        "Named in messages as \"Marca - Linha2\" for line 2.", "- column 13, vehicles: ",
        "the link's identifier, unless the column holds a vehicle "
        "item matrix, which stays."},
       {"EDI",
        "- column 10, transport document id: Identifier of the recipient's transport "
        "document for this invoice (Docto_Transporte_ID); empty or 0 before the invoice "
        "is stored. Written back after the recipient's invoice is inserted; the column "
        "gExclui_NF_PA reads. Named"}},
      {"gGrava_NF_PA_EDI",
       "INarrVolume",
       {"**in**", "EDI selection arrays: Ten one-dimensional arrays",
        "- 9, INarrVolume (cubic volume): Cubic volume (listing column 12)."},
       {"column c of row r"}},
      {"gConsulta_Endereco_Pessoa_Emb",
       "outvntQUANT_NF_EDI",
       {"**out**: the number of the shipper's EDI invoices"},
       {"column", "\n"}},
      // A parameter without a note is named and said what of it the method does, and what its
      // value is: a number, with the service's decimal separator.
      {"gGrava_NF_PA",
       "INvntTara",
       {"**in**: Tara, read by the method. A number: ", "decimal separator, \",\" (\"1200,5\")"},
       {"\n"}},
      {"gGrava_NF_PA",
       "INvntBooking_ID",
       {"**in**: Booking ID, read by the method. An identifier"},
       {"\n"}},
  };
  // On failure the whole text is printed after the missing or unexpected part.
  for (const auto& c : cases) {
    const std::string text = description(c.method, c.parameter);
    for (const std::string& part : c.parts)
      EXPECT_NE(text.find(part), std::string::npos) << c.parameter << ": " << part << "\n" << text;
    for (const std::string& part : c.absent)
      EXPECT_EQ(text.find(part), std::string::npos) << c.parameter << ": " << part << "\n" << text;
  }
}

// Each method is summed up by its own summary; each parameter's schema is its role's (an
// identifier, a text, a flag, a number, a matrix with its named columns), never the catch-all
// Value; and no schema refers to itself, directly or through others, which client generators
// cannot always write as a type.
TEST(OpenApi, MethodsAndParametersAreDescribedNarrowlyWithoutRecursiveSchemas) {
  // No tokens and ',' as the decimal separator.
  const ordered_json doc = service::openApiDocument(false, ',');
  const ordered_json& schemas = doc["components"]["schemas"];
  // Follows one level of $ref, or returns the schema itself; the result is a copy.
  auto resolved = [&](const ordered_json& schema) {
    return schema.contains("$ref")
               ? doc[ordered_json::json_pointer(schema["$ref"].get<std::string>().substr(1))]
               : schema;
  };
  for (const MethodDescription& m : methodTable()) {
    SCOPED_TRACE(std::string(m.name));
    const ordered_json& op = doc["paths"]["/v1/methods/" + std::string(m.name)]["post"];
    // The operation summary is the table's summary, and the longer description starts with it.
    EXPECT_EQ(op["summary"], m.traits.summary);
    EXPECT_TRUE(op["description"].get<std::string>().starts_with(std::string(m.traits.summary)));
    const ordered_json& body = op["requestBody"]["content"]["application/json"]["schema"];
    const ordered_json& answer =
        op["responses"]["200"]["content"]["application/json"]["schema"]["properties"]["params"];
    for (const MethodParameter& p : m.parameters) {
      if (p.role == Role::Connection) continue;
      SCOPED_TRACE(std::string(p.name));
      const ordered_json& property = body["properties"][std::string(p.name)];
      // The 200 answer describes each parameter with the same schema as the request does.
      EXPECT_EQ(answer["properties"][std::string(p.name)], property);
      // value("$ref", "") gives an empty string when the property has no $ref, so inline schemas
      // pass.
      EXPECT_NE(property.value("$ref", ""), "#/components/schemas/Value");
      // "**in**: " is 2 + 6 = 8 characters, the bold markers and ": " being the 6, so the
      // description must say more than its direction.
      EXPECT_GT(property["description"].get<std::string>().size(),
                std::string(directionName(p.direction)).size() + 6);
      if (!p.layout) continue;
      // A matrix's columns in order, each titled with its name; one of parallel arrays titled
      // with its column's.
      const ordered_json plain = resolved(property)["anyOf"][0];
      // A matrix's prefixItems are placed by column index, each titled with its column's name.
      if (p.layout->kind == matrix::Layout::kMatrix) {
        for (const matrix::Column& c : p.layout->columns)
          EXPECT_EQ(plain["prefixItems"][static_cast<std::size_t>(c.index)]["title"], c.name);
      } else {
        // A parallel array is one of several parameters; its title is that of the column naming
        // this parameter.
        for (const matrix::Column& c : p.layout->columns)
          if (c.parameter == p.name) {
            EXPECT_EQ(plain["title"], c.name);
          }
      }
    }
  }
  // The shared schema each chosen parameter must refer to, by role.
  const struct {
    const char* method;
    const char* parameter;
    const char* schema;
  } kinds[] = {
      {"gGrava_NF_PA", "invntBase_dados", "Dialect"},
      {"gGrava_NF_PA", "invntUsuario_internet_id", "Identifier"},
      {"gGrava_NF_PA", "INvntBooking_ID", "Identifier"},
      {"gGrava_NF_PA", "INvntNome_Emb", "Text"},
      {"gGrava_NF_PA", "INvntFlag_Novo_Emb", "Flag"},
      {"gGrava_NF_PA", "INvntTara", "Amount"},
      {"gGrava_NF_PA", "mtzNotas_Fiscais", "InvoiceMatrix"},
      {"gGrava_NF_PA", "outvntMsg_Ret", "Text"},
      {"gConsulta_NF_PA", "OUTvntNum_OS", "Code"},
      {"gConsulta_Endereco_Pessoa_Emb", "outvntQUANT_NF_EDI", "Amount"},
      {"gConsulta_Lista_Emb_Dest_PA", "OUTarrEmbarcador_Destinatario", "Table"},
      {"gConsulta_NF_PA_EDI", "OUTmtzNota_EDI", "EDIInvoiceListing"},
      {"gGrava_Item_NF_PA", "mtzItem_NF", "ItemMatrix"},
  };
  for (const auto& k : kinds)
    EXPECT_EQ(doc["paths"]["/v1/methods/" + std::string(k.method)]["post"]["requestBody"]["content"]
                 ["application/json"]["schema"]["properties"][k.parameter]["$ref"],
              "#/components/schemas/" + std::string(k.schema))
        << k.method << " " << k.parameter;
  // The nested item matrix of the invoice matrix's column 12, with its own named columns.
  const ordered_json held =
      schemas["InvoiceMatrix"]["anyOf"][0]["prefixItems"][12]["items"]["anyOf"][1];
  EXPECT_EQ(held["properties"]["$array"]["prefixItems"][2]["title"], "NCM");
  // The decimal separator, where numbers are described.
  EXPECT_NE(schemas["Amount"]["description"].get<std::string>().find("\"1200,5\""),
            std::string::npos);
  // The same description built with '.' writes the example as "1200.5".
  EXPECT_NE(service::openApiDocument(false, '.')["components"]["schemas"]["Amount"]["description"]
                .get<std::string>()
                .find("\"1200.5\""),
            std::string::npos);

  // No schema reaches itself through its references.
  std::map<std::string, std::set<std::string>> refers;
  // Builds the graph from each schema name to the schema names its body refers to; references
  // outside components/schemas are ignored.
  auto collect = [&](auto&& self, const std::string& from, const ordered_json& j) -> void {
    if (j.is_object() && j.contains("$ref") && j["$ref"].is_string()) {
      const std::string target = j["$ref"];
      if (target.starts_with("#/components/schemas/"))
        refers[from].insert(target.substr(std::string("#/components/schemas/").size()));
    }
    if (j.is_structured())
      for (const ordered_json& child : j) self(self, from, child);
  };
  // One entry per schema, filled from that schema's whole body.
  for (const auto& [name, schema] : schemas.items()) collect(collect, name, schema);
  // A depth-first search from each schema; reaching the start again means a cycle through it.
  for (const auto& [start, _] : schemas.items()) {
    std::set<std::string> seen;
    // The search starts from the direct references, so the start is not marked seen before a cycle
    // can lead back to it.
    std::vector<std::string> todo(refers[start].begin(), refers[start].end());
    while (!todo.empty()) {
      const std::string next = todo.back();
      todo.pop_back();
      // insert(...).second is false for a schema already visited, which keeps cycles not through
      // the start from looping forever.
      if (!seen.insert(next).second) continue;
      EXPECT_NE(next, start) << start << " refers to itself";
      todo.insert(todo.end(), refers[next].begin(), refers[next].end());
    }
  }
}

// Every example body, sent as it stands to a fresh demo database, is taken and answers 0.
TEST(OpenApi, ExamplesAnswerZeroOnTheDemoDatabase) {
  // Each example is decoded and called as a client would send it.
  const ordered_json doc = service::openApiDocument(true, ',');
  const json::InputSource source{"the example", "in the example"};
  registerClasses();  // the container check the writing methods reach, as a host installs it
  for (const MethodDescription& m : methodTable()) {
    SCOPED_TRACE(std::string(m.name));
    const ordered_json example = doc["paths"]["/v1/methods/" + std::string(m.name)]["post"]
                                    ["requestBody"]["content"]["application/json"]["example"];
    // Every example opens with the dialect, uses user id 7, and leaves out the connection, which
    // the service supplies.
    EXPECT_EQ(keys(example).front(), "invntBase_dados");
    EXPECT_EQ(example["invntUsuario_internet_id"], 7);
    EXPECT_FALSE(example.contains("invntConecta_db"));

    // A fresh database for each method, so that no example sees another's writes.
    test::Database db;
    // Converts the example into values in parameter order; the connection slot is then filled with
    // the test database's variant.
    json::CallArguments call = json::callArguments(m, example, source);
    call.values[m.indexOf(Role::Connection)] = db.variant();
    std::vector<Variant*> args;
    // The call gets pointers into call.values, so what the method writes lands there and the
    // message can be printed on failure; call.values must not be resized after this.
    for (Variant& v : call.values) args.push_back(&v);
    NFPA component;
    // Success is the 16-bit integer 0; anything else prints the method's message parameter.
    EXPECT_EQ(m.call(component, args), Variant(std::int16_t{0}))
        << json::encode(call.values[m.indexOf(Role::Message)]).dump();
  }
}

TEST(MethodDocs, ListGivesEveryMethodWithItsParametersInOrder) {
  // The list has only the member "methods", one entry per method in table order, each with its
  // dispid, name and every parameter name, connection included.
  const ordered_json list = host::methodList();
  ASSERT_EQ(keys(list), std::vector<std::string>{"methods"});
  ASSERT_EQ(list["methods"].size(), methodTable().size());
  for (std::size_t i = 0; i < methodTable().size(); ++i) {
    const MethodDescription& m = methodTable()[i];
    EXPECT_EQ(list["methods"][i], (ordered_json{{"dispid", m.dispid},
                                                {"name", m.name},
                                                {"parameters", parameterNames(m, true)}}));
  }
}

TEST(MethodDocs, DescriptionMatchesTheTable) {
  for (const MethodDescription& m : methodTable()) {
    SCOPED_TRACE(std::string(m.name));
    const std::optional<ordered_json> d = host::methodDescription(m.name);
    ASSERT_TRUE(d);
    // Exactly these members, in this order.
    EXPECT_EQ(keys(*d), (std::vector<std::string>{"dispid", "name", "parameters", "layouts"}));
    EXPECT_EQ((*d)["dispid"], m.dispid);
    ASSERT_EQ((*d)["parameters"].size(), m.parameters.size());
    for (std::size_t i = 0; i < m.parameters.size(); ++i) {
      const MethodParameter& p = m.parameters[i];
      const ordered_json& got = (*d)["parameters"][i];
      // Positions are 1-based: the parameter at index 0 is at position 1.
      EXPECT_EQ(got["position"], i + 1);
      EXPECT_EQ(got["name"], p.name);
      EXPECT_EQ(got["direction"], directionName(p.direction));
      // An empty note is described as null, not as an empty string.
      EXPECT_EQ(got["note"], p.note.empty() ? ordered_json() : ordered_json(p.note));
      EXPECT_EQ(got["layout"], p.layout ? ordered_json(p.layout->name) : ordered_json());
    }
    // Layouts appear in layoutsOf's order, each with the parameters or columns that use it and
    // each column's index and meaning.
    const std::vector<const matrix::Layout*> layouts = layoutsOf(m);
    ASSERT_EQ((*d)["layouts"].size(), layouts.size());
    for (std::size_t i = 0; i < layouts.size(); ++i) {
      const ordered_json& got = (*d)["layouts"][i];
      EXPECT_EQ(got["name"], layouts[i]->name);
      EXPECT_EQ(got["users"], usersOf(m, layouts[i]));
      ASSERT_EQ(got["columns"].size(), layouts[i]->columns.size());
      for (std::size_t c = 0; c < layouts[i]->columns.size(); ++c) {
        EXPECT_EQ(got["columns"][c]["index"], layouts[i]->columns[c].index);
        EXPECT_EQ(got["columns"][c]["meaning"], layouts[i]->columns[c].meaning);
      }
    }
  }

  // A few facts as a reader sees them; the name is found in any case.
  const struct {
    // The method name is looked up in any case; the pointer is a JSON pointer into its
    // description, so "/parameters/44/layout" is the 45th parameter's layout.
    const char* method;
    const char* pointer;
    ordered_json expected;
  } cases[] = {
      {"GCONSULTA_NF_PA", "/name", "gConsulta_NF_PA"},
      {"gconsulta_nf_pa", "/parameters/44/layout", "invoice matrix"},
      {"gConsulta_NF_PA",
       "/parameters/0",
       {{"position", 1},
        {"name", "invntConecta_db"},
        {"direction", "in"},
        {"note", "the caller's open database connection (a Connection object), used as it comes"},
        {"layout", nullptr}}},
      {"gConsulta_NF_PA", "/parameters/3/note", nullptr},
      {"gConsulta_NF_PA", "/layouts/0/users", {"OUTmtzNota_Fiscal"}},
      {"gConsulta_NF_PA", "/layouts/1/users", {"column 12 of the invoice matrix"}},
      {"gConsulta_NF_PA", "/layouts/2/name", "vehicle item matrix"},
      {"gConsulta_NF_PA", "/layouts/0/kind", "matrix"},
      {"gConsulta_NF_PA", "/layouts/0/columns/5/label", "Peso Carga - Linha 2 "},
      {"gConsulta_NF_PA", "/layouts/1/columns/4/label", "Qtde - Item - Linha2"},
      {"gConsulta_NF_PA", "/layouts/2/columns/1/label", "Marca - Linha2"},
      {"gConsulta_NF_PA", "/layouts/0/columns/12/nested", "item matrix"},
      {"gConsulta_NF_PA", "/layouts/0/columns/10/label", nullptr},
      {"gConsulta_NF_PA", "/layouts/0/columns/10/parameter", nullptr},
      {"gGrava_NF_PA_EDI", "/layouts/0/kind", "arrays"},
      {"gGrava_NF_PA_EDI", "/layouts/0/columns/0/parameter", "INarrFlag_Selecionado"},
      {"gGrava_NF_PA_EDI", "/layouts/0/users/10", nullptr},
      {"gGrava_NF_PA_EDI", "/layouts/0/users/9", "INarrVolume"},
      {"gConsulta_Endereco_Pessoa_Emb", "/layouts", ordered_json::array()},
  };
  for (const auto& c : cases) {
    const std::optional<ordered_json> d = host::methodDescription(c.method);
    ASSERT_TRUE(d) << c.method;
    const ordered_json::json_pointer pointer(c.pointer);
    // value(pointer, ordered_json()) gives null where the member is absent, so a null expectation
    // means the member is absent or null.
    EXPECT_EQ(d->value(pointer, ordered_json()), c.expected) << c.method << c.pointer;
  }
  // An unknown name, an empty one, or one with a trailing space has no description: only case is
  // ignored.
  for (const char* unknown : {"gConsulta_Tudo", "", "gConsulta_NF_PA "})
    EXPECT_FALSE(host::methodDescription(unknown)) << unknown;
}

}  // namespace
}  // namespace nfpa
