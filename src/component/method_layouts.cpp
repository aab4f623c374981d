/*
 * Gathers the matrix layouts a method uses by a depth-first walk over parameters and nested
 * columns, and builds the label text and the lists of users that method descriptions print.
 * layoutsOf fixes the order; usersOf and the label helpers work on the layouts it returns.
 */
#include "component/method_layouts.h"

#include <algorithm>
#include <cstdint>

#include "validation/values.h"

namespace nfpa {

namespace {

void addLayout(std::vector<const matrix::Layout*>& layouts, const matrix::Layout* layout) {
  // Skipping a layout already listed keeps each one once and stops the walk even when a layout
  // nests itself, since it is recorded before its columns are visited.
  if (!layout || std::find(layouts.begin(), layouts.end(), layout) != layouts.end()) return;
  layouts.push_back(layout);
  for (const matrix::Column& c : layout->columns) addLayout(layouts, c.nested);
}

}  // namespace

std::vector<const matrix::Layout*> layoutsOf(const MethodDescription& method) {
  std::vector<const matrix::Layout*> layouts;
  for (const MethodParameter& p : method.parameters) addLayout(layouts, p.layout);
  return layouts;
}

std::vector<const matrix::Layout*> layoutsWithin(const matrix::Layout* layout) {
  std::vector<const matrix::Layout*> layouts;
  addLayout(layouts, layout);
  return layouts;
}

std::string messageLabel(const matrix::Layout& layout, const matrix::Column& column) {
  if (column.label.empty()) return {};
  constexpr std::int32_t kRow = 1;  // line 2
  return toText(lineLabel(column.label, kRow)).append(layout.labelTail);
}

std::string messageLabelSentence(const matrix::Layout& layout, const matrix::Column& column) {
  if (column.label.empty()) return {};
  return " Named in messages as \"" + messageLabel(layout, column) + "\" for line 2.";
}

// Parameters come first, in declaration order, then every column, in layoutsOf order, whose nested
// layout is this one.
std::vector<std::string> usersOf(const MethodDescription& method, const matrix::Layout* layout) {
  std::vector<std::string> users;
  for (const MethodParameter& p : method.parameters)
    if (p.layout == layout) users.emplace_back(p.name);
  for (const matrix::Layout* outer : layoutsOf(method))
    for (const matrix::Column& c : outer->columns)
      if (c.nested == layout)
        users.push_back("column " + std::to_string(c.index) + " of the " +
                        std::string(outer->name));
  return users;
}

}  // namespace nfpa
