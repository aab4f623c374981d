/*
 * Converts the host's JSON documents to and from the arguments of the component's methods, and
 * maps the component's refusal messages back to the JSON Pointer of the field they name. Each
 * Field table ties a pointer in a document to a kind and to either a method parameter (top-level
 * fields) or a layout column (fields of a row). readDocument first checks every member against the
 * tables and then fills CallArguments by parameter index. Lists become a two-dimensional matrix or
 * one array per column, depending on the layout's kind. writeDocument and rowsFromVariant reverse
 * this for answers. pointerOf tries the fixed phrases first and then the field and column labels,
 * and keeps the longest label that matches.
 */
#include "host/documents.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "json/variant.h"
#include "platform/text.h"

namespace nfpa::host::documents {

// Splits a JSON Pointer into its unescaped members, e.g. "/container/seals/a~1b" gives container,
// seals, a/b; an empty pointer gives no members, which means the whole document. "~1" is unescaped
// before "~0", so a "~" produced by the second step is never read as part of a "~1".
std::vector<std::string> membersOf(std::string_view pointer) {
  std::vector<std::string> members;
  while (!pointer.empty()) {
    pointer.remove_prefix(1);
    const std::size_t slash = pointer.find('/');
    std::string member(pointer.substr(0, slash));
    for (std::size_t at; (at = member.find("~1")) != std::string::npos;) member.replace(at, 2, "/");
    for (std::size_t at; (at = member.find("~0")) != std::string::npos;) member.replace(at, 2, "~");
    members.push_back(std::move(member));
    // Leaves `pointer` at the next '/' so that the next pass drops it, or empties it after the
    // last member.
    pointer.remove_prefix(slash == std::string_view::npos ? pointer.size() : slash);
  }
  return members;
}

// A linear search of the layout for the column whose index is the field's column; nullptr when the
// layout has no such column, and rowsToArrays then skips the field.
const matrix::Column* columnOf(const Rows& rows, const Field& f) {
  for (const matrix::Column& c : rows.layout->columns)
    if (c.index == f.column) return &c;
  return nullptr;
}

namespace {

namespace inv = matrix::invoice;
namespace itm = matrix::item;
namespace veh = matrix::vehicle;

// The upper bound toVariant enforces for Kind::Id integers; the lower bound is 0.
constexpr double kCodeMaximum = 999999999;

// ---- Pointers ----------------------------------------------------------------------------------

// The value at `pointer` in `document`; nullptr when a member on the way is absent.
const ordered_json* find(const ordered_json& document, std::string_view pointer) {
  // Only objects are walked: a member that would index an array, or any member below a scalar,
  // yields nullptr, as an absent member does.
  const ordered_json* at = &document;
  for (const std::string& member : membersOf(pointer)) {
    if (!at->is_object()) return nullptr;
    auto it = at->find(member);
    if (it == at->end()) return nullptr;
    at = &*it;
  }
  return at;
}

// Each missing member on the way is created by operator[], so writing "/container/seals/customs"
// into {} gives {"container":{"seals":{"customs":...}}}. A value already at the pointer is
// replaced. Members appear in the order in which they are first put.
void put(ordered_json& document, std::string_view pointer, ordered_json value) {
  ordered_json* at = &document;
  for (const std::string& member : membersOf(pointer)) at = &(*at)[member];
  *at = std::move(value);
}

// Whether every member of `value` (an object) is one the fields describe under `prefix`, at
// any depth; throws DocumentError naming the first that is not.
void checkMembers(const ordered_json& value, const std::string& prefix,
                  std::span<const Field> fields, std::span<const Field> known,
                  const std::string& base = {});

// True when `pointer` is a field's own pointer, i.e. a leaf. `object` is set when some field lies
// below it, e.g. "/container" when "/container/number" is a field. The function only ever sets
// `object` and never clears it, so one flag can gather results from several spans.
bool describes(std::span<const Field> fields, const std::string& pointer, bool& object) {
  for (const Field& f : fields) {
    if (f.pointer == pointer) return true;
    if (std::string_view(f.pointer).starts_with(pointer + "/")) object = true;
  }
  return false;
}

// Walks one object's members. Each member is escaped back into pointer form, so the result can be
// compared with the table pointers. `base` only prefixes the pointer that appears in errors, e.g.
// a row checked with base "/invoices/2" reports "/invoices/2/foo".
void checkMembers(const ordered_json& value, const std::string& prefix,
                  std::span<const Field> fields, std::span<const Field> known,
                  const std::string& base) {
  for (auto it = value.begin(); it != value.end(); ++it) {
    std::string member = it.key();
    // '~' is escaped before '/', so the '~' of an inserted "~1" is not escaped again. Stepping by
    // 2 skips the characters just inserted.
    for (std::size_t at = 0; (at = member.find('~', at)) != std::string::npos; at += 2)
      member.replace(at, 1, "~0");
    for (std::size_t at = 0; (at = member.find('/', at)) != std::string::npos; at += 2)
      member.replace(at, 1, "~1");
    const std::string pointer = prefix + "/" + member;
    bool object = false;
    // A bitwise | makes both spans be scanned, so `object` can be set by either; a || would skip
    // the known fields whenever a field matched.
    const bool leaf = describes(fields, pointer, object) | describes(known, pointer, object);
    // A leaf is accepted whatever its value; its kind is checked later by the converter. A nested
    // list is therefore checked only when its own rows are converted.
    if (leaf) continue;
    if (!object)
      throw DocumentError(base + pointer,
                          "no such field: " + json::printable((base + pointer).substr(1)));
    // A grouping member may be null, which gives no members to check, or an object, which is
    // checked recursively; a text, number or array at such a place is refused.
    if (!it->is_object() && !it->is_null())
      throw DocumentError(base + pointer, "an object is expected here");
    if (it->is_object()) checkMembers(*it, pointer, fields, known, base);
  }
}

// ---- Values ------------------------------------------------------------------------------------

// A text that holds a number, read with a point or a comma as the decimal separator.
std::optional<double> numberIn(std::string text) {
  // Trims the text and reads a comma as the decimal point, so " 1,5 " gives 1.5. from_chars must
  // consume the whole text, so "12kg" and an empty or blank text give nullopt.
  text = std::string(text::trim(text));
  if (text.empty()) return std::nullopt;
  for (char& c : text)
    if (c == ',') c = '.';
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The words that toVariant's refusal puts after "must be".
std::string kindName(Kind kind) {
  switch (kind) {
    case Kind::Id:
      return "an identifier (a whole number from 0 to 999999999)";
    case Kind::Whole:
      return "a whole number";
    case Kind::Number:
      return "a number";
    case Kind::Text:
      return "a text";
    case Kind::Flag:
      return "true or false";
    case Kind::Date:
      return "a date";
    case Kind::Rows:
      return "an array of objects";
  }
  return {};
}

// Midnight gives the date alone, as YYYY-MM-DD; any other time adds it after a 'T' as hh:mm:ss.
// fromVariant's Date branch applies the same midnight rule to texts.
std::string dateText(const DateTime& d) {
  char text[32];
  if (d.hour == 0 && d.minute == 0 && d.second == 0)
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
  else
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", d.year, d.month, d.day,
                  d.hour, d.minute, d.second);
  return text;
}

// ---- Rows --------------------------------------------------------------------------------------

Variant rowsToVariant(const Rows& rows, const ordered_json& value, const std::string& pointer);

// The number of layout columns, which becomes the first dimension of the matrix that rowsToVariant
// builds.
int columnCount(const Rows& rows) {
  return static_cast<int>(rows.layout->columns.size());
}

// The value of one field of one row. A list that is absent, null or empty gives an empty Variant
// rather than a zero-row matrix. An absent or null scalar takes the field's `absent` text when one
// is given; kEdiSelectionFields' /selected turns into "S" this way. Conversion errors report the
// row's pointer joined with the field's, e.g. "/invoices/1/grossWeight".
Variant cellOf(const Field& f, const ordered_json& row, const std::string& rowPointer) {
  const ordered_json* v = find(row, f.pointer);
  const std::string pointer = rowPointer + std::string(f.pointer);
  if (f.kind == Kind::Rows) {
    if (!v || v->is_null() || (v->is_array() && v->empty())) return Variant();
    return rowsToVariant(*f.rows, *v, pointer);
  }
  if ((!v || v->is_null()) && !f.absent.empty()) return Variant(std::string(f.absent));
  return v ? toVariant(f.kind, *v, pointer) : Variant();
}

// Every row is checked before any cell is converted, so a malformed row is refused even when an
// earlier row has a bad value. The matrix is indexed column first and row second, and a row's
// index is its position in the JSON array. An empty array gives a matrix with zero rows.
Variant rowsToVariant(const Rows& rows, const ordered_json& value, const std::string& pointer) {
  if (!value.is_array()) throw DocumentError(pointer, "an array of objects is expected here");
  const auto count = static_cast<std::int32_t>(value.size());
  for (std::int32_t r = 0; r < count; ++r) {
    const std::string rowPointer = pointer + "/" + std::to_string(r);
    if (!value[r].is_object()) throw DocumentError(rowPointer, "an object is expected here");
    checkMembers(value[r], "", rows.fields, {}, rowPointer);
  }
  const int columns = columnCount(rows);
  SafeArray matrix = SafeArray::zeroBased({columns, count});
  for (std::int32_t r = 0; r < count; ++r)
    for (const Field& f : rows.fields)
      if (!f.readOnly) matrix(f.column, r) = cellOf(f, value[r], pointer + "/" + std::to_string(r));
  return Variant(std::move(matrix));
}

// Turns a two-dimensional array back into a list of row objects. Any other value gives []. The
// array's own bounds are followed, so it need not be zero-based.
ordered_json rowsFromVariant(const Rows& rows, const Variant& value) {
  ordered_json list = ordered_json::array();
  if (!value.isArray()) return list;
  const SafeArray& a = value.array();
  if (a.dims() != 2) return list;
  for (std::int32_t r = a.lbound(2); r <= a.ubound(2); ++r) {
    ordered_json row = ordered_json::object();
    bool any = false;
    for (const Field& f : rows.fields) {
      // A field whose column lies outside the array's first dimension is left out of the row
      // entirely, rather than put as null.
      if (f.column < a.lbound(1) || f.column > a.ubound(1)) continue;
      const Variant& cell = a(f.column, r);
      ordered_json v =
          f.kind == Kind::Rows ? rowsFromVariant(*f.rows, cell) : fromVariant(f.kind, cell);
      any = any || !(v.is_null() || (v.is_array() && v.empty()));
      put(row, f.pointer, std::move(v));
    }
    // A row whose every value is null or an empty list is dropped, so blank rows of the
    // component's matrix never appear in the answer.
    if (any) list.push_back(std::move(row));
  }
  return list;
}

// The parallel arrays' form: one one-dimensional array per field, each the parameter its
// column of the layout names.
void rowsToArrays(const Rows& rows, const MethodDescription& method, const ordered_json& value,
                  const std::string& pointer, json::CallArguments& args) {
  // Builds one zero-based array per field, with a cell for every row. A field that is read-only,
  // or that has no column in the layout, gets no array.
  if (!value.is_array()) throw DocumentError(pointer, "an array of objects is expected here");
  const auto count = static_cast<std::int32_t>(value.size());
  for (const Field& f : rows.fields) {
    const matrix::Column* c = columnOf(rows, f);
    if (!c || f.readOnly) continue;
    SafeArray array = SafeArray::zeroBased({count});
    for (std::int32_t r = 0; r < count; ++r) {
      const std::string rowPointer = pointer + "/" + std::to_string(r);
      if (!value[r].is_object()) throw DocumentError(rowPointer, "an object is expected here");
      // The members of each row are checked during the pass of the first field of the table only,
      // so that each row is checked once rather than once per field.
      if (&f == &rows.fields.front()) checkMembers(value[r], "", rows.fields, {}, rowPointer);
      array(r) = cellOf(f, value[r], rowPointer);
    }
    // The column, not the field, names the parameter. An array whose parameter the method lacks is
    // built but then dropped.
    if (auto at = method.indexOf(c->parameter)) {
      args.values[*at] = Variant(std::move(array));
      args.given[*at] = true;
    }
  }
}

}  // namespace

Variant toVariant(Kind kind, const ordered_json& value, const std::string& pointer) {
  // A null is an empty Variant for every kind, so an explicit null clears a value just as an
  // absent member does.
  if (value.is_null()) return Variant();
  // Throws a DocumentError such as `grossWeight must be a number, not "abc"`, naming the pointer
  // without its leading slash. The return after the throw only satisfies the lambda's return type.
  auto refuse = [&]() -> Variant {
    throw DocumentError(pointer, json::printable(pointer.substr(1)) + " must be " + kindName(kind) +
                                     ", not " + value.dump());
    return Variant();
  };
  switch (kind) {
    case Kind::Id:
    case Kind::Whole: {
      // A float with a whole value, such as 12.0, is accepted if its magnitude is under 1e15. It
      // is returned as a double as it stands, without the integer range tests below.
      if (!value.is_number_integer()) {
        if (value.is_number_float() && std::nearbyint(value.get<double>()) == value.get<double>() &&
            std::abs(value.get<double>()) < 1e15)
          return Variant(value.get<double>());
        return refuse();
      }
      // An unsigned JSON integer can only break the upper bound; a signed one is refused below 0
      // as well as above 999999999.
      if (kind == Kind::Id &&
          (value.is_number_unsigned()
               ? value.get<std::uint64_t>() > kCodeMaximum
               : value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > kCodeMaximum))
        return refuse();
      const auto n = value.is_number_unsigned() ? static_cast<double>(value.get<std::uint64_t>())
                                                : static_cast<double>(value.get<std::int64_t>());
      // A value that fits an int becomes an int Variant; a larger Kind::Whole value, e.g.
      // 3000000000, becomes a double.
      if (n >= std::numeric_limits<std::int32_t>::min() &&
          n <= std::numeric_limits<std::int32_t>::max())
        return Variant(static_cast<int>(n));
      return Variant(n);
    }
    case Kind::Number:
      if (!value.is_number()) return refuse();
      return Variant(value.get<double>());
    case Kind::Text:
      if (!value.is_string()) return refuse();
      return Variant(value.get<std::string>());
    case Kind::Flag:
      if (!value.is_boolean()) return refuse();
      // Flags reach the component as "S" for true and "N" for false; fromVariant reads them back
      // the same way.
      return Variant(value.get<bool>() ? "S" : "N");
    case Kind::Date:
    // Dates are never read from a request, and lists go through rowsToVariant or rowsToArrays, so
    // here both are refused.
    case Kind::Rows:
      return refuse();
  }
  return refuse();
}

ordered_json fromVariant(Kind kind, const Variant& value) {
  // Empty, null, array and object values answer null for every kind; lists are built by
  // rowsFromVariant instead.
  if (value.isEmpty() || value.isNull() || value.isArray() || value.isObject()) return nullptr;
  switch (kind) {
    case Kind::Id:
    case Kind::Whole:
    case Kind::Number: {
      std::optional<double> n;
      // A number is taken as it is, and a text is parsed by numberIn; a text that does not parse
      // answers null rather than an error.
      if (value.isNumber())
        n = toNumber(value);
      else if (value.isText())
        n = numberIn(value.str());
      if (!n) return nullptr;
      if (kind == Kind::Number) return *n;
      // Id and Whole values are rounded to the nearest integer with halves going away from zero,
      // so 2.5 gives 3 and the text "7,6" gives 8.
      return static_cast<std::int64_t>(std::llround(*n));
    }
    case Kind::Text: {
      if (value.type() == VarType::Date) return dateText(value.date());
      std::string text = toText(value);
      // An empty text answers null, so an answer never carries "" for a text field.
      if (text.empty()) return nullptr;
      return text;
    }
    case Kind::Flag: {
      const std::string text(text::trim(toText(value)));
      if (text.empty()) return nullptr;
      // Only "S", after trimming, is true; any other non-empty text, "N" included, is false, and
      // an empty one is null.
      return text == "S";
    }
    case Kind::Date: {
      if (value.type() == VarType::Date) return dateText(value.date());
      // A date the engine keeps as text: "YYYY-MM-DD hh:mm:ss" as ISO 8601.
      std::string text(text::trim(toText(value)));
      if (text.empty()) return nullptr;
      // The 19-character engine form gets a 'T' at index 10, and a midnight time is then cut back
      // to the date, matching dateText.
      if (text.size() == 19 && text[10] == ' ') text[10] = 'T';
      if (text.ends_with("T00:00:00")) text.resize(10);
      return text;
    }
    case Kind::Rows:
      return nullptr;
  }
  return nullptr;
}

// Checks every member of the document before it converts any value, so an unknown member is
// refused before a bad value is. `known` lets a request carry back answer members; readOnly fields
// are never converted.
void readDocument(const MethodDescription& method, std::span<const Field> fields,
                  std::span<const Field> known, const ordered_json& document,
                  json::CallArguments& args) {
  if (!document.is_object()) throw DocumentError("", "the request body must be a JSON object");
  checkMembers(document, "", fields, known);
  for (const Field& f : fields) {
    if (f.readOnly) continue;
    const ordered_json* v = find(document, f.pointer);
    const std::string pointer(f.pointer);
    // A list whose layout is kParallelArrays goes by column parameters rather than by the field's
    // parameter. An absent list is treated as an empty array, so every column parameter still
    // receives a zero-length array.
    if (f.kind == Kind::Rows && f.rows->layout->kind == matrix::Layout::kParallelArrays) {
      rowsToArrays(*f.rows, method, v ? *v : ordered_json::array(), pointer, args);
      continue;
    }
    const std::optional<std::size_t> at = method.indexOf(f.parameter);
    // A field whose parameter the method does not have is skipped, so one table can serve several
    // methods.
    if (!at) continue;
    // An absent or null list still passes an empty matrix, never an empty Variant.
    if (f.kind == Kind::Rows)
      args.values[*at] = v && !v->is_null()
                             ? rowsToVariant(*f.rows, *v, pointer)
                             : rowsToVariant(*f.rows, ordered_json::array(), pointer);
    else
      args.values[*at] = v ? toVariant(f.kind, *v, pointer) : Variant();
    // Every parameter that a field names is marked given, even when its member was absent and its
    // value is empty. Absence therefore reaches the call as an explicit empty value.
    args.given[*at] = true;
  }
}

// Builds the answer by converting each parameter that a field names. Nulls are put too, so the
// answer carries every such field, null when it is empty, in the table's order.
ordered_json writeDocument(const MethodDescription& method, std::span<const Field> fields,
                           const json::CallArguments& args) {
  ordered_json document = ordered_json::object();
  for (const Field& f : fields) {
    const std::optional<std::size_t> at = method.indexOf(f.parameter);
    if (!at) continue;
    const Variant& value = args.values[*at];
    put(document, f.pointer,
        f.kind == Kind::Rows ? rowsFromVariant(*f.rows, value) : fromVariant(f.kind, value));
  }
  return document;
}

// ---- Messages and the fields they name ---------------------------------------------------------

namespace {

// How the field validators begin and go on with a label: "Preencha LABEL", "O campo LABEL não
// permite ...", "LABEL deve ser igual ...".
constexpr std::string_view kBefore[] = {"Preencha ", "O campo ", ""};

// The label's end as the validators write it: the end of the message, a blank, or nothing
// further for a row's label that ends in its line number.
bool labelEndsAt(std::string_view rest) {
  // This keeps the label "Embarcador" from matching a message that goes on "Embarcadores ...": the
  // label must be followed by a blank or by nothing at all.
  return rest.empty() || rest.front() == ' ';
}

// Reads a decimal number at the start of `rest` and moves `rest` past it, e.g. "3 deve" gives 3
// and leaves " deve". Lines are counted from 1, so missing digits or 0 give nullopt and `rest` is
// left as it was. Callers subtract 1 to get an array index.
std::optional<int> lineAt(std::string_view& rest) {
  int line = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), line);
  if (error != std::errc() || line < 1) return std::nullopt;
  rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
  return line;
}

// The best pointer a label gives: the longest label that fits wins ("Endereço de Embarcador"
// over "Embarcador").
struct Match {
  // The length of the label that gave `pointer`; 0 while nothing has matched. The matchers replace
  // a match only with a strictly longer label, so among labels of equal length the first one found
  // wins.
  std::size_t length = 0;
  std::string pointer;
};

// A field's own label wins; otherwise the label comes from its layout column. The item and vehicle
// fields have no labels, so theirs always come from the layout.
std::string_view labelOf(const Rows& rows, const Field& f) {
  if (!f.label.empty()) return f.label;
  const matrix::Column* column = columnOf(rows, f);
  return column ? column->label : std::string_view();
}

// Whether a cell's value is one its validator refuses: empty, or longer than it takes.
bool refused(const Field& f, const ordered_json* value) {
  if (!value || value->is_null()) return true;
  if (value->is_string()) {
    const std::string_view text = text::trim(value->get_ref<const std::string&>());
    return text.empty() ||
           (f.maxLength && text::length(text) > static_cast<std::size_t>(*f.maxLength));
  }
  return false;
}

// Matches labels that the line number follows at once. For a plain column, "LABEL3 ..." under
// /invoices gives "/invoices/2" plus the column's pointer.
void matchRows(std::string_view text, const Field& list, const ordered_json& document,
               Match& best) {
  const std::string base(list.pointer);
  for (const Field& c : list.rows->fields) {
    if (c.kind == Kind::Rows) {
      // A row of a row's list (a vehicle of an invoice): the message gives the inner line
      // only, so the row is the first whose inner row at that line the rule refuses.
      const ordered_json* rows = find(document, list.pointer);
      for (const Field& inner : c.rows->fields) {
        const std::string_view label = labelOf(*c.rows, inner);
        // Labels no longer than the best match so far are skipped before any work is done, so the
        // longest label wins across all lists.
        if (label.empty() || !text.starts_with(label) || label.size() <= best.length) continue;
        std::string_view rest = text.substr(label.size());
        const std::optional<int> line = lineAt(rest);
        if (!line) continue;
        const auto k = static_cast<std::size_t>(*line - 1);
        std::optional<std::size_t> first, refusing;
        for (std::size_t i = 0; rows && rows->is_array() && i < rows->size() && !refusing; ++i) {
          const ordered_json* innerRows = find((*rows)[i], c.pointer);
          if (!innerRows || !innerRows->is_array() || innerRows->size() <= k) continue;
          if (!first) first = i;
          if (refused(inner, find((*innerRows)[k], inner.pointer))) refusing = i;
        }
        // When no row at that inner line is refused, the first outer row that has such an inner
        // row is used; when none has one, the label gives no match.
        if (!refusing) refusing = first;
        if (!refusing) continue;
        best = {label.size(), base + "/" + std::to_string(*refusing) + std::string(c.pointer) +
                                  "/" + std::to_string(k) + std::string(inner.pointer)};
      }
      continue;
    }
    const std::string_view label = labelOf(*list.rows, c);
    if (label.empty() || !text.starts_with(label) || label.size() <= best.length) continue;
    std::string_view rest = text.substr(label.size());
    const std::optional<int> line = lineAt(rest);
    if (!line) continue;
    best = {label.size(), base + "/" + std::to_string(*line - 1) + std::string(c.pointer)};
  }
}

// A plain field matches when its label starts the text and ends at a blank or at the text's end; a
// list field goes to matchRows.
void matchFields(std::string_view text, std::span<const Field> fields, const ordered_json& document,
                 Match& best) {
  for (const Field& f : fields) {
    if (f.kind == Kind::Rows) {
      matchRows(text, f, document, best);
      continue;
    }
    if (f.label.empty() || f.label.size() <= best.length || !text.starts_with(f.label) ||
        !labelEndsAt(text.substr(f.label.size())))
      continue;
    best = {f.label.size(), std::string(f.pointer)};
  }
}

}  // namespace

// The first phrase whose start begins the message wins outright. Its "{n}" becomes the line minus
// 1: "O campo NCM da linha 2 ..." gives "/invoices/1/ncm". When the phrase has a lineAfter, the
// line is read after the last occurrence of it: "A Nota Fiscal 12 - Linha 4 ..." gives
// "/invoices/3/number".
std::string pointerOf(std::string_view message, std::span<const Field> fields,
                      std::span<const Phrase> phrases, const ordered_json& document) {
  for (const Phrase& p : phrases) {
    if (!message.starts_with(p.start)) continue;
    std::string pointer(p.pointer);
    if (const std::size_t n = pointer.find("{n}"); n != std::string::npos) {
      std::string_view rest = message.substr(p.start.size());
      if (!p.lineAfter.empty()) {
        const std::size_t at = rest.rfind(p.lineAfter);
        if (at == std::string_view::npos) continue;
        rest.remove_prefix(at + p.lineAfter.size());
      }
      const std::optional<int> line = lineAt(rest);
      // A phrase whose line cannot be read is passed over, and the next phrases are still tried.
      if (!line) continue;
      pointer.replace(n, 3, std::to_string(*line - 1));
    }
    return pointer;
  }
  // One Match runs through every prefix of kBefore, so the longest label under any prefix wins.
  // The answer is an empty pointer when no label matches.
  Match best;
  for (std::string_view before : kBefore)
    if (message.starts_with(before))
      matchFields(message.substr(before.size()), fields, document, best);
  return best.pointer;
}

// ---- The declaration ---------------------------------------------------------------------------

namespace {

// Row fields have no parameter and are placed by their layout column. The ninth value, e.g. 40 for
// /text, is the maxLength that refused() tests when it points a message at a row.
constexpr Field kItemFields[] = {
    {"/id", Kind::Id, {}, itm::kId, {}, "The item's id; absent for an item not stored yet."},
    {"/text", Kind::Text, {}, itm::kText, {}, "The item's text.", nullptr, false, 40},
    {"/ncm", Kind::Text, {}, itm::kNcm, {}, "The NCM code as typed: 4 digits."},
    {"/unit", Kind::Text, {}, itm::kUnit, {}, "The unit.", nullptr, false, 30},
    {"/quantity", Kind::Whole, {}, itm::kQuantity, {}, "The quantity.", nullptr, false, {}, 1},
    {"/ncmId", Kind::Id, {}, itm::kNcmId, {}, "The id of the NCM code; required with ncm."},
};

// The vehicle's columns; the nested-list branch of matchRows points messages about a vehicle line
// into these fields.
constexpr Field kVehicleFields[] = {
    {"/id", Kind::Id, {}, veh::kId, {}, "The vehicle's id; absent for one not stored yet."},
    {"/mark", Kind::Text, {}, veh::kMark, {}, "Mark.", nullptr, false, 30},
    {"/counterMark", Kind::Text, {}, veh::kCounterMark, {}, "Counter-mark.", nullptr, false, 30},
    {"/chassis", Kind::Text, {}, veh::kChassis, {}, "Chassis.", nullptr, false, 20},
};

}  // namespace

// The layout's kind decides whether readDocument passes these rows as a matrix or as one array per
// column.
const Rows kItemRows{"Item", &matrix::kItemLayout, kItemFields};
const Rows kVehicleRows{"Vehicle", &matrix::kVehicleLayout, kVehicleFields};

namespace {

constexpr double kAmount = matrix::kAmountMaximum;

// /items and /vehicles are lists within each invoice row, so a matrix holds a nested matrix in the
// cell of each such invoice row.
constexpr Field kInvoiceFields[] = {
    {"/id", Kind::Id, {}, inv::kId, {}, "The invoice's id; absent for an invoice not stored yet."},
    {"/number", Kind::Text, {}, inv::kNumber, {}, "The invoice number.", nullptr, false, 10},
    {"/series", Kind::Text, {}, inv::kSeries, {}, "The invoice series.", nullptr, false, 10},
    {"/kindOfGoods",
     Kind::Text,
     {},
     inv::kKindOfGoods,
     {},
     "The kind of goods.",
     nullptr,
     false,
     30},
    {"/ncm", Kind::Text, {}, inv::kNcm, {}, "The NCM code as typed: 4 digits."},
    {"/ncmId", Kind::Id, {}, inv::kNcmId, {}, "The id of the NCM code; required with ncm."},
    {"/grossWeight",
     Kind::Number,
     {},
     inv::kWeight,
     {},
     "The cargo's weight.",
     nullptr,
     false,
     {},
     0,
     kAmount},
    {"/volume", Kind::Number, {}, inv::kVolume, {}, "The volume.", nullptr, false, {}, 0, 99.99},
    {"/goodsValue",
     Kind::Number,
     {},
     inv::kGoodsValue,
     {},
     "The value of the goods.",
     nullptr,
     false,
     {},
     0,
     kAmount},
    {"/insuredValue",
     Kind::Number,
     {},
     inv::kInsuredValue,
     {},
     "The insured value.",
     nullptr,
     false,
     {},
     0,
     kAmount},
    {"/packages",
     Kind::Whole,
     {},
     inv::kPackages,
     {},
     "The number of packages.",
     nullptr,
     false,
     {},
     0,
     kAmount},
    {"/transportDocumentId",
     Kind::Id,
     {},
     inv::kTransportDocumentId,
     {},
     "The id of the recipient's transport document of a stored invoice: the id by which it is "
     "deleted."},
    {"/valuesConfirmed",
     Kind::Flag,
     {},
     inv::kValuesConfirmed,
     {},
     "true once the user confirmed an invoice whose value of the goods and insured value "
     "differ (a 409 answer names it)."},
    {"/items",
     Kind::Rows,
     {},
     inv::kItems,
     {},
     "The goods items. A stored item (with its id) sent with every field emptied is deleted.",
     &kItemRows},
    {"/vehicles",
     Kind::Rows,
     {},
     inv::kVehicles,
     {},
     "The vehicles, when the booking's proposal carries vehicles. A stored vehicle sent with "
     "every field emptied is deleted.",
     &kVehicleRows},
};

}  // namespace

const Rows kInvoiceRows{"Invoice", &matrix::kInvoiceLayout, kInvoiceFields};

namespace {

// Top-level fields have column -1 and reach the call by parameter name. Their labels are the words
// that the component's messages use, which pointerOf matches. The fields with no label, such as
// the seals, are reached only through kDeclarationPhraseList.
constexpr Field kDeclarationInFields[] = {
    {"/requestId", Kind::Id, "IOvntSolicit_Embarque_Container_ID", -1, "Código da Solicitação",
     "The container shipment request; absent for a new one, whose id the answer gives."},
    {"/schedulingId", Kind::Id, "INvntAgendamento_Frac_ID", -1, "Código do Agendamento",
     "The fractional-cargo scheduling, when the declaration belongs to one."},
    {"/serviceOrderId", Kind::Id, "INvntOrdem_Servico_ID", -1, "Ordem de Serviço",
     "The service order; required when the booking's transport modal asks for one."},
    {"/bookingId", Kind::Id, "INvntBooking_ID", -1, "Booking", "The booking."},
    {"/voyageId", Kind::Id, "INvntVIAGEM_NAVIO_ID", -1, "Código do Navio/Viagem",
     "The ship's voyage."},
    {"/container/number", Kind::Text, "INvntNum_Container", -1, "Container",
     "The container number: 11 characters with its check digit, unless the proposal ships "
     "the customer's own container."},
    {"/container/typeId", Kind::Id, "INvntTab_Tipo_Container_ID", -1, {}, "The container type."},
    {"/container/tare",
     Kind::Number,
     "INvntTara",
     -1,
     "Tara",
     "The tare.",
     nullptr,
     false,
     {},
     0,
     kAmount},
    {"/container/seals/shippingLine",
     Kind::Text,
     "INvntLacre1",
     -1,
     {},
     "The shipping line's seal. At least one seal is required."},
    {"/container/seals/customs", Kind::Text, "INvntLacre2", -1, {}, "The customs seal."},
    {"/container/seals/health", Kind::Text, "INvntLacre3", -1, {}, "The health authority's seal."},
    {"/redispatch", Kind::Flag, "INvntFlag_Redespachar", -1, "Indicativo de Redespacho",
     "true when the cargo is re-dispatched to the consignee."},
    {"/consignee/id", Kind::Id, "INvntCONSIGNATARIO_ID", -1, "Consignatário",
     "The consignee of a re-dispatch."},
    {"/consignee/addressId", Kind::Id, "INvntEND_CONSIGNATARIO_ID", -1, "Endereço Consignatário",
     "The consignee's address."},
    {"/shipper/id", Kind::Id, "INvntEmbarcador_ID", -1, "Embarcador", "The party's id."},
    {"/shipper/addressId", Kind::Id, "INvntEND_EMBARCADOR_ID", -1, "Endereço de Embarcador",
     "The party's address id."},
    {"/shipper/stateRegistration", Kind::Text, "INvntIE_Emb", -1, "Inscr Est. do Embarcador",
     "The party's state registration.", nullptr, false, 15},
    {"/shipper/new",
     Kind::Flag,
     "INvntFlag_Novo_Emb",
     -1,
     {},
     "true: the call registers the party from the fields below, and its ids come back."},
    {"/shipper/name", Kind::Text, "INvntNome_Emb", -1, {}, "A new party's name."},
    {"/shipper/personKind",
     Kind::Text,
     "INvntFlag_PJ_PF_Emb",
     -1,
     {},
     "A new party's kind: \"PF\" a natural person, \"PJ\" a company."},
    {"/shipper/taxNumber", Kind::Text, "INvntCPF_CNPJ_Emb", -1, {}, "A new party's CPF or CNPJ."},
    {"/shipper/address", Kind::Text, "INvntEnd_Emb", -1, {}, "A new party's address."},
    {"/shipper/municipalityId",
     Kind::Id,
     "INvntMunic_Emb_ID",
     -1,
     {},
     "A new party's municipality."},
    {"/recipient/id", Kind::Id, "INvntDestinatario_id", -1, "Destinatário", "The party's id."},
    {"/recipient/addressId", Kind::Id, "INvntEND_DESTINATARIO_ID", -1, "Endereço de Destinatário",
     "The party's address id."},
    {"/recipient/stateRegistration", Kind::Text, "INvntIE_Dest", -1, "Inscr Est. do Destinatário",
     "The party's state registration.", nullptr, false, 15},
    {"/recipient/new",
     Kind::Flag,
     "INvntFlag_Novo_Dest",
     -1,
     {},
     "true: the call registers the party from the fields below, and its ids come back."},
    {"/recipient/name", Kind::Text, "INvntNome_Dest", -1, {}, "A new party's name."},
    {"/recipient/personKind",
     Kind::Text,
     "INvntFlag_PJ_PF_Dest",
     -1,
     {},
     "A new party's kind: \"PF\" a natural person, \"PJ\" a company."},
    {"/recipient/taxNumber",
     Kind::Text,
     "INvntCPF_CNPJ_Dest",
     -1,
     {},
     "A new party's CPF or CNPJ."},
    {"/recipient/address", Kind::Text, "INvntEnd_Dest", -1, {}, "A new party's address."},
    {"/recipient/municipalityId",
     Kind::Id,
     "INvntMunic_Dest_ID",
     -1,
     {},
     "A new party's municipality."},
    {"/invoices",
     Kind::Rows,
     "mtzNotas_Fiscais",
     -1,
     {},
     "The pair's invoices. A stored invoice (with its id) sent with every field emptied is "
     "deleted.",
     &kInvoiceRows},
};

// The answer to the declaration's methods. Fields marked read-only, the eighth value, appear only
// in answers: readDocument never converts them, and rowsToVariant leaves their cells empty.
constexpr Field kDeclarationOutFields[] = {
    {"/requestId", Kind::Id, "INvntSolicit_Embarque_Container_ID"},
    {"/serviceOrderId", Kind::Id, "OUTtvntOrdem_Servico_ID"},
    {"/serviceOrderNumber",
     Kind::Text,
     "OUTvntNum_OS",
     -1,
     {},
     "The service order's number.",
     nullptr,
     true},
    {"/bookingId", Kind::Id, "OUTvntBooking_ID"},
    {"/bookingNumber",
     Kind::Text,
     "OUTvntNum_Booking",
     -1,
     {},
     "The booking's number.",
     nullptr,
     true},
    {"/carriesVehicles",
     Kind::Flag,
     "OUTvntFlag_Veic",
     -1,
     {},
     "Whether the booking's proposal carries vehicles (each invoice then lists them).",
     nullptr,
     true},
    {"/voyageId", Kind::Id, "OUTvntViagem_Navio_ID"},
    {"/voyageDescription",
     Kind::Text,
     "OUTvntDesc_Viagem_Navio",
     -1,
     {},
     "The ship and voyage.",
     nullptr,
     true},
    {"/container/id", Kind::Id, "OUTvntCONTAINER_ID", -1, {}, "The container's id.", nullptr, true},
    {"/container/number", Kind::Text, "OUTvntNum_container"},
    {"/container/typeId", Kind::Id, "OUTvntTab_Tipo_Container_ID"},
    {"/container/tare", Kind::Number, "OUTvntTara"},
    {"/container/seals/shippingLine", Kind::Text, "OUTvntLacre1"},
    {"/container/seals/customs", Kind::Text, "OUTvntLacre2"},
    {"/container/seals/health", Kind::Text, "OUTvntLacre3"},
    {"/redispatch", Kind::Flag, "OUTvntFlag_Redespachar"},
    {"/consignee/id", Kind::Id, "OUTvntCONSIGNATARIO_ID"},
    {"/consignee/addressId", Kind::Id, "OUTvntEND_CONSIGNATARIO_ID"},
    {"/consignee/name",
     Kind::Text,
     "OUTvntConsig_Nome",
     -1,
     {},
     "The consignee's name.",
     nullptr,
     true},
    {"/consignee/personKind",
     Kind::Text,
     "OUTvntConsig_Indic_PF_PF",
     -1,
     {},
     "\"PF\" or \"PJ\".",
     nullptr,
     true},
    {"/consignee/taxNumber",
     Kind::Text,
     "OUTvntConsig_CPF_CNPJ",
     -1,
     {},
     "The CPF or CNPJ.",
     nullptr,
     true},
    {"/consignee/address",
     Kind::Text,
     "OUTvntConsig_Endereco",
     -1,
     {},
     "The address.",
     nullptr,
     true},
    {"/consignee/municipality",
     Kind::Text,
     "OUTvntConsig_Municipio",
     -1,
     {},
     "The municipality's name.",
     nullptr,
     true},
    {"/shipper/id", Kind::Id, "IOvntEmbarcador_id"},
    {"/shipper/addressId", Kind::Id, "IOvntEND_EMBARCADOR_ID"},
    {"/shipper/stateRegistration", Kind::Text, "IOvntIE_Emb"},
    {"/shipper/name", Kind::Text, "OUTvntEmb_Nome", -1, {}, "The party's name.", nullptr, true},
    {"/shipper/personKind",
     Kind::Text,
     "OUTvntEmb_Indic_PF_PF",
     -1,
     {},
     "\"PF\" or \"PJ\".",
     nullptr,
     true},
    {"/shipper/taxNumber",
     Kind::Text,
     "OUTvntEmb_CPF_CNPJ",
     -1,
     {},
     "The CPF or CNPJ.",
     nullptr,
     true},
    {"/shipper/address", Kind::Text, "OUTvntEmb_Endereco", -1, {}, "The address.", nullptr, true},
    {"/shipper/municipality",
     Kind::Text,
     "OUTvntEmb_Municipio",
     -1,
     {},
     "The municipality's name.",
     nullptr,
     true},
    {"/recipient/id", Kind::Id, "IOvntDestinatario_id"},
    {"/recipient/addressId", Kind::Id, "IOvntEND_DESTINATARIO_ID"},
    {"/recipient/stateRegistration", Kind::Text, "IOvntIE_Dest"},
    {"/recipient/name", Kind::Text, "OUTvntDest_Nome", -1, {}, "The party's name.", nullptr, true},
    {"/recipient/personKind",
     Kind::Text,
     "OUTvntDest_Indic_PF_PF",
     -1,
     {},
     "\"PF\" or \"PJ\".",
     nullptr,
     true},
    {"/recipient/taxNumber",
     Kind::Text,
     "OUTvntDest_CPF_CNPJ",
     -1,
     {},
     "The CPF or CNPJ.",
     nullptr,
     true},
    {"/recipient/address",
     Kind::Text,
     "OUTvntDest_Endereco",
     -1,
     {},
     "The address.",
     nullptr,
     true},
    {"/recipient/municipality",
     Kind::Text,
     "OUTvntDest_Municipio",
     -1,
     {},
     "The municipality's name.",
     nullptr,
     true},
    {"/invoices", Kind::Rows, "OUTmtzNota_Fiscal", -1, {}, {}, &kInvoiceRows},
    {"/transportDocumentIssued",
     Kind::Flag,
     "OUTvntFlag_CTAC_EMITIDO",
     -1,
     {},
     "true once a transport document (CTAC) was issued for the request: it can no longer "
     "change.",
     nullptr,
     true},
    {"/ediInvoicesPending",
     Kind::Flag,
     "OUTvntFlag_NF_EDI",
     -1,
     {},
     "Whether the shipper has EDI invoices to take over.",
     nullptr,
     true},
};

// The messages of the declaration's rules that name their field in words of their own.
constexpr Phrase kDeclarationPhraseList[] = {
    {"O Número do Container deve possuir", "/container/number"},
    {"O dígito verificador do container ", "/container/number"},
    {"O número do container ", "/container/number"},
    {"Número do container não informado", "/container/number"},
    {"Preecha pelo menos um dos campos do lacre", "/container/seals"},
    {"O campo Consignatário é obrigatório", "/consignee/id"},
    {"O campo Endereço Consignatário é obrigatório", "/consignee/addressId"},
    {"O Destinatário não pode ser igual ao Embarcador", "/recipient/id"},
    {"Informe ao menos uma Nota Fiscal", "/invoices"},
    {"O campo NCM da linha ", "/invoices/{n}/ncm"},
    {"Informe um código NCM válido para o campo da linha ", "/invoices/{n}/ncmId"},
    {"Nenhum item de veiculo informado para a linha", "/invoices/{n}/vehicles"},
    {"A Nota Fiscal ", "/invoices/{n}/number", " - Linha "},
};

}  // namespace

// The spans through which the rest of the host reaches the declaration's tables.
const std::span<const Field> kDeclarationIn = kDeclarationInFields;
const std::span<const Field> kDeclarationOut = kDeclarationOutFields;
const std::span<const Phrase> kDeclarationPhrases = kDeclarationPhraseList;

// ---- The other documents -----------------------------------------------------------------------

namespace {

// The pairs of a request, as the reference database's list procedure answers them (one row per
// pair, its columns in this order).
constexpr matrix::Column kPairColumns[] = {
    {0, "redispatch"},
    {1, "consignee id"},
    {2, "consignee address id"},
    {3, "consignee name"},
    {4, "consignee kind"},
    {5, "consignee tax number"},
    {6, "consignee address"},
    {7, "consignee town"},
    {8, "shipper id"},
    {9, "shipper address id"},
    {10, "shipper state registration"},
    {11, "shipper name"},
    {12, "shipper kind"},
    {13, "shipper tax number"},
    {14, "shipper address"},
    {15, "shipper town"},
    {16, "recipient id"},
    {17, "recipient address id"},
    {18, "recipient state registration"},
    {19, "recipient name"},
    {20, "recipient kind"},
    {21, "recipient tax number"},
    {22, "recipient address"},
    {23, "recipient town"},
    {24, "consignee state"},
    {25, "shipper state"},
    {26, "recipient state"},
    {27, "invoices"},
    {28, "transport document issued"},
};
// A kMatrix layout, so an answer's pairs are read as a two-dimensional array, one row per pair.
constexpr matrix::Layout kPairLayout{matrix::Layout::kMatrix, "pairs",
                                     "The shipper/recipient pairs of a request.", kPairColumns};

// Each number is an index in kPairColumns. The document's member order follows this table, shipper
// first, and not the column order, because put inserts members in the order it meets them.
constexpr Field kPairFields[] = {
    {"/shipper/id", Kind::Id, {}, 8},
    {"/shipper/addressId", Kind::Id, {}, 9},
    {"/shipper/stateRegistration", Kind::Text, {}, 10},
    {"/shipper/name", Kind::Text, {}, 11},
    {"/shipper/personKind", Kind::Text, {}, 12},
    {"/shipper/taxNumber", Kind::Text, {}, 13},
    {"/shipper/address", Kind::Text, {}, 14},
    {"/shipper/municipality", Kind::Text, {}, 15},
    {"/shipper/state", Kind::Text, {}, 25},
    {"/recipient/id", Kind::Id, {}, 16},
    {"/recipient/addressId", Kind::Id, {}, 17},
    {"/recipient/stateRegistration", Kind::Text, {}, 18},
    {"/recipient/name", Kind::Text, {}, 19},
    {"/recipient/personKind", Kind::Text, {}, 20},
    {"/recipient/taxNumber", Kind::Text, {}, 21},
    {"/recipient/address", Kind::Text, {}, 22},
    {"/recipient/municipality", Kind::Text, {}, 23},
    {"/recipient/state", Kind::Text, {}, 26},
    {"/redispatch", Kind::Flag, {}, 0},
    {"/consignee/id", Kind::Id, {}, 1},
    {"/consignee/addressId", Kind::Id, {}, 2},
    {"/consignee/name", Kind::Text, {}, 3},
    {"/consignee/personKind", Kind::Text, {}, 4},
    {"/consignee/taxNumber", Kind::Text, {}, 5},
    {"/consignee/address", Kind::Text, {}, 6},
    {"/consignee/municipality", Kind::Text, {}, 7},
    {"/consignee/state", Kind::Text, {}, 24},
    {"/invoiceCount", Kind::Whole, {}, 27, {}, "The pair's invoices."},
    {"/transportDocumentIssued",
     Kind::Flag,
     {},
     28,
     {},
     "true once a transport document (CTAC) was issued on one of the pair's documents."},
};

}  // namespace

// The row description of a pair, for the pairs answer below and for anything else that names
// kPairRows.
const Rows kPairRows{"Pair", &kPairLayout, kPairFields};

namespace {

// The whole pairs answer: a single list, written by rowsFromVariant.
constexpr Field kPairsOutFields[] = {
    {"/pairs", Kind::Rows, "OUTarrEmbarcador_Destinatario", -1, {}, {}, &kPairRows},
};

// The shipper of a booking, one flat object written by writeDocument; every field comes from its
// own output parameter.
constexpr Field kShipperOutFields[] = {
    {"/id", Kind::Id, "iovntPESSOA_ID"},
    {"/addressId", Kind::Id, "iovntEND_PESSOA_ID"},
    {"/name", Kind::Text, "outvntnome"},
    {"/address", Kind::Text, "outvntendereco"},
    {"/municipality", Kind::Text, "outvntmunicipio"},
    {"/state", Kind::Text, "outvntuf"},
    {"/personKind", Kind::Text, "outvntTipo_Pessoa", -1, {}, "\"PF\" or \"PJ\"."},
    {"/taxNumber", Kind::Text, "outvntCgc_Cpf"},
    {"/stateRegistration", Kind::Text, "outvntIe_Rg"},
    {"/ediInvoiceCount",
     Kind::Whole,
     "outvntQUANT_NF_EDI",
     -1,
     {},
     "The shipper's EDI invoices waiting to be taken over."},
};

namespace el = matrix::edi_listing;

// The row fields of the EDI listing, indexed by kEdiListingLayout's columns. /issued is the only
// Date of these tables, and it goes through fromVariant's Date branch.
constexpr Field kEdiInvoiceFields[] = {
    {"/id", Kind::Id, {}, 0, {}, "The EDI invoice's id."},
    {"/number", Kind::Text, {}, 1},
    {"/series", Kind::Text, {}, 2},
    {"/issued", Kind::Date, {}, 3, {}, "The date of issue."},
    {"/recipient/id", Kind::Id, {}, 4, {}, "null when the recipient is not registered."},
    {"/recipient/addressId", Kind::Id, {}, 5},
    {"/recipient/stateRegistration", Kind::Text, {}, 6},
    {"/recipient/name", Kind::Text, {}, 7},
    {"/recipient/taxNumber", Kind::Text, {}, 8},
    {"/declaredValue", Kind::Number, {}, 9},
    {"/grossWeight", Kind::Number, {}, 10},
    {"/packages", Kind::Whole, {}, 11},
    {"/volume", Kind::Number, {}, 12},
    {"/insuredValue", Kind::Number, {}, 13},
};

}  // namespace

// The row description that kEdiListingOutFields' /invoices list uses.
const Rows kEdiInvoiceRows{"EdiInvoice", &matrix::kEdiListingLayout, kEdiInvoiceFields};

namespace {

// The container of the shipment being prepared, as the EDI listing checks and stores it.
constexpr Field kEdiListingInFields[] = {
    {"/stateRegistration", Kind::Text, "INvntIE_Emb", -1, {}, "The shipper's state registration."},
    {"/requestId", Kind::Id, "IOvntSolicit_Embarque_Container_ID", -1, "Código da Solicitação",
     "The shipment request, when it exists."},
    {"/schedulingId", Kind::Id, "INvntAgendamento_Frac_ID", -1, "Código do Agendamento"},
    {"/serviceOrderId", Kind::Id, "INvntOrdem_Servico_ID", -1, "Ordem de Serviço"},
    {"/bookingId", Kind::Id, "INvntBooking_ID", -1, "Booking"},
    {"/voyageId", Kind::Id, "INvntVIAGEM_NAVIO_ID", -1, "Código do Navio/Viagem"},
    {"/container/number", Kind::Text, "INvntNum_Container", -1, "Container"},
    {"/container/typeId", Kind::Id, "INvntTab_Tipo_Container_ID", -1, "Tipo"},
    {"/container/tare", Kind::Number, "INvntTara", -1, "Tara", {}, nullptr, false, {}, 0, kAmount},
    {"/container/seals/shippingLine", Kind::Text, "INvntLacre1"},
    {"/container/seals/customs", Kind::Text, "INvntLacre2"},
    {"/container/seals/health", Kind::Text, "INvntLacre3"},
};

// /containerId is what the takeover's /container/id expects back.
constexpr Field kEdiListingOutFields[] = {
    {"/containerId",
     Kind::Id,
     "OUTvntCONTAINER_ID",
     -1,
     {},
     "The container stored or found for the number: the takeover's container."},
    {"/invoices", Kind::Rows, "OUTmtzNota_EDI", -1, {}, {}, &kEdiInvoiceRows},
};

// The row of the takeover request. Its columns follow the selection layout, not the listing's.
// checkMembers accepts only these members in each row. The last value, "S", is what an absent or
// null /selected becomes, so a row is taken over unless it says false.
constexpr Field kEdiSelectionFields[] = {
    {"/selected",
     Kind::Flag,
     {},
     0,
     {},
     "false leaves the invoice out; absent or true takes it over.",
     nullptr,
     false,
     {},
     {},
     {},
     "S"},
    {"/recipient/id", Kind::Id, {}, 1},
    {"/recipient/addressId", Kind::Id, {}, 2},
    {"/recipient/stateRegistration", Kind::Text, {}, 3},
    {"/id", Kind::Id, {}, 4, {}, "The EDI invoice's id."},
    {"/number", Kind::Text, {}, 5},
    {"/declaredValue", Kind::Number, {}, 6},
    {"/grossWeight", Kind::Number, {}, 7},
    {"/packages", Kind::Whole, {}, 8},
    {"/volume", Kind::Number, {}, 9},
};

}  // namespace

// The row description that kEdiTakeoverInFields' /invoices list uses.
const Rows kEdiSelectionRows{"EdiSelection", &matrix::kEdiSelectionLayout, kEdiSelectionFields};

namespace {

// /invoices has no parameter of its own; when its layout is kParallelArrays, rowsToArrays passes
// each column to the parameter that the column names.
constexpr Field kEdiTakeoverInFields[] = {
    {"/requestId",
     Kind::Id,
     "INvntSolicit_Embarque_Container_ID",
     -1,
     {},
     "The shipment request; absent for a new one, whose id the answer gives."},
    {"/schedulingId", Kind::Id, "INvntAgendamento_Frac_ID"},
    {"/serviceOrderId", Kind::Id, "INvntOrdem_Servico_ID"},
    {"/bookingId", Kind::Id, "INvntBooking_ID"},
    {"/voyageId", Kind::Id, "INvntVIAGEM_NAVIO_ID"},
    {"/stateRegistration", Kind::Text, "INvntIE_Emb", -1, {}, "The shipper's state registration."},
    {"/addressId", Kind::Id, "INvntEND_EMBARCADOR_ID", -1, {}, "The shipper's address."},
    {"/redispatch", Kind::Flag, "INvntFlag_Redespachar"},
    {"/consignee/id", Kind::Id, "INvntCONSIGNATARIO_ID"},
    {"/consignee/addressId", Kind::Id, "INvntEND_CONSIGNATARIO_ID"},
    {"/container/id",
     Kind::Id,
     "INvntContainer_ID",
     -1,
     {},
     "The container the listing gave (its containerId)."},
    {"/container/typeId", Kind::Id, "INvntTab_Tipo_Container_ID"},
    {"/container/tare", Kind::Number, "INvntTara"},
    {"/container/seals/shippingLine", Kind::Text, "INvntLacre1"},
    {"/container/seals/customs", Kind::Text, "INvntLacre2"},
    {"/container/seals/health", Kind::Text, "INvntLacre3"},
    {"/invoices",
     Kind::Rows,
     {},
     -1,
     {},
     "The EDI invoices to take over, as the listing gave them.",
     &kEdiSelectionRows},
};

// The takeover's answer carries only the request id, read from the parameter that also carries it
// in.
constexpr Field kEdiTakeoverOutFields[] = {
    {"/requestId", Kind::Id, "INvntSolicit_Embarque_Container_ID"},
};

// The booking travels with the items because the call applies its proposal's rules to them.
constexpr Field kItemsInFields[] = {
    {"/bookingId", Kind::Id, "INvntBooking_ID", -1, {}, "The booking, for its proposal's rules."},
    {"/items", Kind::Rows, "mtzItem_NF", -1, {}, {}, &kItemRows},
};

// The only member of an invoice's vehicles request is the list itself.
constexpr Field kVehiclesInFields[] = {
    {"/vehicles", Kind::Rows, "mtzItem_NF_Veic", -1, {}, {}, &kVehicleRows},
};

}  // namespace

// The spans of the other documents, by which the routes reach these tables.
const std::span<const Field> kPairsOut = kPairsOutFields;
const std::span<const Field> kShipperOut = kShipperOutFields;
const std::span<const Field> kEdiListingIn = kEdiListingInFields;
const std::span<const Field> kEdiListingOut = kEdiListingOutFields;
const std::span<const Field> kEdiTakeoverIn = kEdiTakeoverInFields;
const std::span<const Field> kEdiTakeoverOut = kEdiTakeoverOutFields;
const std::span<const Field> kItemsIn = kItemsInFields;
const std::span<const Field> kVehiclesIn = kVehiclesInFields;

}  // namespace nfpa::host::documents
