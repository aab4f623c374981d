/*
 * Hands the arguments after the program name to the command runner; its result is the exit status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return nfpa::cli::run(args, std::cin, std::cout, std::cerr);
}
