// nfpa methods: the method table of the component (component/nfpa.h) as a reader wants it, the
// list of the ten methods or one method with its parameters' directions and the column layouts
// of its matrices and arrays (db/matrices.h).
#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "commands.h"
#include "component/method_layouts.h"
#include "component/nfpa.h"

namespace nfpa::cli {

// One line per method: its dispid, its name and its parameter names in order, separated by commas.
int runMethods(std::ostream& out) {
  for (const MethodDescription& m : methodTable()) {
    out << m.dispid << ' ' << m.name << '(';
    for (std::size_t i = 0; i < m.parameters.size(); ++i)
      out << (i ? ", " : "") << m.parameters[i].name;
    out << ")\n";
  }
  return kSuccess;
}

int describeMethod(const std::string& name, std::ostream& out, std::ostream& err) {
  const MethodDescription* m = findMethod(name);
  if (!m) {
    err << "nfpa: unknown method \"" << name << "\" (nfpa methods lists them)\n";
    return kUsage;
  }
  out << m->name << ": method " << m->dispid << " of NFPA, " << m->parameters.size()
      << " parameters in this order; it returns the result code (0 success, 10 failure).\n"
      << "Direction: in = read, out = written, in/out = read and may be overwritten.\n\n";
  // The longest parameter name sets the column width, so the directions line up two spaces after
  // it.
  std::size_t width = 0;
  for (const MethodParameter& p : m->parameters) width = std::max(width, p.name.size());
  for (std::size_t i = 0; i < m->parameters.size(); ++i) {
    const MethodParameter& p = m->parameters[i];
    // The parameter number is right-aligned in four characters: 9 gives "   9", 10 gives "  10".
    std::string line = (i + 1 < 10 ? "   " : "  ") + std::to_string(i + 1) + "  " +
                       std::string(p.name) + std::string(width - p.name.size() + 2, ' ');
    const std::string_view direction = directionName(p.direction);
    // The direction is padded to eight characters; the note or the layout name follows it.
    line += std::string(direction) + std::string(8 - direction.size(), ' ');
    std::string about(p.note);
    if (p.layout) {
      if (!about.empty()) about += "; ";
      about += std::string(p.layout->name) + " (below)";
    }
    // A parameter with no note and no layout loses its trailing padding.
    out << (about.empty() ? line.substr(0, line.find_last_not_of(' ') + 1) : line + about) << '\n';
  }
  for (const matrix::Layout* layout : layoutsOf(*m)) {
    std::string title(layout->name);
    // Only the first letter of the layout name is made upper case for the heading.
    title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
    out << '\n'
        << title << " (" << joined(usersOf(*m, layout)) << "):\n  " << layout->description << '\n';
    if (layout->kind == matrix::Layout::kMatrix)
      out << "  A two-dimensional array: element (c, r) is column c of row r; the line number in "
             "messages is the row index plus one.\n";
    std::size_t arrayWidth = 0;
    for (const matrix::Column& c : layout->columns)
      arrayWidth = std::max(arrayWidth, c.parameter.size());
    for (const matrix::Column& c : layout->columns) {
      out << "  ";
      if (layout->kind == matrix::Layout::kMatrix)
        out << "column " << (c.index < 10 ? " " : "") << c.index << "  " << c.name;
      else
        out << c.parameter << std::string(arrayWidth - c.parameter.size() + 2, ' ') << c.name;
      out << ": " << c.meaning;
      out << messageLabelSentence(*layout, c);
      if (c.nested) out << " Laid out as the " << c.nested->name << '.';
      out << '\n';
    }
  }
  return kSuccess;
}

}  // namespace nfpa::cli
