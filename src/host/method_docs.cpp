/*
 * Turns the method table into JSON for programs that read it. methodList walks methodTable() for
 * each method's dispid, name and parameter names. methodDescription finds one method by name, adds
 * each parameter's position, direction, note and layout name, then describes each layout that
 * layoutsOf gives, column by column. Empty texts become null through textOrNull and absent layouts
 * through layoutName, so a reader sees "none" rather than an empty string.
 */
#include "host/method_docs.h"

#include <string>

#include "component/method_layouts.h"
#include "component/nfpa.h"

namespace nfpa::host {

using nlohmann::ordered_json;

namespace {

// Text a table leaves empty where it has nothing to say is null here, so that a reader tells
// "none" from an empty value without knowing the table's habits.
ordered_json textOrNull(std::string_view s) {
  // Only an empty text turns into null; a text of spaces stays a string.
  return s.empty() ? ordered_json(nullptr) : ordered_json(std::string(s));
}

ordered_json layoutName(const matrix::Layout* layout) {
  return layout ? ordered_json(std::string(layout->name)) : ordered_json(nullptr);
}

ordered_json describeLayout(const MethodDescription& method, const matrix::Layout& layout) {
  ordered_json columns = ordered_json::array();
  for (const matrix::Column& c : layout.columns)
    columns.push_back({{"index", c.index},
                       {"name", std::string(c.name)},
                       {"parameter", textOrNull(c.parameter)},
                       {"meaning", std::string(c.meaning)},
                       {"label", textOrNull(messageLabel(layout, c))},
                       {"nested", layoutName(c.nested)}});
  // Only kMatrix prints as "matrix"; any other kind prints as "arrays".
  return {{"name", std::string(layout.name)},
          {"kind", layout.kind == matrix::Layout::kMatrix ? "matrix" : "arrays"},
          {"description", std::string(layout.description)},
          {"users", usersOf(method, &layout)},
          {"columns", std::move(columns)}};
}

}  // namespace

ordered_json methodList() {
  ordered_json methods = ordered_json::array();
  for (const MethodDescription& m : methodTable()) {
    ordered_json names = ordered_json::array();
    for (const MethodParameter& p : m.parameters) names.push_back(std::string(p.name));
    methods.push_back(
        {{"dispid", m.dispid}, {"name", std::string(m.name)}, {"parameters", std::move(names)}});
  }
  return {{"methods", std::move(methods)}};
}

std::optional<ordered_json> methodDescription(std::string_view name) {
  const MethodDescription* m = findMethod(name);
  // An unknown name gives nullopt, not an empty object.
  if (!m) return std::nullopt;
  ordered_json parameters = ordered_json::array();
  for (std::size_t i = 0; i < m->parameters.size(); ++i) {
    const MethodParameter& p = m->parameters[i];
    // Positions count from 1: the parameter at index 0 is position 1.
    parameters.push_back({{"position", i + 1},
                          {"name", std::string(p.name)},
                          {"direction", std::string(directionName(p.direction))},
                          {"note", textOrNull(p.note)},
                          {"layout", layoutName(p.layout)}});
  }
  ordered_json layouts = ordered_json::array();
  // Layouts keep the order layoutsOf gives; usersOf gets the method as well as the layout.
  for (const matrix::Layout* layout : layoutsOf(*m)) layouts.push_back(describeLayout(*m, *layout));
  return ordered_json{{"dispid", m->dispid},
                      {"name", std::string(m->name)},
                      {"parameters", std::move(parameters)},
                      {"layouts", std::move(layouts)}};
}

}  // namespace nfpa::host
