// The column layouts of the matrices and arrays that travel through the methods' parameters:
// the invoice matrix, the item matrix nested in it, the vehicle item matrix, and the EDI
// selection arrays. The routines that read, check and fill them take every column's index,
// message label and limits from here; the method table (component/nfpa.h), the nfpa tool and
// its demo show the same names.
//
// A matrix is a two-dimensional array of Variant addressed (column, row): element (c, r) is
// column c of row r, as a recordset read whole into an array gives it. Rows run from the lower
// to the upper bound of the second dimension, whatever those bounds are; the line number shown
// in a message about a row is its index plus one. Columns beyond the last one listed are never
// read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace nfpa::matrix {

// The largest weight, value or package count a field accepts (the tare's too).
inline constexpr double kAmountMaximum = 9999999999999.99;

// What the field validator of a column accepts. A limit left out is none: the validator
// receives the empty text there.
struct Limits {
  enum Validator : std::uint8_t {
    kUnchecked,  // no field validator reads the column
    kText,       // gConsiste_String: at most `maximum` characters
    kWhole,      // gConsiste_Inteiro: a whole number from `minimum` to `maximum`
    kNumber,     // gConsiste_Numero: a number from `minimum` to `maximum`
  };
  Validator validator = kUnchecked;
  std::optional<double> minimum = {};
  std::optional<double> maximum = {};
};

struct Layout;

struct Column {
  std::int32_t index;     // the column's number (for parallel arrays: the array's place in the set)
  std::string_view name;  // short name, as the tool and the demo show it
  // For parallel arrays, the parameter that holds this "column"; empty for a matrix.
  std::string_view parameter = {};
  // The field's name in the component's validation messages, followed there by the line
  // number (and the layout's labelTail); empty when no message names the column.
  std::string_view label = {};
  std::string_view meaning = {};
  const Layout* nested = nullptr;  // the layout of a matrix held in this column
  Limits limits = {};              // for a labelled column, what its field validator accepts
};

struct Layout {
  enum Kind {
    kMatrix,          // one two-dimensional array, (column, row)
    kParallelArrays,  // one-dimensional arrays read together with one common index
  };
  Kind kind;
  std::string_view name;
  std::string_view description;
  std::span<const Column> columns;
  // What follows the line number in a message's label: "Nota Fiscal - Linha 3 " ends in a
  // blank, "Marca - Linha3" does not.
  std::string_view labelTail = {};
};

// ---- Item matrix (mtzItem_NF, and column 12 of the invoice matrix) ---------------------------

namespace item {
inline constexpr std::int32_t kId = 0;
inline constexpr std::int32_t kText = 1;
inline constexpr std::int32_t kNcm = 2;
inline constexpr std::int32_t kUnit = 3;
inline constexpr std::int32_t kQuantity = 4;
inline constexpr std::int32_t kNcmId = 5;
inline constexpr std::int32_t kColumns = 6;

inline constexpr Column kLayoutColumns[] = {
    {.index = kId,
     .name = "item id",
     .meaning = "Item identifier (item_nota_fiscal_id); empty or 0 for a row not stored yet. "
                "Written back: the new identifier after an insert."},
    {.index = kText,
     .name = "item text",
     .label = "Nota Fiscal - Item - Linha",
     .meaning = "Item text of the invoice: text, at most 40 characters, optional.",
     .limits = {.validator = Limits::kText, .maximum = 40}},
    {.index = kNcm,
     .name = "NCM",
     .label = "NCM - Item - Linha",
     .meaning = "NCM code (goods nomenclature) as typed: a whole number of 4 digits; compulsory "
                "unless the proposal's NCM flag is \"N\"; when given, column 5 must hold its "
                "identifier.",
     .limits = {.validator = Limits::kWhole}},
    {.index = kUnit,
     .name = "unit",
     .label = "Unidade - Item - Linha",
     .meaning = "Unit: text, at most 30 characters, optional.",
     .limits = {.validator = Limits::kText, .maximum = 30}},
    {.index = kQuantity,
     .name = "quantity",
     .label = "Qtde - Item - Linha",
     .meaning = "Quantity: whole number, at least 1, optional.",
     .limits = {.validator = Limits::kWhole, .minimum = 1}},
    {.index = kNcmId,
     .name = "NCM id",
     .meaning = "Identifier of the NCM code the front end resolved from column 2; required when "
                "column 2 is not empty."},
};
}  // namespace item

inline constexpr Layout kItemLayout{
    Layout::kMatrix, "item matrix",
    "The goods items of one invoice, one row per item. A row is filled when its text, unit, NCM "
    "or quantity holds something; a stored row (item id greater than 0) that is no longer filled "
    "is deleted.",
    item::kLayoutColumns};

// ---- Vehicle item matrix (mtzItem_NF_Veic, and column 13 of the invoice matrix) --------------

namespace vehicle {
inline constexpr std::int32_t kId = 0;
inline constexpr std::int32_t kMark = 1;
inline constexpr std::int32_t kCounterMark = 2;
inline constexpr std::int32_t kChassis = 3;
inline constexpr std::int32_t kColumns = 4;

inline constexpr Column kLayoutColumns[] = {
    {.index = kId,
     .name = "vehicle item id",
     .meaning = "Vehicle item identifier (item_nota_fiscal_id); empty or 0 for a row not stored "
                "yet. Written back: the new identifier after an insert."},
    {.index = kMark,
     .name = "mark",
     .label = "Marca - Linha",
     .meaning = "Mark (marca): text, at most 30 characters, compulsory.",
     .limits = {.validator = Limits::kText, .maximum = 30}},
    {.index = kCounterMark,
     .name = "counter-mark",
     .label = "Contramarca - Linha",
     .meaning = "Counter-mark (contramarca): text, at most 30 characters, compulsory.",
     .limits = {.validator = Limits::kText, .maximum = 30}},
    {.index = kChassis,
     .name = "chassis",
     .label = "Chassis - Linha",
     .meaning = "Chassis: text, at most 20 characters, compulsory.",
     .limits = {.validator = Limits::kText, .maximum = 20}},
};
}  // namespace vehicle

inline constexpr Layout kVehicleLayout{
    Layout::kMatrix, "vehicle item matrix",
    "The vehicles shipped as cargo under one invoice, one row per vehicle. A row is filled when "
    "its mark, counter-mark or chassis holds something.",
    vehicle::kLayoutColumns};

// ---- Invoice matrix (mtzNotas_Fiscais, INmtzNotas_Fiscais, OUTmtzNota_Fiscal) ----------------

namespace invoice {
inline constexpr std::int32_t kId = 0;
inline constexpr std::int32_t kNumber = 1;
inline constexpr std::int32_t kSeries = 2;
inline constexpr std::int32_t kKindOfGoods = 3;
inline constexpr std::int32_t kNcm = 4;
inline constexpr std::int32_t kWeight = 5;
inline constexpr std::int32_t kVolume = 6;
inline constexpr std::int32_t kGoodsValue = 7;
inline constexpr std::int32_t kInsuredValue = 8;
inline constexpr std::int32_t kPackages = 9;
inline constexpr std::int32_t kTransportDocumentId = 10;
inline constexpr std::int32_t kValuesConfirmed = 11;
inline constexpr std::int32_t kItems = 12;
inline constexpr std::int32_t kVehicles = 13;
inline constexpr std::int32_t kNcmId = 14;
inline constexpr std::int32_t kColumns = 15;

inline constexpr Column kLayoutColumns[] = {
    {.index = kId,
     .name = "invoice id",
     .meaning = "Invoice identifier (nota_fiscal_id); empty or 0 for an invoice not stored yet. "
                "Written back: the new identifier after the invoice is inserted."},
    {.index = kNumber,
     .name = "number",
     .label = "Nota Fiscal - Linha ",
     .meaning = "Invoice number: text, at most 10 characters; required unless the booking's "
                "proposal type is 95 or its product family is 44.",
     .limits = {.validator = Limits::kText, .maximum = 10}},
    {.index = kSeries,
     .name = "series",
     .label = "Série - Linha ",
     .meaning = "Invoice series: text, at most 10 characters, optional.",
     .limits = {.validator = Limits::kText, .maximum = 10}},
    {.index = kKindOfGoods,
     .name = "kind of goods",
     .label = "Tipo de Mercadoria - Linha ",
     .meaning = "Kind of goods: text, at most 30 characters, required.",
     .limits = {.validator = Limits::kText, .maximum = 30}},
    {.index = kNcm,
     .name = "NCM",
     .label = "NCM - Linha ",
     .meaning = "NCM code (goods nomenclature) as typed: a whole number of 4 digits; required "
                "unless the proposal's NCM flag is \"N\"; when given, column 14 must hold its "
                "identifier.",
     .limits = {.validator = Limits::kWhole, .minimum = 0}},
    {.index = kWeight,
     .name = "cargo weight",
     .label = "Peso Carga - Linha ",
     .meaning = "Cargo weight: number from 0 to 9999999999999.99, required.",
     .limits = {.validator = Limits::kNumber, .minimum = 0, .maximum = kAmountMaximum}},
    {.index = kVolume,
     .name = "volume",
     .label = "Volume - Linha ",
     .meaning = "Volume: number from 0 to 99.99, optional.",
     .limits = {.validator = Limits::kNumber, .minimum = 0, .maximum = 99.99}},
    {.index = kGoodsValue,
     .name = "goods value",
     .label = "Valor Mercadoria - Linha ",
     .meaning = "Value of the goods: number from 0 to 9999999999999.99, required.",
     .limits = {.validator = Limits::kNumber, .minimum = 0, .maximum = kAmountMaximum}},
    {.index = kInsuredValue,
     .name = "insured value",
     .label = "Valor Averb. Seguro - Linha ",
     .meaning = "Insured value: number from 0 to 9999999999999.99, required.",
     .limits = {.validator = Limits::kNumber, .minimum = 0, .maximum = kAmountMaximum}},
    {.index = kPackages,
     .name = "packages",
     .label = "Número de Volumes - Linha ",
     .meaning = "Number of packages: whole number from 0 to 9999999999999.99, required.",
     .limits = {.validator = Limits::kWhole, .minimum = 0, .maximum = kAmountMaximum}},
    {.index = kTransportDocumentId,
     .name = "transport document id",
     .meaning = "Identifier of the recipient's transport document for this invoice "
                "(Docto_Transporte_ID); empty or 0 before the invoice is stored. Written back "
                "after the recipient's invoice is inserted; the column gExclui_NF_PA reads."},
    {.index = kValuesConfirmed,
     .name = "values confirmed",
     .meaning = "\"S\" once the user has been told that the value of the goods and the insured "
                "value differ; empty or \"N\" before. Set to \"S\" by the registration."},
    {.index = kItems,
     .name = "items",
     .meaning = "The invoice's goods items as an item matrix, or any value that is not an array "
                "when the invoice has none.",
     .nested = &kItemLayout},
    {.index = kVehicles,
     .name = "vehicles",
     .meaning = "The invoice's vehicles as a vehicle item matrix, or any value that is not an "
                "array when it has none (an array is required when the proposal's vehicle flag "
                "is \"S\"). Written back: when a newly stored row is linked to the shipment "
                "request, the link's identifier, unless the column holds a vehicle item matrix, "
                "which stays.",
     .nested = &kVehicleLayout},
    {.index = kNcmId,
     .name = "NCM id",
     .meaning = "Identifier of the NCM code the front end resolved from column 4; required when "
                "column 4 is not empty. A reading gives here the last column of the invoice "
                "query's answer."},
};
}  // namespace invoice

inline constexpr Layout kInvoiceLayout{
    Layout::kMatrix, "invoice matrix",
    "Every invoice one shipper/recipient pair declares for a shipment request or a scheduling, "
    "one row per invoice, with its goods items and vehicles nested in columns 12 and 13. A row "
    "is stored when its invoice id is greater than 0.",
    invoice::kLayoutColumns, " "};

// ---- EDI invoice listing (gConsulta_NF_PA_EDI) -------------------------------------------------

// The columns the reference database's listing procedure (SP_512_CON_NF_PA_EDI) answers, in
// its order; the component hands them over as they come and reads none of them.
namespace edi_listing {
inline constexpr Column kLayoutColumns[] = {
    {0, "EDI invoice id", "", "", "NOTA_FISCAL_EDI_ID: for INarrNOTA_FISCAL_ID."},
    {1, "invoice number", "", "", "NUM_NOTA_FISCAL: for INarrNota_Fiscal."},
    {2, "series", "", "", "SERIE."},
    {3, "date of issue", "", "", "DATA_EMISSAO."},
    {4, "recipient id", "", "",
     "DESTINATARIO_ID (null when the recipient is not known): for "
     "INarrDestinatario_ID."},
    {5, "recipient address id", "", "", "END_DESTINATARIO_ID: for INarrEND_DESTINATARIO_ID."},
    {6, "recipient state registration", "", "", "IE_DESTINATARIO: for INarrIE_Destinatario."},
    {7, "recipient name", "", "", "NOME_DESTINATARIO, as received."},
    {8, "recipient tax number", "", "", "CPF_CNPJ_DESTINATARIO, as received."},
    {9, "declared value", "", "", "VAL_DECLARADO: for INarrVal_Declarado."},
    {10, "gross weight", "", "", "PESO_BRUTO: for INarrPeso_Bruto."},
    {11, "packages", "", "", "NUM_VOLUMES: for INarrNum_Volumes."},
    {12, "cubic volume", "", "", "VOLUME: for INarrVolume."},
    {13, "insured value", "", "", "VAL_AVERB_SEGURO (the registration reads it again itself)."},
};
}  // namespace edi_listing

inline constexpr Layout kEdiListingLayout{
    Layout::kMatrix, "EDI invoice listing",
    "The shipper's EDI invoices still pending, one row each, as the reference database's "
    "listing procedure answers them; a front end feeds the selection arrays of "
    "gGrava_NF_PA_EDI from the columns named below.",
    edi_listing::kLayoutColumns};

// ---- EDI selection arrays (gGrava_NF_PA_EDI) --------------------------------------------------

namespace edi {
inline constexpr Column kLayoutColumns[] = {
    {0, "selected", "INarrFlag_Selecionado", "",
     "\"S\" (exactly: no blanks, upper case) when the user selected EDI invoice i; its bounds "
     "give the index range of all ten arrays."},
    {1, "recipient id", "INarrDestinatario_ID", "",
     "Recipient identifier, for the check of the number of recipients in the container "
     "(column 4 of the EDI invoice listing)."},
    {2, "recipient address id", "INarrEND_DESTINATARIO_ID", "",
     "Recipient's address identifier, for the recipient's transport document (listing column "
     "5)."},
    {3, "recipient state registration", "INarrIE_Destinatario", "",
     "Recipient's state registration, for the transport document; comes back without blanks in "
     "the rows processed (listing column 6)."},
    {4, "EDI invoice id", "INarrNOTA_FISCAL_ID", "",
     "Identifier of the EDI invoice; a selected row is processed only when this is not empty "
     "(listing column 0)."},
    {5, "invoice number", "INarrNota_Fiscal", "",
     "Invoice number, for the check of the container's invoices and the invoice update "
     "(listing column 1)."},
    {6, "declared value", "INarrVal_Declarado", "",
     "Declared value; also the insured value when the EDI invoice has none (listing column "
     "9)."},
    {7, "gross weight", "INarrPeso_Bruto", "", "Gross weight (listing column 10)."},
    {8, "packages", "INarrNum_Volumes", "", "Number of packages (listing column 11)."},
    {9, "cubic volume", "INarrVolume", "", "Cubic volume (listing column 12)."},
};
}  // namespace edi

inline constexpr Layout kEdiSelectionLayout{
    Layout::kParallelArrays, "EDI selection arrays",
    "Ten one-dimensional arrays read in parallel with one common index i, from the lower to the "
    "upper bound of INarrFlag_Selecionado: element i of each describes EDI invoice i of the "
    "list gConsulta_NF_PA_EDI gave (the EDI invoice listing says which of its columns feeds "
    "which array). The other nine arrays must cover the same index range.",
    edi::kLayoutColumns};

// Every column stands at its own index.
consteval bool indexedInOrder(std::span<const Column> columns) {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i].index != static_cast<std::int32_t>(i)) return false;
  return true;
}
static_assert(indexedInOrder(item::kLayoutColumns) &&
              std::size(item::kLayoutColumns) == item::kColumns);
static_assert(indexedInOrder(vehicle::kLayoutColumns) &&
              std::size(vehicle::kLayoutColumns) == vehicle::kColumns);
static_assert(indexedInOrder(invoice::kLayoutColumns) &&
              std::size(invoice::kLayoutColumns) == invoice::kColumns);
static_assert(indexedInOrder(edi::kLayoutColumns));
static_assert(indexedInOrder(edi_listing::kLayoutColumns));

// A message names a column exactly when a field validator checks it.
consteval bool labelledWhenChecked(std::span<const Column> columns) {
  for (const Column& c : columns)
    if (c.label.empty() != (c.limits.validator == Limits::kUnchecked)) return false;
  return true;
}
static_assert(labelledWhenChecked(item::kLayoutColumns) &&
              labelledWhenChecked(vehicle::kLayoutColumns) &&
              labelledWhenChecked(invoice::kLayoutColumns));

}  // namespace nfpa::matrix
