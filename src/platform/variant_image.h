// VariantImage: values kept in one block of memory and read back as Variants.
//
// A copy of a Variant allocates once per long text and three times per array, frees as often,
// and goes through the variant's visitors both ways. An image keeps each value as a fixed cell
// and the characters of its texts after the cells, in one block: the block is measured first,
// so that nothing grows while it is written, and each thread keeps its last block for the next
// image, so that a thread making image after image (one per method call) allocates none in the
// end. Reading a value back costs what a copy did, which is right for values kept only in case
// they are needed again: a method's parameters, taken on every call and given back only on a
// rollback.
//
// Objects are kept by reference, as a copy keeps them; everything else is kept by value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/variant.h"

namespace nfpa {

class VariantImage {
 public:
  // The values `values` point to, in that order.
  explicit VariantImage(std::span<const Variant* const> values);
  ~VariantImage();
  VariantImage(const VariantImage&) = delete;
  VariantImage& operator=(const VariantImage&) = delete;

  // The values as they were when the image was made, in the same order.
  std::vector<Variant> values() const;

  // A value, or the head of an array: an array's cell is followed by one cell per dimension
  // (its bounds) and then by its elements' cells, in storage order.
  struct Cell {
    VarType kind;
    std::size_t count;  // a text's length; an array's dimensions
    union {
      std::int16_t i16;
      std::int32_t i32;
      double dbl;
      bool b;
      std::size_t at;        // where a text or a date begins among the characters
      std::size_t elements;  // an array's
      std::size_t object;    // an object's place in objects_
      struct {
        std::int32_t lower, upper;
      } bound;  // a dimension's, in the cells after its array's
    };
  };

  // The memory of one image: cells, then characters.
  struct Block {
    std::unique_ptr<Cell[]> cells;
    std::size_t capacity = 0;  // in cells
  };

 private:
  class Writer;
  class Reader;

  Block block_;
  Cell* cells_ = nullptr;
  std::size_t cellCount_ = 0;
  const char* chars_ = nullptr;
  std::size_t count_ = 0;
  std::vector<std::shared_ptr<Object>> objects_;
};

}  // namespace nfpa
