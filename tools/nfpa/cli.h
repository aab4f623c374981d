// The nfpa command-line tool, callable from tests: run() takes the arguments after the
// program name and the three standard streams, and returns the exit status.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace nfpa::cli {

int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err);

}  // namespace nfpa::cli
