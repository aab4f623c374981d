#include "cli.h"

#include <ostream>

namespace nfpa::cli {
int run(const std::vector<std::string>&, std::istream&, std::ostream&, std::ostream& err) {
  err << "nfpa: not built yet\n";
  return 2;
}
}  // namespace nfpa::cli
