/*
 * Builds a SafeArray whose first dimension is columns from 0 and second is rows from firstRow,
 * copying each row's values into it.
 */
#include "support/matrix.h"

namespace nfpa::test {

SafeArray matrixOf(std::int32_t columns, const std::vector<std::vector<Variant>>& rows,
                   std::int32_t firstRow, const std::vector<std::int32_t>& at) {
  SafeArray m(
      {{0, columns - 1}, {firstRow, firstRow + static_cast<std::int32_t>(rows.size()) - 1}});
  // With at {0, 3}, row 0's two values go to columns 0 and 3; at.at throws when a row has more
  // values than `at`.
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t k = 0; k < rows[r].size(); ++k)
      m(at.empty() ? static_cast<std::int32_t>(k) : at.at(k),
        firstRow + static_cast<std::int32_t>(r)) = rows[r][k];
  return m;
}

}  // namespace nfpa::test
