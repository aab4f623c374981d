// Rows: an answer's rows in one block, read as a vector of rows and handed over whole or from a
// row on.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "drivers/rows.h"

namespace nfpa::drivers {
namespace {

using Vectors = std::vector<std::vector<Variant>>;

// Values are emplaced into the current row and closed with endRow, giving three rows of two
// values; row r holds r and "row r".
Rows threeRows() {
  Rows rows;
  for (int r = 0; r < 3; ++r) {
    rows.emplace(r);
    rows.emplace("row " + std::to_string(r));
    rows.endRow();
  }
  return rows;
}

TEST(Rows, ReadLikeAVectorOfRows) {
  const Rows rows = threeRows();
  EXPECT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows.width(), 2u);
  EXPECT_EQ(rows[1][0], Variant(1));
  EXPECT_EQ(rows.at(2).at(1), Variant("row 2"));
  EXPECT_EQ(rows.back(), (std::vector<Variant>{2, "row 2"}));
  EXPECT_EQ(rows, (Vectors{{0, "row 0"}, {1, "row 1"}, {2, "row 2"}}));
  EXPECT_EQ(Vectors(rows), (Vectors{{0, "row 0"}, {1, "row 1"}, {2, "row 2"}}));
  int seen = 0;
  for (const auto row : rows) EXPECT_EQ(row[0], Variant(seen++));
  EXPECT_EQ(seen, 3);
  // at checks both the row index against size 3 and the value index against width 2.
  EXPECT_THROW(rows.at(3), std::out_of_range);
  EXPECT_THROW(rows.at(0).at(2), std::out_of_range);
  EXPECT_TRUE(Rows().empty());
}

// The first row fixes the width, and a narrower push_back throws logic_error. Rows with no values
// are still counted.
TEST(Rows, EveryRowIsAsWideAsTheFirst) {
  Rows rows{{1, 2}};
  EXPECT_THROW(rows.push_back({3}), std::logic_error);
  Rows none{{}, {}};  // rows without values are rows still
  EXPECT_EQ(none.size(), 2u);
}

// takeValues flattens the rows in row order into one vector and leaves the Rows empty. Given a row
// index, it drops the rows before that index, and the Rows stays usable for new rows.
TEST(Rows, ValuesAreHandedOverRowAfterRow) {
  Rows all = threeRows();
  EXPECT_EQ(all.takeValues(), (std::vector<Variant>{0, "row 0", 1, "row 1", 2, "row 2"}));
  EXPECT_TRUE(all.empty());

  Rows fromSecond = threeRows();
  EXPECT_EQ(fromSecond.takeValues(1), (std::vector<Variant>{1, "row 1", 2, "row 2"}));
  EXPECT_TRUE(fromSecond.empty());
  fromSecond.push_back({"a new", "first row"});
  EXPECT_EQ(fromSecond, (Vectors{{"a new", "first row"}}));
}

}  // namespace
}  // namespace nfpa::drivers
