// Every input kept in the fuzz corpus (fuzz/corpus/<target>/), through its fuzz target: the
// findings of earlier fuzzing stay fixed, and the rules the targets check hold for the whole
// corpus in every test run, without libFuzzer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "targets.h"

namespace nfpa {
namespace {

namespace fs = std::filesystem;

struct Target {
  const char* name;  // the corpus folder
  int (*run)(const std::uint8_t*, std::size_t);
};

void PrintTo(const Target& target, std::ostream* os) {
  *os << target.name;
}

class CorpusReplay : public testing::TestWithParam<Target> {};

TEST_P(CorpusReplay, EveryInputKeepsTheRules) {
  const fs::path folder = fs::path(NFPA_FUZZ_CORPUS) / GetParam().name;
  ASSERT_TRUE(fs::is_directory(folder)) << folder;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 10u) << "the corpus of " << GetParam().name << " is nearly empty";

  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    try {
      GetParam().run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    } catch (const std::exception& e) {
      ADD_FAILURE() << file.filename().string() << ": " << e.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fuzz, CorpusReplay,
                         testing::Values(Target{"procedure_call", fuzz::procedureCall},
                                         Target{"literals", fuzz::literals},
                                         Target{"json", fuzz::jsonInput},
                                         Target{"methods", fuzz::methodCalls}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nfpa
