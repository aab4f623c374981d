// Declarations as documents: the JSON a front end reads and writes through /v2, with named
// fields, and how each field travels to and from one parameter of a method, or one column of a
// matrix parameter.
//
// A document is described by a list of fields. Each field names its place in the document (a
// JSON Pointer: "/container/tare"), the parameter it stands for ("INvntTara"), the kind of value
// it holds, and the label by which the component's validation messages name it ("Tara"), so
// that a refusal can point at the field it is about. A list of rows (the invoices, an invoice's
// items) stands for a matrix: each row an object, each field of the row one column of the
// matrix layout (db/matrices.h), which gives its label and limits. The same lists describe the
// documents in the service's OpenAPI description: names, labels and limits have one source.
//
// Values: identifiers and whole numbers are JSON integers, amounts JSON numbers (the component
// gets them as numbers and reads them with its own decimal separator), texts strings, flags
// booleans ("S" and "N"), dates ISO 8601 ("2026-03-03"). A field absent or null is empty.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "component/nfpa.h"
#include "db/matrices.h"
#include "json/call.h"

namespace nfpa::host::documents {

using nlohmann::ordered_json;

enum class Kind {
  Id,      // an identifier: a whole number from 0 to 999999999 (0 or empty: none)
  Whole,   // a whole number
  Number,  // an amount
  Text,
  Flag,  // true is "S", false "N"
  Date,  // written only: "YYYY-MM-DD", or with the time "YYYY-MM-DDThh:mm:ss" when it has one
  Rows,  // an array of objects: a matrix, or parallel arrays, one row per object
};

struct Rows;

struct Field {
  std::string_view pointer;  // in the document, or in a row for the fields of a row
  Kind kind;
  // The method's parameter the field stands for; for a field of a row, empty.
  std::string_view parameter = {};
  // For a field of a row: the column of its matrix (or the array of its parallel arrays).
  int column = -1;
  // The label by which validation messages name the field; for a field of a row, the column's
  // label in its layout (which a message follows with the line number) is used when this is
  // empty.
  std::string_view label = {};
  std::string_view description = {};
  const Rows* rows = nullptr;  // for Kind::Rows
  // Only in answers: a request may carry the field back, and it is then not read.
  bool readOnly = false;
  // Limits of a text (characters) and of a number, when the field's validator has them.
  std::optional<int> maxLength = {};
  std::optional<double> minimum = {}, maximum = {};
  // A row's cell when the request leaves the field out (empty: an empty cell).
  std::string_view absent = {};
};

struct Rows {
  std::string_view name;  // the schema's name ("Invoice")
  const matrix::Layout* layout;
  std::span<const Field> fields;
};

// A document field's value that does not fit its field: the pointer says where.
class DocumentError : public std::runtime_error {
 public:
  DocumentError(std::string pointer, const std::string& what)
      : std::runtime_error(what), pointer_(std::move(pointer)) {}
  const std::string& pointer() const { return pointer_; }

 private:
  std::string pointer_;
};

// Sets into `args` every parameter the fields name, from `document`: absent or null fields
// empty. Throws DocumentError for a value of the wrong kind, and for a member the fields (or
// `known`, the fields of the answer, whose read-only members a request may carry back) do not
// describe.
void readDocument(const MethodDescription& method, std::span<const Field> fields,
                  std::span<const Field> known, const ordered_json& document,
                  json::CallArguments& args);

// The document the fields make of the parameters after a call. Rows of a matrix whose cells
// are all empty are left out (a reading pads its matrix with them).
ordered_json writeDocument(const MethodDescription& method, std::span<const Field> fields,
                           const json::CallArguments& args);

// The members of a JSON Pointer ("/a/b" gives a, b); "~1" and "~0" stand for '/' and '~'.
std::vector<std::string> membersOf(std::string_view pointer);
// The column of its layout a row's field stands for; nullptr when the layout has none.
const matrix::Column* columnOf(const Rows& rows, const Field& f);

// One value: of a parameter or a cell, as the component gets it, and as a document shows it.
Variant toVariant(Kind kind, const ordered_json& value, const std::string& pointer);
ordered_json fromVariant(Kind kind, const Variant& value);

// The pointer of the field a validation message is about, when the message names one: a
// field's label ("Preencha Tara", "Tara deve ser igual ou menor que ..."), a row's label with
// its line number ("Peso Carga - Linha 2 deve ...": /invoices/1/grossWeight), or one of the
// messages the fields' rules give in words of their own (`phrases`). Empty when none fits.
struct Phrase {
  std::string_view start;    // the message begins with it
  std::string_view pointer;  // "{n}" in it: the message's line number, less one
  // What the line number follows, the last of it in the message; empty: `start`.
  std::string_view lineAfter = {};
};
std::string pointerOf(std::string_view message, std::span<const Field> fields,
                      std::span<const Phrase> phrases, const ordered_json& document);

// The document's fields, for the routes and the OpenAPI description.
extern const std::span<const Field> kDeclarationIn;   // gGrava_NF_PA's parameters
extern const std::span<const Field> kDeclarationOut;  // gConsulta_NF_PA's parameters
extern const std::span<const Phrase> kDeclarationPhrases;
extern const Rows kInvoiceRows, kItemRows, kVehicleRows;
extern const Rows kPairRows, kEdiInvoiceRows, kEdiSelectionRows;
extern const std::span<const Field> kPairsOut;       // gConsulta_Lista_Emb_Dest_PA
extern const std::span<const Field> kShipperOut;     // gConsulta_Endereco_Pessoa_Emb
extern const std::span<const Field> kEdiListingIn;   // gConsulta_NF_PA_EDI
extern const std::span<const Field> kEdiListingOut;  // gConsulta_NF_PA_EDI
extern const std::span<const Field> kEdiTakeoverIn;  // gGrava_NF_PA_EDI
extern const std::span<const Field> kEdiTakeoverOut;
extern const std::span<const Field> kItemsIn;     // gGrava_Item_NF_PA, and its answer
extern const std::span<const Field> kVehiclesIn;  // gGrava_Item_NF_Veic_PA, and its answer

}  // namespace nfpa::host::documents
