// Rows: the rows of an answer, kept as one block of values, row after row.
//
// Row after row is the order in which a matrix indexed (column, row) keeps its elements (first
// index fastest), so a routine that takes every row of an answer as a matrix takes the block
// as it is: no value is moved and no row is allocated on its own. Read, the rows look like a
// vector of rows: rows[i][c], rows.at(i).at(c), size(), a range-for over rows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/variant.h"

namespace nfpa::drivers {

// One row: a view of its values in the block. It stays valid until rows are added or taken.
template <class V>
class RowOf {
 public:
  using value_type = Variant;
  using iterator = V*;
  using const_iterator = V*;

  RowOf(V* first, std::size_t size) : first_(first), size_(size) {}

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  V& operator[](std::size_t c) const { return first_[c]; }
  V& at(std::size_t c) const {
    if (c >= size_) throw std::out_of_range("no column " + std::to_string(c) + " in the row");
    return first_[c];
  }
  V* begin() const { return first_; }
  V* end() const { return first_ + size_; }

  operator std::vector<Variant>() const { return std::vector<Variant>(begin(), end()); }  // NOLINT

  template <class W>
  friend bool operator==(const RowOf& a, const RowOf<W>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const RowOf& a, const std::vector<Variant>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  V* first_;
  std::size_t size_;
};

using Row = RowOf<Variant>;
using ConstRow = RowOf<const Variant>;

class Rows {
 public:
  Rows() = default;
  // Rows given one by one, each as wide as the first (tests write answers this way).
  Rows(std::initializer_list<std::vector<Variant>> rows) {
    for (const std::vector<Variant>& row : rows) push_back(row);
  }

  // ---- Building: the values of a row one by one, then endRow(); or a whole row at once.
  template <class... A>
  Variant& emplace(A&&... args) {
    return cells_.emplace_back(std::forward<A>(args)...);
  }
  void endRow() {
    const std::size_t written = cells_.size() - rowCount_ * width_;
    if (rowCount_ == 0)
      width_ = written;
    else if (written != width_)
      throw std::logic_error("a row of an answer is not as wide as the rows before it");
    ++rowCount_;
  }
  void push_back(std::vector<Variant> row) {
    for (Variant& v : row) cells_.push_back(std::move(v));
    endRow();
  }
  // Room for `values` more values.
  void reserveValues(std::size_t values) { cells_.reserve(cells_.size() + values); }

  // ---- Reading
  std::size_t size() const { return rowCount_; }
  bool empty() const { return rowCount_ == 0; }
  std::size_t width() const { return width_; }
  Row operator[](std::size_t r) { return {cells_.data() + r * width_, width_}; }
  ConstRow operator[](std::size_t r) const { return {cells_.data() + r * width_, width_}; }
  Row at(std::size_t r) {
    check(r);
    return (*this)[r];
  }
  ConstRow at(std::size_t r) const {
    check(r);
    return (*this)[r];
  }
  ConstRow back() const { return at(rowCount_ - 1); }

  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = ConstRow;
    using reference = ConstRow;
    using pointer = void;
    using difference_type = std::ptrdiff_t;
    const_iterator() = default;
    const_iterator(const Rows* rows, std::size_t r) : rows_(rows), r_(r) {}
    ConstRow operator*() const { return (*rows_)[r_]; }
    const_iterator& operator++() {
      ++r_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++r_;
      return before;
    }
    bool operator==(const const_iterator& other) const { return r_ == other.r_; }

   private:
    const Rows* rows_ = nullptr;
    std::size_t r_ = 0;
  };
  using iterator = const_iterator;
  using value_type = ConstRow;
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, rowCount_}; }

  // ---- Taking: the values of the rows from `first` to the end, row after row, handed over
  // rather than copied (from the first row, the block itself). No row is left.
  std::vector<Variant> takeValues(std::size_t first = 0) {
    std::vector<Variant> taken = std::move(cells_);
    if (first > 0) taken.erase(taken.begin(), taken.begin() + first * width_);
    clear();
    return taken;
  }
  void clear() {
    cells_.clear();
    rowCount_ = 0;
    width_ = 0;
  }

  // A copy as a vector of rows.
  operator std::vector<std::vector<Variant>>() const {  // NOLINT(google-explicit-constructor)
    return std::vector<std::vector<Variant>>(begin(), end());
  }

  friend bool operator==(const Rows& a, const Rows& b) {
    return a.rowCount_ == b.rowCount_ && a.width_ == b.width_ && a.cells_ == b.cells_;
  }
  friend bool operator==(const Rows& a, const std::vector<std::vector<Variant>>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](ConstRow x, const std::vector<Variant>& y) { return x == y; });
  }

 private:
  void check(std::size_t r) const {
    if (r >= rowCount_) throw std::out_of_range("no row " + std::to_string(r) + " in the answer");
  }

  std::vector<Variant> cells_;
  std::size_t rowCount_ = 0;
  std::size_t width_ = 0;
};

}  // namespace nfpa::drivers
