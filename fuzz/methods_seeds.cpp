// fuzz_methods_seeds FOLDER: writes the seed inputs of the methods' target into FOLDER
// (fuzz/corpus/methods) and tells what each of their calls answers.
#include <exception>
#include <iostream>

#include "targets.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz_methods_seeds FOLDER\n";
    return 2;
  }
  try {
    nfpa::fuzz::writeMethodSeeds(argv[1], NFPA_DECLARATION, std::cout);
  } catch (const std::exception& e) {
    std::cerr << "fuzz_methods_seeds: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
