// The method table (component/nfpa.h) as JSON, for callers of the service and of the C interface
// that read it rather than a person: the list of the ten methods and one method's parameters
// with their directions and the column layouts of its matrices and arrays, the facts
// `nfpa methods` prints as text.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace nfpa::host {

// {"methods": [{"dispid": 1, "name": "gGrava_Item_NF_PA", "parameters": ["invntConecta_db", ...]},
// ...]}, in interface order.
nlohmann::ordered_json methodList();

// One method, found by name without regard to case; nullopt when there is none.
//   {"dispid", "name",
//    "parameters": [{"position": 1, "name", "direction": "in" | "out" | "in/out",
//                    "note": text or null, "layout": a layout's name or null}, ...],
//    "layouts": [{"name", "kind": "matrix" | "arrays", "description", "users": [...],
//                 "columns": [{"index", "name", "parameter", "meaning", "label", "nested"}]}]}
// A column's "parameter" is the array holding it (parallel arrays only), its "label" the name a
// validation message gives it before the line number, "nested" the layout of a matrix held in
// it; each is null where the column has none.
std::optional<nlohmann::ordered_json> methodDescription(std::string_view name);

}  // namespace nfpa::host
