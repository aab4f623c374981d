/*
 * Builds the service's OpenAPI 3.1 document as an ordered JSON tree from the method table.
 * openApiDocument assembles the paths (one POST per method from methodOperation, plus the table,
 * health and metrics GETs) and then the components: the value schemas, one schema per matrix
 * layout, the table's own JSON schemas and the shared error responses. Each method parameter is
 * sorted into a Kind by kindOf, from its layout, role or name, and that kind picks both its schema
 * and a sentence of its description. refusals adds the answers common to every operation, and
 * declareRequestId runs last over the finished tree.
 */
#include "service/openapi.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "component/method_layouts.h"
#include "component/nfpa.h"
#include "service/call_examples.h"
#include "service/openapi_shared.h"

namespace nfpa::service {

using nlohmann::ordered_json;
using namespace openapi;

namespace {

// An array in its tagged form: `array` for its nested lists, its bounds beside them.
ordered_json taggedArray(ordered_json array, std::string_view description = {}) {
  // $lbound and $ubound share one schema, a list of integers with one entry per dimension; only
  // $array is required, so a tagged array may leave out either bound.
  const ordered_json bounds = {{"type", "array"}, {"items", {{"type", "integer"}}}};
  ordered_json tagged = {{"type", "object"}};
  // An empty description adds no key at all, so the unnamed tagged form that arrayForms builds
  // carries no description.
  if (!description.empty()) tagged["description"] = description;
  tagged["properties"] = {{"$array", std::move(array)}, {"$lbound", bounds}, {"$ubound", bounds}};
  tagged["required"] = {"$array"};
  // With additionalProperties false, an object that has $array plus any member other than the two
  // bounds matches none of the tagged forms.
  tagged["additionalProperties"] = false;
  return tagged;
}

// Every form an array parameter may take, for its anyOf: `plain` (nested lists from 0), tagged
// with its bounds, null or empty where there is none.
ordered_json arrayForms(const ordered_json& plain) {
  // Four alternatives in this order. For a list of Scalars they are a plain [..], a tagged
  // {"$array": [..], "$lbound": [1]}, null, or the Empty tagged object.
  return {plain, taggedArray(plain), {{"type", "null"}}, schemaRef("Empty")};
}

// A tagged object of json/variant.h: one required member, nothing else.
ordered_json tagged(std::string_view tag, ordered_json member, std::string_view description) {
  // The tag is the only property and the only required one: {"$int16": 5} matches Int16, while
  // {"$int16": 5, "x": 1} matches nothing.
  return {{"type", "object"},
          {"description", description},
          {"properties", {{tag, std::move(member)}}},
          {"required", ordered_json::array({tag})},
          {"additionalProperties", false}};
}

// The JSON forms of a Variant as schemas; json/variant.h describes them. None refers to itself,
// directly or through another: client generators make a recursive schema a type that refers to
// itself, which some of them cannot write (TypeScript's "referenced directly or indirectly in its
// own type annotation"). So the arrays are stated to the depth the methods use: a list, a matrix,
// and a matrix held in a cell of a matrix, which is as deep as any parameter goes.
ordered_json valueSchemas(char decimalSeparator) {
  // ordered_json keeps insertion order, so the components list these schemas in the order they are
  // added here, ahead of the layout and table schemas merged in later.
  ordered_json schemas = ordered_json::object();
  schemas["Empty"] = tagged("$empty", {{"const", true}},
                            "Empty: a parameter not set (one the body leaves out starts Empty), an "
                            "empty cell of a matrix.");
  // The bounds are those of a signed 16-bit integer, so a tagged value outside them fails
  // validation instead of being narrowed.
  schemas["Int16"] =
      tagged("$int16", {{"type", "integer"}, {"minimum", -32768}, {"maximum", 32767}},
             "A 16-bit integer.");
  // The pattern takes four, two and two digits joined by dashes, optionally followed by T or a
  // blank and hh:mm:ss; a time without seconds does not match.
  schemas["Date"] = tagged("$date",
                           {{"type", "string"},
                            {"pattern", R"(^\d{4}-\d{2}-\d{2}([T ]\d{2}:\d{2}:\d{2})?$)"},
                            {"examples", {"2026-03-03T14:05:09"}}},
                           "A date and time, YYYY-MM-DDThh:mm:ss (read also as YYYY-MM-DD, "
                           "midnight, or with a blank for the T).");
  // The member is either one of the three names as text or any JSON number, so a finite double may
  // also be written tagged.
  schemas["Double"] = tagged(
      "$double", {{"anyOf", {{{"enum", {"NaN", "Infinity", "-Infinity"}}}, {{"type", "number"}}}}},
      "A double JSON numbers cannot hold (\"NaN\", \"Infinity\", \"-Infinity\").");
  // The separator only goes into description texts. The string alternatives below accept any text,
  // so nothing here checks that a number in a text uses it.
  const std::string separator(1, decimalSeparator);
  // Scalar has no array alternative, so it is the leaf that every list, matrix and cell schema
  // below ends at.
  schemas["Scalar"] = {
      {"description",
       "One value, no array: null, a text, a 32-bit integer, a double (a JSON number has a point "
       "for its decimal separator; a text holding a number is read with the service's decimal "
       "separator, \"" +
           separator +
           "\"), a boolean, or a tagged object (Empty, a 16-bit integer, a date, a double JSON "
           "cannot hold)."},
      {"anyOf",
       {{{"type", "null"}},
        {{"type", "string"}},
        {{"type", "number"}},
        {{"type", "boolean"}},
        schemaRef("Empty"),
        schemaRef("Int16"),
        schemaRef("Date"),
        schemaRef("Double")}}};
  // list and table are inline fragments, not named schemas: the inner one- and two-dimensional
  // forms that an array held in a cell may take.
  const ordered_json list = {{"type", "array"}, {"items", schemaRef("Scalar")}};
  const ordered_json table = {{"type", "array"}, {"items", list}};
  // $array here takes only Scalar lists or tables, never Cells. This stops nesting at one held
  // level, which keeps the schemas free of self-reference as the comment above requires.
  schemas["HeldArray"] = taggedArray(
      {{"anyOf", {list, table}}},
      "An array held as one element of another (the items of an invoice in a cell of the invoice "
      "matrix), always tagged so that it is not taken for a further dimension.");
  // Cell is the point where recursion could start. It refers to HeldArray, whose items are Scalar
  // only, so no chain of references leads back to Cell.
  schemas["Cell"] = {{"description", "An element of an array: one value, or an array held in it."},
                     {"anyOf", {schemaRef("Scalar"), schemaRef("HeldArray")}}};
  // cells and matrix are the outer one- and two-dimensional arrays, whose elements may each hold a
  // HeldArray; they are reused by TaggedArray, Value and Table.
  const ordered_json cells = {{"type", "array"}, {"items", schemaRef("Cell")}};
  const ordered_json matrix = {{"type", "array"}, {"items", cells}};
  schemas["TaggedArray"] = taggedArray(
      {{"anyOf", {cells, matrix}}},
      "An array with lower bounds other than 0 ($lbound, one per dimension; $ubound when the "
      "nested lists cannot tell the upper bounds).");
  // Value is the union of every form. Parameters refer to narrower schemas chosen by their role,
  // so Value is the general statement that the document's introduction points to.
  schemas["Value"] = {
      {"description",
       "A Variant in its JSON form, the same for the tool, the service and the C interface: one "
       "value (Scalar), or an array as nested lists (m[c][r] is element (c, r), column c of row "
       "r of a matrix), or a tagged array. The header comment of src/json/variant.h in the "
       "source tree is the full description of the forms; a parameter's own schema says which "
       "of them it takes."},
      {"anyOf", {schemaRef("Scalar"), cells, matrix, schemaRef("TaggedArray")}}};

  // What the parameters hold, by their role.
  const ordered_json none = {{"type", "null"}};
  // This role schema and every one after it also accept null and Empty, so a parameter that a call
  // leaves unset validates either way.
  schemas["Identifier"] = {
      {"description",
       "The identifier of a stored row: a whole number, or a text of digits, which the method "
       "reads the same (and may give back as text); empty, Empty or null where there is none."},
      {"anyOf", {{{"type", "integer"}}, {{"type", "string"}}, none, schemaRef("Empty")}}};
  schemas["Text"] = {{"description", "A text; Empty or null where there is none."},
                     {"anyOf", {{{"type", "string"}}, none, schemaRef("Empty")}}};
  schemas["Code"] = {
      {"description",
       "A number that names something (a service order's, a booking's, a container's): a text, "
       "or a whole number where the database keeps it as one; Empty or null where there is none."},
      {"anyOf", {{{"type", "string"}}, {{"type", "integer"}}, none, schemaRef("Empty")}}};
  schemas["Flag"] = {
      {"description",
       "A flag: a short text of a letter or two, \"S\" (yes) or \"N\" (no) for most, \"PJ\"/\"PF\" "
       "or \"J\"/\"F\" for a legal or natural person; Empty or null where not given."},
      {"anyOf", {{{"type", "string"}}, {{"type", "integer"}}, none, schemaRef("Empty")}}};
  // With ',' as the separator, the description gives 1200.5 as the number form and "1200,5" as the
  // text form.
  schemas["Amount"] = {
      {"description",
       "A quantity (a weight, a count): a JSON number, whose decimal separator is "
       "the point (1200.5), or a text the component reads as a number with the "
       "service's decimal separator, \"" +
           separator + "\" (\"1200" + separator + "5\"); Empty or null where not given."},
      {"anyOf", {{{"type", "number"}}, {{"type", "string"}}, none, schemaRef("Empty")}}};
  // The dialect names are examples, not an enum, so any other text still validates against this
  // schema.
  schemas["Dialect"] = {
      {"description",
       "The database dialect: \"SQLSERVER\" or \"ORACLE\"; the service's --dialect where the body "
       "leaves it out."},
      {"anyOf",
       {{{"type", "string"}, {"examples", {"SQLSERVER", "ORACLE"}}}, none, schemaRef("Empty")}}};
  // Table's plain alternative is two-dimensional only; its tagged alternative is TaggedArray,
  // whose $array may also be a one-dimensional list of cells.
  schemas["Table"] = {
      {"description",
       "A two-dimensional array, m[c][r] for column c of row r, as a procedure's answer read "
       "whole; Empty, or as the caller passed it, where there is none."},
      {"anyOf", {matrix, schemaRef("TaggedArray"), none, schemaRef("Empty")}}};
  return schemas;
}

// A schema's name for a layout: "invoice matrix" is InvoiceMatrix.
std::string schemaName(std::string_view layoutName) {
  // Each ASCII lowercase letter at the start or after a run of spaces is raised, spaces are
  // dropped and every other character is kept: "nf items 2" gives "NfItems2", and "a  b" gives
  // "AB".
  std::string name;
  bool start = true;
  for (const char c : layoutName) {
    if (c == ' ') {
      start = true;
      continue;
    }
    name += start && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    start = false;
  }
  return name;
}

// A matrix layout as nested lists: one list per column, named and described, each holding the
// column's rows; a column that holds a nested matrix holds it tagged in each cell. Columns beyond
// the last one listed are never read, and may hold anything.
ordered_json plainMatrix(const matrix::Layout& layout) {
  // A column's position in prefixItems must equal its index, because a client reads m[c] as column
  // c.
  ordered_json columns = ordered_json::array();
  for (const matrix::Column& c : layout.columns) {
    // Pads with generic Cell lists until the next position equals c.index. With columns at indices
    // 0 and 3, positions 1 and 2 become generic and column 3 lands at position 3. This needs
    // layout.columns in rising index order, starting from 0.
    while (static_cast<std::int32_t>(columns.size()) < c.index)
      columns.push_back({{"type", "array"}, {"items", schemaRef("Cell")}});
    // By default a column's cells are Scalars; only a column with a nested layout widens them.
    ordered_json cell = schemaRef("Scalar");
    // The nested layout's plain matrix is built by recursion and inlined in the tagged form, so it
    // adds no $ref and no named schema.
    if (c.nested)
      cell = {
          {"anyOf",
           {schemaRef("Scalar"), taggedArray(plainMatrix(*c.nested),
                                             std::string(c.nested->name) + ", held in the cell")}}};
    columns.push_back(
        {{"type", "array"},
         {"title", std::string(c.name)},
         {"description", "Column " + std::to_string(c.index) + ": " + std::string(c.meaning)},
         {"items", std::move(cell)}});
  }
  // prefixItems, from JSON Schema 2020-12, which OpenAPI 3.1 uses, fixes the listed columns by
  // position; items covers any column after the last listed one as a generic Cell list.
  return {{"type", "array"},
          {"prefixItems", std::move(columns)},
          {"items", {{"type", "array"}, {"items", schemaRef("Cell")}}}};
}

// The schemas of the matrix layouts the methods' parameters use, each by its name.
ordered_json layoutSchemas() {
  ordered_json schemas = ordered_json::object();
  // Layouts are found through the parameters that use them. The contains check makes a layout
  // shared by several methods yield one schema, from the first parameter met. Parallel-array
  // layouts are skipped, because parameterSchema gives each such parameter an inline list.
  for (const MethodDescription& m : methodTable())
    for (const MethodParameter& p : m.parameters)
      if (p.layout && p.layout->kind == matrix::Layout::kMatrix &&
          !schemas.contains(schemaName(p.layout->name))) {
        const matrix::Layout& layout = *p.layout;
        ordered_json plain = plainMatrix(layout);
        // The key must be schemaName of the layout's name, because parameterSchema builds its $ref
        // the same way.
        schemas[schemaName(layout.name)] = {
            {"title", std::string(layout.name)},
            {"description",
             std::string(layout.description) +
                 " A two-dimensional array: m[c][r] in JSON is column c of row r; with lower "
                 "bounds other than 0, tagged ($array, $lbound). Empty or null where there is "
                 "none."},
            {"anyOf", arrayForms(plain)}};
      }
  return schemas;
}

// What a parameter holds, which its schema states.
enum class Kind { Dialect, Identifier, Text, Code, Flag, Amount, Table, Matrix, Array };

// A parameter's name without its prefix of direction and type: INvntBooking_ID is Booking_ID,
// mtzItem_NF is Item_NF.
std::string_view stemOf(std::string_view name) {
  // Tries the three type markers in turn and takes the first one found within the first five
  // characters, which leaves room for a direction prefix: outvntMsg_Ret gives Msg_Ret. A name
  // without a marker comes back whole, so callers detect a marker by comparing sizes.
  for (const std::string_view type : {"vnt", "arr", "mtz"})
    if (const std::size_t at = name.find(type); at != std::string_view::npos && at <= 4)
      return name.substr(at + type.size());
  return name;
}

// Compares ASCII letters through std::tolower, casting to unsigned char first because tolower
// takes only unsigned char values or EOF. A string shorter than the prefix never matches.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// The tests run in a fixed order and the first match wins: layout, then role, then name.
// INvntNum_ID ends in ID, so it is an Identifier before the num_ test is reached; INvntTara_Kg is
// an Amount; INarrList without a layout is a Table.
Kind kindOf(const MethodParameter& p) {
  if (p.layout) return p.layout->kind == matrix::Layout::kMatrix ? Kind::Matrix : Kind::Array;
  if (p.role == Role::Dialect) return Kind::Dialect;
  if (p.role == Role::User) return Kind::Identifier;
  if (p.role == Role::Message) return Kind::Text;
  const std::string_view stem = stemOf(p.name);
  // A stem shorter than the name means a marker was found. The vnt search covers the whole name,
  // so a vnt anywhere keeps a parameter out of Table and leaves it to the tests on its stem.
  if (stem.size() != p.name.size() && p.name.find("vnt") == std::string_view::npos)
    return Kind::Table;  // an array or matrix without a layout of its own
  // Tests the stem's last two characters in any case: both Booking_ID and Container_Id qualify. A
  // stem of one character skips the test.
  if (stem.size() >= 2 && startsWithNoCase(stem.substr(stem.size() - 2), "id"))
    return Kind::Identifier;
  if (startsWithNoCase(stem, "flag")) return Kind::Flag;
  if (startsWithNoCase(stem, "num_")) return Kind::Code;
  if (startsWithNoCase(stem, "tara") || startsWithNoCase(stem, "quant")) return Kind::Amount;
  return Kind::Text;
}

// The method table's own JSON (method_docs.h), as GET /v1/methods and /v1/methods/{method}
// answer it.
ordered_json tableSchemas() {
  // text, textOrNull and integer are reused fragments; textOrNull marks the members that the
  // table's JSON writes as null when they are absent.
  const ordered_json text = {{"type", "string"}};
  const ordered_json textOrNull = {{"type", ordered_json::array({"string", "null"})}};
  const ordered_json integer = {{"type", "integer"}};
  // object lists every property as required, in the order given, so each member of the table's
  // JSON must be present even when its value is null.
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
  schemas["Layout"] =
      object({{"name", text},
              {"kind", {{"enum", ordered_json::array({"matrix", "arrays"})}}},
              {"description", text},
              {"users", {{"type", "array"}, {"items", text}}},
              {"columns", {{"type", "array"}, {"items", schemaRef("LayoutColumn")}}}});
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
              {"layouts", {{"type", "array"}, {"items", schemaRef("Layout")}}}});
  schemas["Error"] = object({{"error", text}});
  schemas["Status"] = object({{"status", text}});
  return schemas;
}

// A layout in Markdown: what it holds, then one line per column (per array, for parallel
// arrays).
std::string layoutText(const matrix::Layout& layout) {
  // For a matrix a column line reads "- column 2, Weight: meaning"; for parallel arrays it reads
  // "- 2, INarrWeight (Weight): meaning". Each line ends with the text messageLabelSentence gives
  // for that column.
  std::string s = std::string(layout.name) + ": " + std::string(layout.description);
  if (layout.kind == matrix::Layout::kMatrix)
    s += " A two-dimensional array: element (c, r), m[c][r] in JSON, is column c of row r.";
  // This newline, followed by each item's own "\n- ", leaves a blank line between the heading
  // sentence and the list, so Markdown starts a list.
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

// An operation's answers with what the service may answer to any request beside them: 400 for
// a request it cannot read as HTTP, 413 and 431 for a body or head over the limits, 500 for a
// failure, and 401 for an operation that needs a token when the service takes tokens. Ordered
// by status.
ordered_json refusals(ordered_json responses, bool guarded) {
  // add fills in a status only when the operation lacks it, so a method's own 400 BadRequest stays
  // in place of MalformedRequest.
  const auto add = [&](const char* status, std::string_view response) {
    if (!responses.contains(status)) responses[status] = refResponse(response);
  };
  add("400", "MalformedRequest");
  // Callers pass tokens or false as guarded, so a reference to Unauthorized appears only when
  // openApiDocument also defines that response.
  if (guarded) add("401", "Unauthorized");
  add("413", "PayloadTooLarge");
  add("431", "HeadersTooLarge");
  add("500", "InternalError");
  // The added statuses come after the operation's own, so without this sort a 400 could be listed
  // after a 503.
  return byStatus(std::move(responses));
}

// A parameter's name as words, for a parameter without a note: INvntBooking_ID is "Booking ID".
std::string wordsOf(std::string_view name) {
  std::string words(stemOf(name));
  std::replace(words.begin(), words.end(), '_', ' ');
  return words;
}

// What the method does with a parameter, for one without a note.
std::string_view directionText(Direction d) {
  // The return after the switch is reached only for a value outside the three enumerators; the
  // description would then end in a comma followed by nothing.
  switch (d) {
    case Direction::In:
      return "read by the method";
    case Direction::Out:
      return "written by the method";
    case Direction::InOut:
      return "read by the method, which may overwrite it";
  }
  return {};
}

// What the value of a kind is, as a sentence of the parameter's description.
std::string kindText(Kind kind, char decimalSeparator) {
  // Dialect, Matrix and Array give an empty string: Dialect's schema describes itself, and the
  // layout text that parameterText appends describes the other two. parameterText skips an empty
  // sentence.
  const std::string separator(1, decimalSeparator);
  switch (kind) {
    case Kind::Identifier:
      return "An identifier: a whole number, or a text of digits.";
    case Kind::Text:
      return "A text.";
    case Kind::Code:
      return "A text, or a whole number.";
    case Kind::Flag:
      return "A flag, such as \"S\" or \"N\".";
    case Kind::Amount:
      // With ',' as the separator, this sentence ends: the service's decimal separator, ","
      // ("1200,5").
      return "A number: a JSON number has a point for its decimal separator (1200.5); a text is "
             "read with the service's decimal separator, \"" +
             separator + "\" (\"1200" + separator + "5\").";
    case Kind::Table:
      return "A two-dimensional array, m[c][r] for column c of row r.";
    case Kind::Dialect:
    case Kind::Matrix:
    case Kind::Array:
      break;
  }
  return {};
}

std::string parameterText(const MethodParameter& p, char decimalSeparator) {
  // The text opens with the direction's name in bold, then the note or, when there is none, the
  // name's words and directionText. INvntBooking_ID without a note gives "Booking ID, read by the
  // method." followed by the Identifier sentence.
  std::string s = "**" + std::string(directionName(p.direction)) + "**: ";
  s += p.note.empty() ? wordsOf(p.name) + ", " + std::string(directionText(p.direction))
                      : std::string(p.note);
  s += ".";
  if (const std::string kind = kindText(kindOf(p), decimalSeparator); !kind.empty())
    s += " " + kind;
  // Each layout goes after a blank line, so Markdown renders it as a paragraph of its own.
  for (const matrix::Layout* layout : layoutsWithin(p.layout)) s += "\n\n" + layoutText(*layout);
  return s;
}

// A parameter's schema: its kind's, or its layout's.
ordered_json parameterSchema(const MethodParameter& p) {
  // Every kind except Array resolves to a named schema. Matrix refers to the schema layoutSchemas
  // stored under schemaName of the same layout name.
  switch (kindOf(p)) {
    case Kind::Dialect:
      return schemaRef("Dialect");
    case Kind::Identifier:
      return schemaRef("Identifier");
    case Kind::Text:
      return schemaRef("Text");
    case Kind::Code:
      return schemaRef("Code");
    case Kind::Flag:
      return schemaRef("Flag");
    case Kind::Amount:
      return schemaRef("Amount");
    case Kind::Table:
      return schemaRef("Table");
    case Kind::Matrix:
      return schemaRef(schemaName(p.layout->name));
    case Kind::Array:
      break;
  }
  // One of parallel arrays: a list of values, its column's name for its title.
  std::string title(p.name);
  // p.layout is set here, because kindOf returns Array only for a parameter with a layout. The
  // title comes from the column whose parameter is p.name; when several match the last one wins,
  // and when none matches the name itself stays.
  for (const matrix::Column& c : p.layout->columns)
    if (c.parameter == p.name) title = std::string(c.name);
  const ordered_json list = {{"type", "array"}, {"title", title}, {"items", schemaRef("Scalar")}};
  // Wrapped in anyOf, the list may also come tagged, null or Empty, like a matrix layout's schema.
  return {{"anyOf", arrayForms(list)}};
}

ordered_json methodOperation(const MethodDescription& m, bool tokens, char decimalSeparator) {
  ordered_json body = ordered_json::object();
  ordered_json params = ordered_json::object();
  ordered_json returned = ordered_json::array();
  for (const MethodParameter& p : m.parameters) {
    if (p.role == Role::Connection) continue;  // the service's own, neither taken nor answered
    const std::string name(p.name);
    // One schema serves both the request property and the answer property; the description is
    // added once, before the two copies are taken.
    ordered_json value = parameterSchema(p);
    value["description"] = parameterText(p, decimalSeparator);
    // params must take its copy before body takes the moved value; in the other order params would
    // receive a moved-from value.
    params[name] = value;
    // returned collects the names in the method's order to become the answer's required list. The
    // request gets no required list, because a parameter left out starts Empty.
    returned.push_back(name);
    body[name] = std::move(value);
  }
  // additionalProperties false makes a body that names an unknown parameter, or the connection,
  // invalid, in line with the BadRequest response.
  ordered_json request = {
      {"type", "object"}, {"properties", std::move(body)}, {"additionalProperties", false}};
  // result is limited to 0 or 10, so a caller must check it even on a 200; params lists every
  // parameter except the connection.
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
  // The operationId and the literal path both use the method's name as the table spells it; the
  // description changes with traits.writes.
  return {
      {"tags", {"methods"}},
      {"operationId", std::string(m.name)},
      {"summary", std::string(m.traits.summary)},
      {"description",
       std::string(m.traits.summary) + ". " +
           (m.traits.writes
                ? "It writes: in a transaction of its own, so that a call that answers 10 has "
                  "stored nothing, and it gives its parameters back as the call passed them "
                  "when it fails. "
                : "It only reads. ") +
           "Method " + std::to_string(m.dispid) +
           " of NFPA, with the parameters the body names "
           "(those it leaves out start Empty); the connection is the service's own. The answer "
           "is 200 with the result code whether the method succeeded (0) or not (10), in which "
           "case outvntMsg_Ret says why. Directions: in = read, out = written, in/out = read and "
           "may be overwritten. `GET /v1/methods/" +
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

// Every shared error response has the same body schema, Error, a single required text member; only
// the description differs.
ordered_json errorResponse(std::string_view description) {
  return {{"description", description}, {"content", jsonContent(schemaRef("Error"))}};
}

// An operation anyone may call, token or not.
ordered_json openOperation(std::string_view tag, std::string_view id, std::string_view summary,
                           ordered_json responses) {
  // An empty security array states that no credentials are needed, even when a bearer scheme
  // exists. refusals gets false, so no 401 is listed.
  return {{"tags", {tag}},
          {"operationId", id},
          {"summary", summary},
          {"security", ordered_json::array()},
          {"responses", refusals(std::move(responses), false)}};
}

}  // namespace

// Builds the document afresh on each call. The tokens flag controls the security of the calls and
// metrics, the Unauthorized response and the bearer scheme together, so these stay in step.
ordered_json openApiDocument(bool tokens, char decimalSeparator) {
  ordered_json paths = ordered_json::object();
  paths["/v1/methods"]["get"] =
      openOperation("method table", "listMethods", "The ten methods with their parameters in order",
                    {{"200",
                      {{"description", "The method table."},
                       {"content", jsonContent(schemaRef("MethodList"))}}}});
  paths["/v1/methods/{method}"]["get"] = openOperation(
      "method table", "describeMethod",
      "One method: its parameters' directions and notes, and the column layouts of its matrices "
      "and arrays",
      {{"200",
        {{"description", "The method."}, {"content", jsonContent(schemaRef("MethodDescription"))}}},
       {"404", refResponse("NotFound")}});
  // Path-level parameters apply to every operation under the path; only the GET lives here, while
  // each method's POST has a literal path of its own.
  paths["/v1/methods/{method}"]["parameters"] = {
      {{"name", "method"},
       {"in", "path"},
       {"required", true},
       {"description", "The method's name, in any case."},
       {"schema", {{"type", "string"}}},
       {"example", "gConsulta_NF_PA"}}};
  // One POST per method under its literal name, beside the templated /v1/methods/{method}, which
  // has only GET.
  for (const MethodDescription& m : methodTable())
    paths["/v1/methods/" + std::string(m.name)]["post"] =
        methodOperation(m, tokens, decimalSeparator);
  paths["/v1/openapi.json"]["get"] =
      openOperation("method table", "openApiDocument", "This description",
                    {{"200",
                      {{"description", "The OpenAPI document."},
                       {"content", jsonContent({{"type", "object"}})}}}});
  paths["/healthz"]["get"] =
      openOperation("operation", "healthz", "Whether the process answers",
                    {{"200",
                      {{"description", "The process is up: {\"status\": \"ok\"}."},
                       {"content", jsonContent(schemaRef("Status"))}}}});
  paths["/readyz"]["get"] =
      openOperation("operation", "readyz", "Whether the service can take calls",
                    {{"200",
                      {{"description", "A worker reached the database: {\"status\": \"ready\"}."},
                       {"content", jsonContent(schemaRef("Status"))}}},
                     {"503", refResponse("Unavailable")}});
  // Unlike the other operational paths, /metrics takes the token requirement and the 401 when
  // tokens is set, so it is built inline instead of through openOperation.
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

  // update overwrites keys that already exist, so the three schema sets must use distinct names: a
  // layout whose schemaName were Table or Value would replace that value schema.
  ordered_json schemas = valueSchemas(decimalSeparator);
  schemas.update(layoutSchemas());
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
  // The headers are attached after the map is built, because errorResponse gives only a
  // description and content.
  responses["Unavailable"]["headers"]["Retry-After"] = retryAfter;
  responses["MethodNotAllowed"]["headers"]["Allow"] = {
      {"description", "The HTTP methods the path is served with, such as \"GET, POST\"."},
      {"schema", {{"type", "string"}}}};
  // Unauthorized is defined under the same condition under which refusals and security refer to it
  // and to the bearer scheme.
  if (tokens) {
    responses["Unauthorized"] = errorResponse(
        "The service takes a bearer token and the request carries none, or another "
        "one.");
    responses["Unauthorized"]["headers"]["WWW-Authenticate"] = {{"description", "Bearer"},
                                                                {"schema", {{"type", "string"}}}};
  }
  // The X-Request-Id definition that declareRequestId points every response to by $ref.
  const ordered_json headers = {{"X-Request-Id", requestIdHeader()}};

  ordered_json components = {
      {"schemas", std::move(schemas)}, {"responses", std::move(responses)}, {"headers", headers}};
  // The scheme's name bearer must match the key that security(tokens) uses in each operation's
  // requirement.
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
  // Runs last, once every path and component response exists; a response added after this call
  // would lack the X-Request-Id header.
  declareRequestId(doc);
  return doc;
}

}  // namespace nfpa::service
