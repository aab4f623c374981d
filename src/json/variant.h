// JSON form of a Variant, the same for what a host that speaks JSON (the nfpa tool) reads and
// what it writes. The component itself knows nothing of JSON: this library stands beside it.
//
//   null                 Null
//   "text"               text
//   12                   32-bit integer (a whole number that fits 32 bits)
//   12.5, 5.0, 1e12      double (a double with a whole value is written with ".0")
//   true / false         boolean
//   [[1, 2], [3, 4]]     array with lower bounds 0; nested arrays are further dimensions, the
//                        outer index first: m[c][r] is element (c, r)
//   {"$empty": true}     Empty
//   {"$int16": 10}       16-bit integer
//   {"$date": "2026-03-03T14:05:09"}
//                        date and time
//   {"$double": "NaN"}   a double JSON numbers cannot hold ("NaN", "Infinity", "-Infinity")
//   {"$array": [...], "$lbound": [1, 0]}
//                        array with other lower bounds; "$ubound" gives the upper bounds as
//                        well when the nested form cannot tell them (an empty dimension before
//                        the last one); an array of no dimensions is {"$array": [], "$lbound": []}
//   {"$object": "Type"}  an object without a text value (written only, never read)
//
// An element of an array that is itself an array is always written tagged, so that it is not
// taken for a further dimension; a tagged object inside an array is one element. An object
// with a text value (a database connection: its connection string) is written as that text.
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
