#include "support/matrix.h"

namespace nfpa::testing {

SafeArray matrixOf(std::int32_t columns, const std::vector<std::vector<Variant>>& rows,
                   std::int32_t firstRow) {
  SafeArray m(
      {{0, columns - 1}, {firstRow, firstRow + static_cast<std::int32_t>(rows.size()) - 1}});
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      m(static_cast<std::int32_t>(c), firstRow + static_cast<std::int32_t>(r)) = rows[r][c];
  return m;
}

}  // namespace nfpa::testing
