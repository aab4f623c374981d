// Names of the rows of a table of value-parameterised tests: each row runs, and --gtest_filter
// selects it, under a name of its own. A table that was one test "Suite.Test" is instantiated
// as "Suite" with the fixture "Test", so that its rows are "Suite/Test.What/Row": a filter on
// "Suite*" still selects the whole suite, "Suite/Test.*" the table, and "*/Row" one row. A
// fixture's name is one suite's in the whole executable: GoogleTest refuses a second fixture of
// that name from another file (the items' failures are ItemFailuresFor..., the writers' Writer...).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace nfpa::test {

// `text` as a GoogleTest case name, which takes ASCII letters, digits and '_' only: an
// apostrophe is dropped ("shipper's" gives "shippers"), and each run of other characters
// (blanks, punctuation, a multi-byte character) becomes one '_', none at either end.
inline std::string caseName(std::string_view text) {
  std::string name;
  bool gap = false;
  for (const char c : text) {
    if (c == '\'') continue;
    const bool kept =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!kept) {
      gap = true;
      continue;
    }
    if (gap && !name.empty()) name += '_';
    gap = false;
    name += c;
  }
  return name;
}

// The name generator of INSTANTIATE_TEST_SUITE_P for a table whose row `row` is named
// `name(row)`, cleaned by caseName. GoogleTest checks the names when it registers the suite,
// before any test runs: a name given twice (two rows that read alike once cleaned) or an empty
// one stops the executable, and so the build, which lists its tests, instead of one row hiding
// another.
template <class Name>
auto namedBy(Name name) {
  return [name](const auto& info) { return caseName(name(info.param)); };
}

// A row of a failure table with the user who calls: the message of a failure differs for user 1,
// who is also shown its technical detail, and the log row holds the user either way.
template <class Row>
struct ForUser {
  Row row;
  int user;
};

// Every row of `rows` once for each of `users` (by default 7 and 1), in that order.
template <class Row>
std::vector<ForUser<Row>> forEachUser(const std::vector<Row>& rows,
                                      std::initializer_list<int> users = {7, 1}) {
  std::vector<ForUser<Row>> out;
  for (const Row& row : rows)
    for (int user : users) out.push_back({row, user});
  return out;
}

}  // namespace nfpa::test
