#include "component/method_layouts.h"

#include <algorithm>

namespace nfpa {

namespace {

void addLayout(std::vector<const matrix::Layout*>& layouts, const matrix::Layout* layout) {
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
