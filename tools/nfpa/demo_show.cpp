/*
 * Turns Variants into the text the demo prints: show() gives one value on one line, and
 * showOutput() gives a parameter with the rows of its array below it. A two-dimensional array is
 * read with its first index as the column and its second as the row. showLaidOut labels cells by a
 * matrix::Layout and recurses into nested layouts, while showMatrix prints plain rows for matrices
 * without one. showTables queries the connection for the row counts of the registration tables and
 * the totals of one request's documents.
 */
#include "demo_show.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>

#include "drivers/driver.h"
#include "json/variant.h"
#include "platform/text.h"

namespace nfpa::demo {

std::string show(const Variant& v) {
  switch (v.type()) {
    case VarType::Empty:
      return "(empty)";
    case VarType::Null:
      return "null";
    case VarType::Int16:
      return std::to_string(v.int16());
    case VarType::Int32:
      return std::to_string(v.int32());
    case VarType::Double:
      // Always with '.' as the decimal separator, whatever the locale's separator.
      return text::formatNumber(v.dbl(), '.');
    case VarType::Text:
      return '"' + v.str() + '"';
    case VarType::Bool:
      return v.boolean() ? "True" : "False";
    case VarType::Date: {
      std::string d = json::formatDate(v.date());
      // The character at index 10 of the formatted date becomes a space; this needs the formatted
      // date to be at least eleven characters long.
      d[10] = ' ';
      return d;
    }
    case VarType::Object:
      // A null object shows as Nothing.
      return v.object() ? v.object()->typeName() : "Nothing";
    case VarType::Array: {
      std::string s = "array";
      // Example: bounds 0..11 and 1..3 give "array 0..11 x 1..3"; the first bound is told apart by
      // s still equalling "array".
      for (const SafeArray::Bound& b : v.array().bounds())
        s +=
            (s == "array" ? " " : " x ") + std::to_string(b.lower) + ".." + std::to_string(b.upper);
      return s;
    }
  }
  // Reached only for a type that no case names.
  return {};
}

bool blank(const Variant& v) {
  // Zero, False and text of spaces count as filled; only Empty, Null and the empty string are
  // blank.
  return v.isEmpty() || v.isNull() || (v.isText() && v.str().empty());
}

namespace {

// A row with something in it. `ignored` is a column that does not count: the registration
// marks every row of the invoice matrix, empty ones included, as confirmed (column 11).
bool filledRow(const SafeArray& a, std::int32_t r, std::int32_t ignored = -1) {
  // Columns run along the first index, so a(c, r) reads column c of row r.
  const SafeArray::Bound columns = a.bounds()[0];
  for (std::int32_t c = columns.lower; c <= columns.upper; ++c)
    if (c != ignored && !blank(a(c, r))) return true;
  return false;
}

// A matrix row by row (second index), cells in column order; rows with nothing in them are
// counted, not shown. An array held in a cell is shown below its row.
void showMatrix(std::ostream& out, const SafeArray& a, const std::string& indent) {
  const SafeArray::Bound columns = a.bounds()[0], rows = a.bounds()[1];
  int emptyRows = 0;
  for (std::int32_t r = rows.lower; r <= rows.upper; ++r) {
    // Empty rows anywhere, not just at the end, are only counted, so gaps show only in the total
    // below.
    if (!filledRow(a, r)) {
      ++emptyRows;
      continue;
    }
    out << indent << "row " << r << ":";
    for (std::int32_t c = columns.lower; c <= columns.upper; ++c)
      out << (c == columns.lower ? " " : " | ") << show(a(c, r));
    out << '\n';
    for (std::int32_t c = columns.lower; c <= columns.upper; ++c) {
      const Variant& cell = a(c, r);
      if (!cell.isArray()) continue;
      out << indent << "  column " << c << ": " << show(cell) << '\n';
      // Only a two-dimensional array in a cell is expanded, indented four more spaces; any other
      // array shows just its bounds.
      if (cell.array().dims() == 2) showMatrix(out, cell.array(), indent + "    ");
    }
  }
  if (emptyRows > 0) out << indent << "(" << emptyRows << " empty rows)\n";
}

// A matrix with a known column layout: each filled row with one line per column, labelled
// with the column's number and name; a matrix held in a cell is shown below it.
void showLaidOut(std::ostream& out, const SafeArray& a, const matrix::Layout& layout,
                 const std::string& indent, const Facts& facts) {
  const SafeArray::Bound columns = a.bounds()[0], rows = a.bounds()[1];
  std::size_t width = 0;
  // Names are padded to the longest in the layout so the = signs line up; with a longest name of
  // 12 characters, a 5-character name gets 7 spaces.
  for (const matrix::Column& c : layout.columns) width = std::max(width, c.name.size());
  // The layout is recognised by its address, so only the kInvoiceLayout object itself skips the
  // confirmed column.
  const std::int32_t ignored =
      &layout == &matrix::kInvoiceLayout ? matrix::invoice::kValuesConfirmed : -1;
  // Starts one below the first row, so a matrix with no filled row prints no row and reaches the
  // closing line with the range of every row.
  std::int32_t lastFilled = rows.lower - 1;
  for (std::int32_t r = rows.lower; r <= rows.upper; ++r)
    if (filledRow(a, r, ignored)) lastFilled = r;

  for (std::int32_t r = rows.lower; r <= lastFilled; ++r) {
    // Empty rows between filled ones are printed one by one; only those after the last filled row
    // are summed up at the end.
    if (!filledRow(a, r, ignored)) {
      out << indent << "row " << r << ": empty\n";
      continue;
    }
    out << indent << "row " << r << ":\n";
    for (std::int32_t c = columns.lower; c <= columns.upper; ++c) {
      // A column outside the layout's range, a negative lower bound included, is labelled (not
      // read).
      const matrix::Column* column = c >= 0 && c < static_cast<std::int32_t>(layout.columns.size())
                                         ? &layout.columns[c]
                                         : nullptr;
      const std::string name = column ? std::string(column->name) : "(not read)";
      const Variant& cell = a(c, r);
      // A column number below 10 gets a leading space, so one- and two-digit numbers align.
      out << indent << "  " << (c < 10 ? " " : "") << c << ' ' << name
          << std::string(width > name.size() ? width - name.size() : 0, ' ') << " = " << show(cell);
      if (cell.isArray() && cell.array().dims() == 2 && column && column->nested)
        out << ", " << column->nested->name;
      out << '\n';
      if (!cell.isArray() || cell.array().dims() != 2) continue;
      // A nested matrix is shown with its own layout when the column names one, otherwise as plain
      // rows.
      if (column && column->nested)
        showLaidOut(out, cell.array(), *column->nested, indent + "       ", facts);
      else
        showMatrix(out, cell.array(), indent + "       ");
    }
  }
  // When the last row is filled, there is no trailing range to sum up.
  if (lastFilled == rows.upper) return;
  out << indent << "rows " << lastFilled + 1 << " to " << rows.upper << ": empty";
  if (&layout == &matrix::kInvoiceLayout)
    out << ". A reading gives at least as many rows as system parameter 3076 says ("
        << facts.minimumRows << " in this database); the rows past the invoices stay empty.";
  out << '\n';
}

}  // namespace

void showOutput(std::ostream& out, const MethodParameter& parameter, const Variant& v,
                const Facts& facts) {
  out << "  " << parameter.name << " = " << show(v);
  // Only a two-dimensional array counts as a matrix; any other array is dumped as one JSON line
  // below.
  const bool matrix = v.isArray() && v.array().dims() == 2;
  if (matrix && parameter.layout) out << ", " << parameter.layout->name;
  out << '\n';
  if (!v.isArray()) return;
  if (matrix && parameter.layout)
    showLaidOut(out, v.array(), *parameter.layout, "    ", facts);
  else if (matrix)
    showMatrix(out, v.array(), "    ");
  else
    out << "    " << json::encode(v).dump() << '\n';
}

void showTables(std::ostream& out, Connection& connection, const Variant& request) {
  out << "  rows:";
  for (const char* table : {"SOLICIT_EMBARQUE_CONTAINER", "DOCTO_TRANSPORTE", "NOTA_FISCAL",
                            "ITEM_NOTA_FISCAL", "DOCTO_TRANSP_SOLICIT_CONTAINER"}) {
    // rows.at(0).at(0) throws if the count query gives back no row.
    const drivers::Answer n = connection.execute(std::string("SELECT COUNT(*) FROM ") + table);
    out << ' ' << table << ' ' << show(n->rows.at(0).at(0));
  }
  out << '\n';
  // Only a numeric request above zero gets the document lines.
  if (!isNumeric(request) || toNumber(request) <= 0) return;
  // The id is formatted with '.', so the number put into the SQL never takes the locale's decimal
  // comma.
  const drivers::Answer documents = connection.execute(
      "SELECT d.DOCTO_TRANSPORTE_ID, d.PESO_TOTAL, d.VAL_MERCADORIA_TOTAL, "
      "d.VAL_AVERB_SEGURO_TOTAL FROM DOCTO_TRANSPORTE d JOIN DOCTO_TRANSP_SOLICIT_CONTAINER l ON "
      "l.DOCTO_TRANSPORTE_ID = d.DOCTO_TRANSPORTE_ID WHERE l.SOLICIT_EMBARQUE_CONTAINER_ID = " +
      text::formatNumber(toNumber(request), '.') + " ORDER BY d.DOCTO_TRANSPORTE_ID");
  for (const auto& row : documents->rows)
    out << "  document " << show(row[0]) << " of request " << show(request) << ": weight total "
        << show(row[1]) << ", value total " << show(row[2]) << ", insured total " << show(row[3])
        << '\n';
}

}  // namespace nfpa::demo
