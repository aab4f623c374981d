#include "platform/variant_image.h"

#include <cstring>

namespace nfpa {

namespace {

using Cell = VariantImage::Cell;

// How many cells and characters an image takes, so that its block is allocated at its size.
struct Extent {
  std::size_t cells = 0, chars = 0, objects = 0;

  void add(const Variant& v) {
    ++cells;
    switch (v.type()) {
      case VarType::Text:
        chars += v.str().size();
        return;
      case VarType::Date:
        chars += sizeof(DateTime);
        return;
      case VarType::Object:
        ++objects;
        return;
      case VarType::Array: {
        const SafeArray& a = v.array();
        cells += a.bounds().size();
        for (const Variant& e : a.elements()) add(e);
        return;
      }
      default:
        return;
    }
  }
};

// Each thread's spare block: the last one an image gave back, unless it was a large one, which
// is freed rather than kept for the thread's life.
constexpr std::size_t kLargestSpare = 64 * 1024 / sizeof(Cell);
thread_local VariantImage::Block spare;

VariantImage::Block blockOf(std::size_t cells) {
  VariantImage::Block block = std::move(spare);
  spare.capacity = 0;
  if (block.capacity < cells) {
    block.cells = std::make_unique_for_overwrite<Cell[]>(cells);
    block.capacity = cells;
  }
  return block;
}

}  // namespace

class VariantImage::Writer {
 public:
  Writer(Cell* cells, char* chars, std::vector<std::shared_ptr<Object>>& objects)
      : cell_(cells), chars_(chars), objects_(objects) {}

  void add(const Variant& v) {
    Cell& cell = *cell_++;
    cell.kind = v.type();
    switch (cell.kind) {
      case VarType::Empty:
      case VarType::Null:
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
        return characters(cell, &v.date(), sizeof(DateTime));
      case VarType::Text:
        return characters(cell, v.str().data(), v.str().size());
      case VarType::Object:
        cell.object = objects_.size();
        objects_.push_back(v.object());
        return;
      case VarType::Array: {
        const SafeArray& a = v.array();
        cell.count = a.bounds().size();
        cell.elements = a.size();
        for (const SafeArray::Bound& b : a.bounds()) {
          Cell& dim = *cell_++;
          dim.kind = VarType::Array;
          dim.bound = {b.lower, b.upper};
        }
        for (const Variant& e : a.elements()) add(e);
        return;
      }
    }
  }

 private:
  void characters(Cell& cell, const void* p, std::size_t n) {
    cell.at = written_;
    cell.count = n;
    std::memcpy(chars_ + written_, p, n);
    written_ += n;
  }

  Cell* cell_;
  char* chars_;
  std::size_t written_ = 0;
  std::vector<std::shared_ptr<Object>>& objects_;
};

class VariantImage::Reader {
 public:
  Reader(const Cell* cells, const char* chars, const std::vector<std::shared_ptr<Object>>& objects)
      : cell_(cells), chars_(chars), objects_(objects) {}

  Variant value() {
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

VariantImage::VariantImage(std::span<const Variant* const> values) : count_(values.size()) {
  Extent extent;
  for (const Variant* v : values) extent.add(*v);
  // The characters follow the cells, in whole cells.
  const std::size_t charCells = (extent.chars + sizeof(Cell) - 1) / sizeof(Cell);
  block_ = blockOf(extent.cells + charCells);
  cells_ = block_.cells.get();
  cellCount_ = extent.cells;
  char* chars = reinterpret_cast<char*>(cells_ + extent.cells);
  chars_ = chars;
  objects_.reserve(extent.objects);
  Writer writer(cells_, chars, objects_);
  for (const Variant* v : values) writer.add(*v);
}

VariantImage::~VariantImage() {
  if (block_.capacity <= kLargestSpare && block_.capacity > spare.capacity)
    spare = std::move(block_);
}

std::vector<Variant> VariantImage::values() const {
  std::vector<Variant> out;
  out.reserve(count_);
  Reader reader(cells_, chars_, objects_);
  for (std::size_t i = 0; i < count_; ++i) out.push_back(reader.value());
  return out;
}

}  // namespace nfpa
