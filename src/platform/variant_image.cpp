/*
 * Keeps a list of Variants as fixed-size cells in one growing buffer, the bytes of their texts and
 * dates in a second, and their objects by shared reference in a list, then rebuilds the values on
 * demand. The constructor takes the calling thread's spare buffers, resets their sizes without
 * freeing them, and lets a Writer append each value in order. values() walks the same cells from
 * the start with a Reader, which consumes exactly what the Writer wrote. The destructor gives its
 * buffers back as the thread's spare if they are within 64 KiB and larger than the spare already
 * there.
 */
#include "platform/variant_image.h"

#include <algorithm>
#include <cstring>

namespace nfpa {

namespace {

// Buffers larger than this are freed rather than kept for the thread's life.
constexpr std::size_t kLargestSpare = 64 * 1024;  // bytes

}  // namespace

thread_local VariantImage::Buffers VariantImage::spare_;

template <class T>
void VariantImage::Buffer<T>::grow(std::size_t n) {
  // Growth is at least double, at least enough for the request and at least 64: capacity 64, size
  // 60, n 10 gives max(128, 70, 64) = 128, and a first take of 3 gives 64.
  const std::size_t wanted = std::max({2 * capacity, size + n, std::size_t{64}});
  // The new storage is left uninitialised; only the first size elements are copied over, and every
  // later slot is written by whoever takes it.
  auto larger = std::make_unique_for_overwrite<T[]>(wanted);
  if (size > 0) std::memcpy(larger.get(), data.get(), size * sizeof(T));
  data = std::move(larger);
  capacity = wanted;
}

class VariantImage::Writer {
 public:
  explicit Writer(Buffers& buffers) : b_(buffers) {}

  void add(const Variant& v) {
    if (v.isArray())
      array(v.array());
    else
      scalar(v);
  }

 private:
  // Inlined into the loop over an array's elements: most elements are plain values, and a
  // call per element would cost as much as the element.
  [[gnu::always_inline]] void scalar(const Variant& v) {
    // Only cells.take can move this buffer, and scalar takes no further cell, so the reference
    // stays valid through the chars and objects writes below.
    Cell& cell = *b_.cells.take(1);
    cell.kind = v.type();
    switch (cell.kind) {
      case VarType::Empty:
      case VarType::Null:
      // Arrays never reach here: add and array() send them to array() first.
      case VarType::Array:  // see array()
        return;
      case VarType::Int16:
        cell.i16 = v.int16();
        return;
      case VarType::Int32:
        cell.i32 = v.int32();
        return;
      case VarType::Double:
        cell.dbl = v.dbl();
        return;
      case VarType::Bool:
        cell.b = v.boolean();
        return;
      case VarType::Date:
        // A date is kept as the raw bytes of its DateTime among the characters; the Reader copies
        // them back the same way.
        return characters(cell, &v.date(), sizeof(DateTime));
      case VarType::Text:
        return characters(cell, v.str().data(), v.str().size());
      case VarType::Object:
        cell.object = b_.objects.size();
        b_.objects.push_back(v.object());
        return;
    }
  }

  void characters(Cell& cell, const void* p, std::size_t n) {
    cell.count = n;
    // The offset is recorded rather than a pointer, so it stays valid when the chars buffer moves.
    // An empty text records a count of 0 and copies nothing.
    cell.at = b_.chars.size;
    if (n > 0) std::memcpy(b_.chars.take(n), p, n);
  }

  // The head is written before the cells that follow it are taken: they may move the buffer.
  void array(const SafeArray& a) {
    Cell& head = *b_.cells.take(1);
    head.kind = VarType::Array;
    head.count = a.bounds().size();
    head.elements = a.size();
    // The dimension cells are all filled before any element's cell is taken, since those takes may
    // move the buffer and invalidate dim.
    Cell* dim = b_.cells.take(a.bounds().size());
    for (const SafeArray::Bound& b : a.bounds()) {
      dim->kind = VarType::Array;
      dim->bound = {b.lower, b.upper};
      ++dim;
    }
    // Nested arrays are written depth first in place, so the Reader rebuilds them in the same
    // order.
    for (const Variant& e : a.elements()) {
      if (e.isArray())
        array(e.array());
      else
        scalar(e);
    }
  }

  Buffers& b_;
};

class VariantImage::Reader {
 public:
  Reader(const Cell* cells, const char* chars, const std::vector<std::shared_ptr<Object>>& objects)
      : cell_(cells), chars_(chars), objects_(objects) {}

  Variant value() {
    // The cursor moves past each cell it reads, including an array's dimension and element cells.
    const Cell& cell = *cell_++;
    switch (cell.kind) {
      case VarType::Empty:
        return Variant();
      case VarType::Null:
        return Variant::null();
      case VarType::Int16:
        return Variant(cell.i16);
      case VarType::Int32:
        return Variant(static_cast<int>(cell.i32));
      case VarType::Double:
        return Variant(cell.dbl);
      case VarType::Bool:
        return Variant(cell.b);
      case VarType::Date: {
        DateTime d;
        std::memcpy(&d, chars_ + cell.at, sizeof d);
        return Variant(d);
      }
      case VarType::Text:
        return Variant(std::string_view(chars_ + cell.at, cell.count));
      case VarType::Object:
        return Variant(objects_[cell.object]);
      case VarType::Array: {
        std::vector<SafeArray::Bound> bounds(cell.count);
        for (SafeArray::Bound& b : bounds) {
          const Cell& dim = *cell_++;
          b = {dim.bound.lower, dim.bound.upper};
        }
        std::vector<Variant> elements(cell.elements);
        for (Variant& e : elements) e = value();
        return Variant(SafeArray(std::move(bounds), std::move(elements)));
      }
    }
    return Variant();  // not reached: every kind is written above
  }

 private:
  const Cell* cell_;
  const char* chars_;
  const std::vector<std::shared_ptr<Object>>& objects_;
};

VariantImage::VariantImage(std::span<const Variant* const> values)
    : buffers_(std::move(spare_)), count_(values.size()) {
  // The moved-from spare is reset to empty, so an image made on this thread while this one lives
  // gets fresh buffers.
  spare_ = {};
  // Sizes go back to zero while capacities are kept; the objects list is already empty because the
  // destructor clears it before handing buffers back.
  buffers_.cells.size = 0;
  buffers_.chars.size = 0;
  Writer writer(buffers_);
  for (const Variant* v : values) writer.add(*v);
}

VariantImage::~VariantImage() {
  buffers_.objects.clear();  // the spare buffers keep no object alive
  const auto bytes = [](const Buffers& b) {
    return b.cells.capacity * sizeof(Cell) + b.chars.capacity;
  };
  // Buffers totalling 80 KiB are freed; 10 KiB replaces a spare of 8 KiB but not one of 16 KiB.
  if (bytes(buffers_) <= kLargestSpare && bytes(buffers_) > bytes(spare_))
    spare_ = std::move(buffers_);
}

std::vector<Variant> VariantImage::values() const {
  std::vector<Variant> out;
  out.reserve(count_);
  // Each call starts a new Reader at the first cell, so values() can be called any number of
  // times.
  Reader reader(buffers_.cells.data.get(), buffers_.chars.data.get(), buffers_.objects);
  for (std::size_t i = 0; i < count_; ++i) out.push_back(reader.value());
  return out;
}

}  // namespace nfpa
