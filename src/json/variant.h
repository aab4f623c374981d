// The JSON form of a Variant: the one description of it. Every host that takes calls as JSON
// writes and reads values so (the nfpa tool's call, the HTTP service, the C interface
// include/nfpa/nfpa.h, the fuzz targets); the service's OpenAPI description states the same
// forms as schemas (service/openapi.cpp), and the documentation points here. The component
// itself knows nothing of JSON: this library stands beside it.
//
//   JSON                 Variant (read; written the same way unless said)
//   null                 Null
//   "text"               text (UTF-8; a NUL inside a text is written \u0000)
//   12                   32-bit integer: a whole number that fits 32 bits; a larger one is
//                        read as a double
//   12.5, 5.0, 1e12      double (a double with a whole value is written with ".0")
//   true / false         boolean
//   [[1, 2], [3, 4]]     array with lower bounds 0; nested arrays are further dimensions, the
//                        outer index first: m[c][r] is element (c, r), column c of row r of a
//                        matrix
//   {"$empty": true}     Empty: a parameter not set, an empty cell of a matrix
//   {"$int16": 10}       16-bit integer, -32768 to 32767
//   {"$date": "2026-03-03T14:05:09"}
//                        date and time; read also as "YYYY-MM-DD" (midnight) or with a blank
//                        for the T; the date must exist, the year from 100
//   {"$double": "NaN"}   a double JSON numbers cannot hold ("NaN", "Infinity", "-Infinity");
//                        read also with a number
//   {"$array": [...], "$lbound": [1, 0]}
//                        array with other lower bounds, one per dimension; "$ubound" gives the
//                        upper bounds as well when the nested form cannot tell them (an empty
//                        dimension before the last one); an array of no dimensions is
//                        {"$array": [], "$lbound": []}
//   {"$object": "Type"}  an object without a text value, by its type name ("Nothing" for no
//                        object): written only, refused as input
//
// An element of an array that is itself an array (a matrix held in a cell: the items of an
// invoice) is always written tagged, {"$array": [...]}, so that it is not taken for a further
// dimension; a tagged object inside an array is one element. An object with a text value (a
// database connection) is written as that text, its connection string, with its passwords
// masked. A value nests at most kMaxNesting lists and objects deep (below). Anything else is no
// Variant and refused (DecodeError): a ragged array, an unknown tag or a tag with other keys
// beside it, a bad date, a number out of range.
//
// The JSON form has no decimal separator of its own: JSON numbers are written with a point.
// A number held in a text ("1200,5", as a front end's fields send it) is the component's to read,
// with its decimal separator (the tool's --decimal-separator, nfpa_set_decimal_separator).
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/variant.h"

namespace nfpa::json {

// Input that is no Variant: a ragged array, an unknown tag, a bad date, a number out of range,
// a value nested too deep. Text from the input shows in the message with control characters
// escaped.
class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The most levels of lists and objects a value's JSON form nests: an array of the most
// dimensions a Variant array has, in its tagged form (an object, then a list per dimension).
// decode refuses anything deeper; a reader of JSON text should refuse it while reading, so
// that nothing so deep is ever built.
inline constexpr int kMaxNesting = SafeArray::kMaxDims + 1;

// What is said of a value nested deeper than kMaxNesting, by decode and by readers alike.
std::string tooDeep();

// Text from the input as a message shows it: control characters (a NUL byte, a line break)
// escaped as in JSON ("\u0000"), so that they can neither cut a message short nor garble a
// terminal; everything else as it is.
std::string printable(std::string_view s);

nlohmann::ordered_json encode(const Variant& value);
// Appends encode(value).dump(), the compact text, written straight from the value without
// building the JSON value first: the form every call's output takes, parameter by parameter.
void appendEncoded(std::string& out, const Variant& value);
// `name` (a parameter's, for instance) starts the place named in error messages. Recursion
// stays within kMaxNesting levels however deep the value is. `around`: the lists and objects
// around the value when it is part of a larger one (an element of a matrix read by other
// means), which the nesting allowed counts.
Variant decode(const nlohmann::ordered_json& value, const std::string& name = {}, int around = 0);

// Dates as the tagged form writes them: "YYYY-MM-DDThh:mm:ss".
std::string formatDate(const DateTime& date);

}  // namespace nfpa::json
