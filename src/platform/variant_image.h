// VariantImage: values kept in two flat buffers and read back as Variants.
//
// A copy of a Variant allocates once per long text and three times per array, frees as often,
// and goes through the variant's visitors both ways. An image keeps each value as a fixed cell
// in one buffer and the characters of its texts in another, and each thread keeps the buffers
// of its last image for the next one: a thread making image after image (one per writing call)
// allocates nothing once its buffers have grown to what its calls need. Reading a value back
// costs what a copy did, which is right for values kept only in case they are needed again: a
// writing method's parameters, taken on every such call and given back only on a rollback.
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

 private:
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
      std::size_t object;    // an object's place among the objects
      struct {
        std::int32_t lower, upper;
      } bound;  // a dimension's, in the cells after its array's
    };
  };

  // A buffer of plain values that grows by doubling, with a test of room per value: cells and
  // characters are plain bytes, moved with memcpy when the buffer grows.
  template <class T>
  struct Buffer {
    std::unique_ptr<T[]> data;
    std::size_t size = 0, capacity = 0;

    T* take(std::size_t n) {
      if (capacity - size < n) grow(n);
      T* at = data.get() + size;
      size += n;
      return at;
    }
    void grow(std::size_t n);
  };

  class Writer;
  class Reader;
  struct Buffers {
    Buffer<Cell> cells;
    Buffer<char> chars;
    std::vector<std::shared_ptr<Object>> objects;
  };
  static thread_local Buffers spare_;

  Buffers buffers_;
  std::size_t count_ = 0;
};

}  // namespace nfpa
